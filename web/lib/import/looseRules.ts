// The pack analysis of names outside a packaged "Content/" tree: loose add-ons, behavior and
// resource packs (with a manifest at the top or in a folder of their own) and loose worlds.
import type { InitialAnalyzeResult, PackPaths } from "./analysisRecords";
import { folderAfter, hasFolder, lastSegment } from "./entryList";
import { iconAt, type PassAnswer, type PassContext } from "./passContext";

const DONE: PassAnswer<void> = { ok: true, value: undefined };

/**
 * Whether a name lies in a pack folder named by its path from the root. A folder name matches
 * whole folders only ("B" is not "RB/"), and an empty one, meaning the root, holds every name.
 */
export const inFolder = (name: string, folder: string) =>
  folder === "" || name === folder || (name.startsWith(folder) && name[folder.length] === "/");

export function applyLooseRules(
  context: PassContext,
  name: string,
  working: string,
): Promise<PassAnswer<void>> | PassAnswer<void> {
  return context.initial.hasWorldFiles ? looseWorld(context, name, working) : loosePacks(context, name, working);
}

function assignPrefix(context: PassContext, value: string): void {
  context.assignedPrefix = { value };
}

function setPack(paths: PackPaths, path: string, manifest: string, folderName: string): void {
  paths.path = path;
  paths.manifest = manifest;
  paths.folderName = folderName;
}

/**
 * Whether a name belongs to a further pack of an add-on that carries several of a kind: the
 * records hold one pack of each kind, and the others travel as files only, so their manifests,
 * icons and texts must not be taken for the recorded packs' own.
 */
function inFurtherPack(I: InitialAnalyzeResult, working: string): boolean {
  const recordedBehavior = I.mcAddonBPFolderName !== "" && inFolder(working, I.mcAddonBPFolderName);
  const recordedResource = I.mcAddonRPFolderName !== "" && inFolder(working, I.mcAddonRPFolderName);
  if (recordedBehavior || recordedResource) return false;
  for (const folder of I.mcAddonBPFolderNames ?? []) if (inFolder(working, folder)) return true;
  for (const folder of I.mcAddonRPFolderNames ?? []) if (inFolder(working, folder)) return true;
  return false;
}

