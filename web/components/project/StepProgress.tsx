"use client";

import { Combine, Globe, Images, Palette, Puzzle, Shirt, type LucideIcon } from "lucide-react";
import { useRouter } from "next/navigation";
import { Fragment, useMemo } from "react";
import {
  checkAddonPack,
  checkArtFiles,
  checkMapFilesAndForms,
  checkSkinFilesAndForms,
  checkTextureFilesAndForms,
} from "@/lib/packaging/checks";
import { getSidebarSteps } from "@/lib/steps";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "@/stores/appStore";
import type { Project } from "@/lib/project/model";
import { moveToStep, useStepsStore } from "@/stores/stepsStore";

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

/**
 * Whether a step's page is filled: the pre-packaging checks of that page pass for the project.
 * The dynamic-world step and the packaging step have no check of their own and never are.
 */
export function stepComplete(titleKey: string, project: Project): boolean {
  const arts = project.arts;
  switch (titleKey) {
    case "project.art":
      return checkArtFiles(
        project.packType,
        arts.keyArt,
        arts.partnerArt,
        arts.marketingArts,
        arts.storeArts,
        arts.panorama,
        arts.packIcon,
      ).success;
    case "project.skinPack":
      return checkSkinFilesAndForms(project.skinPack, project.packType).success;
    case "project.world":
      return checkMapFilesAndForms(project.worldPack).success;
    case "project.texturePack":
      return checkTextureFilesAndForms(project.texturePack).success;
    case "project.addOn":
      return checkAddonPack(project.addonPack).success;
    default:
      return false;
  }
}

export function stepColour(index: number, currentStep: number, complete: boolean): string {
  if (index === currentStep) return RASPBERRY;
  if (index < currentStep) return complete ? RASPBERRY : YELLOW;
  return NIGHT_BLUE;
}

export function StepProgress() {
  const router = useRouter();
  // A save stamps the project with its time and nothing else: the steps are not worked out again for it.
  const project = useAppStore(useShallow((state) => (state.project ? { ...state.project, dateUpdated: 0 } : null)));
  const editingSkin = useAppStore((state) => state.editingSkin);
  const t = useAppStore((state) => state.t);
  const currentStep = useStepsStore((state) => state.currentStep);
  const steps = useMemo(() => getSidebarSteps(project?.packType), [project?.packType]);
  // Worked out again whenever the project changes: every edit publishes a new project record.
  const complete = useMemo(
    () => (project ? steps.title.map((key) => stepComplete(key, project)) : []),
    [project, steps],
  );
  if (!project) return null;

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
