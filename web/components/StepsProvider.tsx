"use client";

// Keeps the steps store in line with the open project's pack type and with the address.
import { usePathname } from "next/navigation";
import { createContext, useContext, useEffect, type ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { stepIndexOf, type SidebarSteps } from "@/lib/steps";
import { useAppStore } from "@/stores/appStore";
import { moveToStep, useStepsStore } from "@/stores/stepsStore";

interface Steps {
  sidebarSteps: SidebarSteps;
  currentStep: number;
  steps: number;
  setSidebarSteps: (packType: string | null | undefined) => void;
  setCurrentStep: (index: number) => void;
}

const StepsContext = createContext<Steps | null>(null);

export function useSteps(): Steps {
  const steps = useContext(StepsContext);
  if (!steps) throw new Error("useSteps must be used within a StepsProvider");
  return steps;
}

export function StepsProvider({ children }: { children: ReactNode }) {
  const packType = useAppStore((state) => state.project?.packType);
  const pathname = usePathname();
  const steps = useStepsStore(
    useShallow((state) => ({
      sidebarSteps: state.sidebarSteps,
      currentStep: state.currentStep,
      steps: state.steps,
      setSidebarSteps: state.setSidebarSteps,
      setCurrentStep: state.setCurrentStep,
    })),
  );
  const { setSidebarSteps, sidebarSteps } = steps;

  useEffect(() => setSidebarSteps(packType), [packType, setSidebarSteps]);

  useEffect(() => {
    const index = stepIndexOf(sidebarSteps.stepsPath, pathname ?? "/");
    if (index !== -1) moveToStep(index);
  }, [pathname, sidebarSteps]);

  return <StepsContext.Provider value={steps}>{children}</StepsContext.Provider>;
}
