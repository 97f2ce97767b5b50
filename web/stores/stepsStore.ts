// The steps of the open project's pack type and the current one; in memory only.
import { create } from "zustand";
import { getSidebarSteps, type SidebarSteps } from "@/lib/steps";

export interface StepsState {
  sidebarSteps: SidebarSteps;
  steps: number;
  currentStep: number;
  setSidebarSteps: (packType: string | null | undefined) => void;
  setCurrentStep: (index: number) => void;
  setDefaultState: () => void;
}

export const useStepsStore = create<StepsState>()((set) => ({
  sidebarSteps: { title: [], stepsPath: [] },
  steps: 0,
  currentStep: 0,
  setSidebarSteps: (packType) => {
    const sidebarSteps = getSidebarSteps(packType);
    set({ sidebarSteps, steps: sidebarSteps.stepsPath.length });
  },
  setCurrentStep: (currentStep) => set({ currentStep }),
  setDefaultState: () => set({ sidebarSteps: getSidebarSteps(null), currentStep: 0 }),
}));
