// Whether each step's page is filled, worked out again only for the steps whose part of the
// project changed: a key typed into a pack's name publishes a new project, and the other steps'
// checks (the art's, another pack's) would give the same answer again.
import {
  checkAddonPack,
  checkArtFiles,
  checkMapFilesAndForms,
  checkSkinFilesAndForms,
  checkTextureFilesAndForms,
} from "@/lib/packaging/checks";
import type { Project } from "@/lib/project/model";

/** A step's check: the values of the project it reads, and the check itself over those values. */
interface StepCheck {
  inputs: readonly unknown[];
  complete: () => boolean;
}

const NO_CHECK: StepCheck = { inputs: [], complete: () => false };

/**
 * The pre-packaging checks of each step's page. The dynamic-world step and the packaging step
 * have no check of their own and never are complete.
 */
function stepCheck(titleKey: string, project: Project): StepCheck {
  const { packType, arts, skinPack, worldPack, texturePack, addonPack } = project;
  switch (titleKey) {
    case "project.art": {
      const { keyArt, partnerArt, marketingArts, storeArts, panorama, packIcon } = arts;
      return {
        inputs: [packType, keyArt, partnerArt, marketingArts, storeArts, panorama, packIcon],
        complete: () =>
          checkArtFiles(packType, keyArt, partnerArt, marketingArts, storeArts, panorama, packIcon).success,
      };
    }
    case "project.skinPack":
      return { inputs: [skinPack, packType], complete: () => checkSkinFilesAndForms(skinPack, packType).success };
    case "project.world":
      return { inputs: [worldPack], complete: () => checkMapFilesAndForms(worldPack).success };
    case "project.texturePack":
      return { inputs: [texturePack], complete: () => checkTextureFilesAndForms(texturePack).success };
    case "project.addOn":
      return { inputs: [addonPack], complete: () => checkAddonPack(addonPack).success };
    default:
      return NO_CHECK;
  }
}

const sameInputs = (a: readonly unknown[], b: readonly unknown[]) =>
  a.length === b.length && a.every((value, index) => Object.is(value, b[index]));

/**
 * A reader of the steps' completeness that keeps each step's last answer with the values it was
 * worked out from, and works a step out again only when one of those values is another one.
 * `onCheck` is told of each check that runs.
 */
export function stepCompletion(
  onCheck: (titleKey: string) => void = () => undefined,
): (titleKeys: readonly string[], project: Project) => boolean[] {
  const known = new Map<string, { inputs: readonly unknown[]; complete: boolean }>();
  return (titleKeys, project) =>
    titleKeys.map((key) => {
      const check = stepCheck(key, project);
      const last = known.get(key);
      if (last && sameInputs(last.inputs, check.inputs)) return last.complete;
      onCheck(key);
      const complete = check.complete();
      known.set(key, { inputs: check.inputs, complete });
      return complete;
    });
}
