"use client";

import { Combine, Globe, Images, Palette, Puzzle, Shirt, type LucideIcon } from "lucide-react";
import { useRouter } from "next/navigation";
import { Fragment, useMemo } from "react";
import { getSidebarSteps } from "@/lib/steps";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "@/stores/appStore";
import { moveToStep, useStepsStore } from "@/stores/stepsStore";
import { stepCompletion } from "./stepCompletion";

const ICONS: Record<string, LucideIcon> = {
  "project.art": Images,
  "project.world": Globe,
  "project.skinPack": Shirt,
  "project.texturePack": Palette,
  "project.package": Combine,
  "project.dynamicWorld": Puzzle,
  "project.addOn": Puzzle,
};

const RASPBERRY = "#C71B77";
const YELLOW = "#EAB308";
const NIGHT_BLUE = "#24326A";
const NO_STEPS: readonly boolean[] = [];

export function stepColour(index: number, currentStep: number, complete: boolean): string {
  if (index === currentStep) return RASPBERRY;
  if (index < currentStep) return complete ? RASPBERRY : YELLOW;
  return NIGHT_BLUE;
}

export function StepProgress() {
  const router = useRouter();
  const hasProject = useAppStore((state) => state.project !== null);
  const packType = useAppStore((state) => state.project?.packType);
  const editingSkin = useAppStore((state) => state.editingSkin);
  const t = useAppStore((state) => state.t);
  const currentStep = useStepsStore((state) => state.currentStep);
  const steps = useMemo(() => getSidebarSteps(packType), [packType]);
  // Every key typed into a name publishes a new project: only the step whose part of it changed
  // is worked out again, and the progress is drawn again only when a step's state changes.
  const completion = useMemo(() => stepCompletion(), []);
  const complete = useAppStore(
    useShallow((state) => (state.project ? completion(steps.title, state.project) : NO_STEPS)),
  );
  if (!hasProject) return null;

  const go = (index: number) => {
    router.push(moveToStep(index));
  };

  return (
    <nav className="step-progress" aria-label="steps">
      {steps.title.map((key, index) => {
        if (index === 0) return null;
        const Icon = ICONS[key] ?? Puzzle;
        const colour = stepColour(index, currentStep, complete[index] ?? false);
        const lineColour = index === currentStep ? NIGHT_BLUE : colour;
        return (
          <Fragment key={key}>
            <button
              type="button"
              className="step-progress__step"
              data-complete={complete[index] ? "true" : "false"}
              style={{ background: colour }}
              aria-label={t(key)}
              aria-current={index === currentStep ? "step" : undefined}
              onClick={() => go(index)}
              onKeyUp={(event) => {
                if (event.key === "Enter" && !editingSkin) go(index);
              }}
              onKeyDown={(event) => {
                // The button's own click covers Enter and Space; these are handled above and here.
                if (event.key === "Enter" || event.key === " ") event.preventDefault();
                if (event.key === " ") go(index);
              }}
            >
              <Icon size={18} />
            </button>
            {index < steps.title.length - 1 && (
              <span className="step-progress__line" style={{ background: lineColour }} />
            )}
          </Fragment>
        );
      })}
    </nav>
  );
}
