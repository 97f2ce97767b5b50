// The steps of the open project's pack type and the current one; in memory only.
import { create } from "zustand";
import { AppRoutes } from "@/lib/routes";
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

/**
 * Every step move goes through here: makes the step at `index` the current one and answers its
 * route. An index with no step moves nothing and answers the home route.
 */
export function moveToStep(index: number): string {
  const { sidebarSteps, setCurrentStep } = useStepsStore.getState();
  const route = sidebarSteps.stepsPath[index];
  if (route === undefined) return AppRoutes.HOME;
  setCurrentStep(index);
  return route;
}

/** One step forward (1) or back (-1); past either end nothing moves and home is answered. */
export function stepBy(delta: 1 | -1): string {
  return moveToStep(useStepsStore.getState().currentStep + delta);
}

/** Makes the step of a route the current one; a route that is not a step of the project moves nothing. */
export function moveToRoute(route: string): string {
  const index = useStepsStore.getState().sidebarSteps.stepsPath.indexOf(route);
  return index === -1 ? AppRoutes.HOME : moveToStep(index);
}