function loosePacks(context: PassContext, name: string, working: string): PassAnswer<void> {
  // Most names are none of the files below; what the branches need is made only when one is.
  const isManifest = working.endsWith("manifest.json");
  const isIcon = !isManifest && working.endsWith("pack_icon.png");
  const isLanguages = !isManifest && !isIcon && hasFolder(working, "texts/languages.json");
  const isLang = !isManifest && !isIcon && !isLanguages && hasFolder(working, "texts/") && working.endsWith(".lang");
  if (!isManifest && !isIcon && !isLanguages && !isLang) return DONE;
  if (inFurtherPack(context.initial, working)) return DONE;
  const { analysis, initial: I, flatFolder } = context;
  const bpFlat = I.isFlatAddonBp;
  const rpFlat = I.isFlatAddonRp;
  const inResourcePacks = hasFolder(working, "resource_packs/");
  const inBehaviorPacks = hasFolder(working, "behavior_packs/");
  const behaviorHere =
    (bpFlat && I.isBehaviorPack && I.mcAddonBPManifestPath !== "") ||
    (!bpFlat && I.isBehaviorPack && inFolder(working, I.mcAddonBPFolderName)) ||
    (I.isResourcePack && !inFolder(working, I.mcAddonRPFolderName));
  const resourceHere =
    ((I.isMcAddon || rpFlat || I.isTexturePack) && rpFlat && I.isResourcePack && I.mcAddonRPManifestPath !== "") ||
    (!rpFlat && I.isResourcePack && inFolder(working, I.mcAddonRPFolderName)) ||
    (I.isBehaviorPack && !inFolder(working, I.mcAddonBPFolderName));
  const withFlat = (path: string, flat: boolean) => (flat ? `${flatFolder}/${path}` : path);
  const setResourceIcon = (path: string) => {
    if (I.isTexturePack) analysis.arts.textureIcon = iconAt(path);
    else analysis.resourcePack.packIcon = iconAt(path);
  };
  if (isManifest) {
    if (inResourcePacks || inBehaviorPacks) {
      const [marker, paths] = inResourcePacks
        ? (["resource_packs/", analysis.resourcePack] as const)
        : (["behavior_packs/", analysis.behaviorPack] as const);
      const folder = folderAfter(working, marker);
      setPack(paths, `Content/${marker}${folder}`, name, folder);
      if (inResourcePacks) analysis.hasResourcePack = true;
      else analysis.hasBehaviorPack = true;
      assignPrefix(context, "Content/");
      return DONE;
    }
    const nestedBehavior =
      !bpFlat &&
      I.isBehaviorPack &&
      !inFolder(working, I.mcAddonRPFolderName) &&
      inFolder(working, I.mcAddonBPFolderName);
    if ((I.isMcAddon || bpFlat) && (working === I.mcAddonBPManifestPath || nestedBehavior)) {
      const folder = bpFlat ? flatFolder : I.mcAddonBPFolderName;
      const path = `Content/behavior_packs/${folder}/`;
      setPack(analysis.behaviorPack, path, I.mcAddonBPManifestPath, folder ? `${folder}/` : I.bpFolderName);
      analysis.hasBehaviorPack = true;
      assignPrefix(context, path);
      return DONE;
    }
    const nestedResource =
      !rpFlat &&
      I.isResourcePack &&
      !inFolder(working, I.mcAddonBPFolderName) &&
      inFolder(working, I.mcAddonRPFolderName);
    if ((I.isMcAddon || rpFlat || I.isTexturePack) && (working === I.mcAddonRPManifestPath || nestedResource)) {
      const folder = rpFlat ? flatFolder : I.mcAddonRPFolderName;
      const path = `Content/resource_packs/${folder}/`;
      setPack(analysis.resourcePack, path, I.mcAddonRPManifestPath, folder ? `${folder}/` : I.rpFolderName);
      analysis.hasResourcePack = true;
      assignPrefix(context, rpFlat ? path : "Content/resource_packs/");
      return DONE;
    }
    if (working.includes(I.mcAddonBPManifestPath)) {
      const path = `Content/behavior_packs/${I.mcAddonBPManifestPath}`;
      setPack(analysis.behaviorPack, path, `Content/behavior_packs/${name}`, I.mcAddonBPManifestPath);
      analysis.hasBehaviorPack = true;
      assignPrefix(context, "Content/");
      return DONE;
    }
    if (working.includes(I.mcAddonRPManifestPath)) {
      const path = `Content/resource_packs/${I.mcAddonRPManifestPath}`;
      setPack(analysis.resourcePack, path, `Content/resource_packs/${name}`, I.mcAddonRPManifestPath);
      analysis.hasResourcePack = true;
      assignPrefix(context, "Content/");
    }
    return DONE;
  }

  if (isIcon) {
    const tree = hasFolder(name, "Content/") ? name : `Content/${name}`;
    if (inResourcePacks) setResourceIcon(tree);
    else if (inBehaviorPacks) analysis.behaviorPack.packIcon = iconAt(tree);
    else if (behaviorHere)
      analysis.behaviorPack.packIcon = iconAt(`Content/behavior_packs/${withFlat(working, bpFlat)}`);
    else if (resourceHere) setResourceIcon(`Content/resource_packs/${withFlat(working, rpFlat)}`);
    else if (working.includes(I.mcAddonBPManifestPath)) {
      analysis.behaviorPack.packIcon = iconAt(
        `Content/behavior_packs/${I.mcAddonBPManifestPath}/${lastSegment(working)}`,
      );
    } else if (working.includes(I.mcAddonRPManifestPath))
      setResourceIcon(`Content/resource_packs/${I.mcAddonRPManifestPath}/${lastSegment(working)}`);
    return DONE;
  }

  if (isLanguages) {
    if (inResourcePacks) analysis.resourcePack.langJson = working;
    else if (inBehaviorPacks) analysis.behaviorPack.langJson = working;
    else if (behaviorHere) analysis.behaviorPack.langJson = `Content/behavior_packs/${withFlat(working, bpFlat)}`;
    else if (resourceHere) analysis.resourcePack.langJson = `Content/resource_packs/${withFlat(working, rpFlat)}`;
    else if (working.includes(I.mcAddonBPManifestPath)) analysis.behaviorPack.langJson = working;
    else if (working.includes(I.mcAddonRPManifestPath)) analysis.resourcePack.langJson = working;
    return DONE;
  }

  if (isLang) {
    if (inResourcePacks) analysis.resourcePack.textFiles.push(working);
    else if (inBehaviorPacks || behaviorHere) analysis.behaviorPack.textFiles.push(working);
    else if (resourceHere) analysis.resourcePack.textFiles.push(working);
    else if (working.includes(I.mcAddonBPManifestPath)) analysis.behaviorPack.textFiles.push(working);
    else if (working.includes(I.mcAddonRPManifestPath)) analysis.resourcePack.textFiles.push(working);
  }
  return DONE;
}

// Where a world's file lands in the package tree: a world template folder in the name stands
// under "Content/" unless the pick already is a "Content" folder.
function worldTreePrefix(context: PassContext, working: string, whenNoTemplate: string): string {
  if (!hasFolder(working, "world_template/")) return whenNoTemplate;
  return hasFolder(working, "Content/") || context.analysis.fileOrFolderPath.endsWith("Content/") ? "" : "Content/";
}

async function probeWorldManifest(context: PassContext, name: string): Promise<PassAnswer<void>> {
  const dynamic = await context.probe.isDynamicWorld(name);
  context.analysis.isDynamicWorldPack = dynamic.found;
  assignPrefix(context, "");
  return DONE;
}

// Answers at once for every name but a world's manifest, which is read first: the walk over a
// large archive then waits only where there is something to wait for.
function looseWorld(context: PassContext, name: string, working: string): Promise<PassAnswer<void>> | PassAnswer<void> {
  const { analysis, initial: I } = context;
  const inResourcePacks = hasFolder(working, "resource_packs/");
  const inBehaviorPacks = hasFolder(working, "behavior_packs/");

  if (working.endsWith("manifest.json")) {
    if (inResourcePacks) {
      setPack(analysis.resourcePack, working, working, I.rpFolderName);
      analysis.hasResourcePack = true;
    } else if (inBehaviorPacks) {
      setPack(analysis.behaviorPack, working, working, I.bpFolderName);
      analysis.hasBehaviorPack = true;
    } else {
      analysis.worldPackFilePaths.manifest = working;
      return probeWorldManifest(context, name);
    }
    assignPrefix(context, "");
    return DONE;
  }
  if (working.endsWith("pack_icon.png") && (inResourcePacks || inBehaviorPacks)) {
    const icon = iconAt(worldTreePrefix(context, working, "Content/world_template/") + working);
    if (inResourcePacks) {
      if (I.isTexturePack) analysis.arts.textureIcon = icon;
      else analysis.resourcePack.packIcon = icon;
    } else analysis.behaviorPack.packIcon = icon;
    return DONE;
  }
  if (hasFolder(working, "texts/languages.json")) {
    if (inResourcePacks) analysis.resourcePack.langJson = working;
    else if (inBehaviorPacks) analysis.behaviorPack.langJson = working;
    else analysis.worldPackFilePaths.textJson = working;
    return DONE;
  }
  if (hasFolder(working, "texts/") && working.endsWith(".lang")) {
    if (inResourcePacks) analysis.resourcePack.textFiles.push(working);
    else if (inBehaviorPacks) analysis.behaviorPack.textFiles.push(working);
    else analysis.worldPackFilePaths.textFiles.push(working);
    return DONE;
  }
  // "level.dat" is what makes a world; a world saved without its name file is still one.
  if (working.includes("levelname.txt") || working.endsWith("level.dat")) {
    analysis.isWorldPack = true;
    analysis.worldPackFilePaths.path = "";
    return DONE;
  }
  if (working.includes("world_icon.jpeg")) {
    analysis.worldPackFilePaths.world_icon = iconAt(
      worldTreePrefix(context, working, "Content/world_template/") + working,
    );
  }
  return DONE;
}
