// The pack analysis of names outside a packaged "Content/" tree: loose add-ons, behavior and
// resource packs (with a manifest at the top or in a folder of their own) and loose worlds.
import type { InitialAnalyzeResult, PackPaths } from "./analysisRecords";
import { folderAfter, hasFolder } from "./entryList";
import { inFolder, isManifestOf, ownerOf, treeFolderOf, treePathOf, type LoosePack } from "./loosePacks";
import { iconAt, type PassAnswer, type PassContext } from "./passContext";

const DONE: PassAnswer<void> = { ok: true, value: undefined };

export function applyLooseRules(
  context: PassContext,
  name: string,
  working: string,
): Promise<PassAnswer<void>> | PassAnswer<void> {
  const owner = ownerOf(context.initial.loosePacks ?? [], working);
  if (owner?.kind === "skin") return skinPackRule(context, owner, name, working);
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
 * Whether a pack is the one of its kind the records hold, the one whose manifest the initial
 * analysis named. An add-on may carry more of a kind; the others travel as files only, so
 * their manifests, icons and texts must not be taken for the recorded packs' own.
 */
function isRecorded(I: InitialAnalyzeResult, pack: LoosePack): boolean {
  const manifest = pack.kind === "behavior" ? I.mcAddonBPManifestPath : I.mcAddonRPManifestPath;
  // Packs of one kind never nest, so the one pack that holds the manifest is the recorded one.
  return manifest !== "" && inFolder(manifest, pack.root);
}

// The first skin pack is the one the records hold; its files are read where they stand in
// the pick and land in the package tree's skin pack folder.
function skinPackRule(context: PassContext, pack: LoosePack, name: string, working: string): PassAnswer<void> {
  const first = (context.initial.loosePacks ?? []).find((candidate) => candidate.kind === "skin");
  if (first !== pack) return DONE;
  const paths = context.analysis.skinPackPaths;
  const rest = pack.root === "" ? working : working.slice(pack.root.length + 1);
  if (rest === "manifest.json") {
    if (!paths.manifest) paths.manifest = name;
    context.analysis.isSkinPack = true;
  } else if (rest === "skins.json") {
    if (!paths.skins_json) paths.skins_json = name;
  } else if (rest === "texts/languages.json") {
    paths.text_json = name;
  } else if (rest.startsWith("texts/") && rest.endsWith(".lang")) {
    paths.textFiles.push(name);
  } else if (working.endsWith(".png")) {
    paths.skinFiles.push(treePathOf(pack, working));
  }
  return DONE;
}

function loosePacks(context: PassContext, name: string, working: string): PassAnswer<void> {
  // Most names are none of the files below; what the branches need is made only when one is.
  const isManifest = working.endsWith("manifest.json");
  const isIcon = !isManifest && working.endsWith("pack_icon.png");
  const isLanguages = !isManifest && !isIcon && hasFolder(working, "texts/languages.json");
  const isLang = !isManifest && !isIcon && !isLanguages && hasFolder(working, "texts/") && working.endsWith(".lang");
  if (!isManifest && !isIcon && !isLanguages && !isLang) return DONE;
  const { analysis, initial: I } = context;
  const inResourcePacks = hasFolder(working, "resource_packs/");
  const inBehaviorPacks = hasFolder(working, "behavior_packs/");
  const setResourceIcon = (path: string) => {
    if (I.isTexturePack) analysis.arts.textureIcon = iconAt(path);
    else analysis.resourcePack.packIcon = iconAt(path);
  };
  // Packs that already stand in their kind's folder, as in a package tree without "Content/".
  // The records hold the first of each kind; the names sort a pack's manifest before its icon
  // and texts, so those of the others are told apart by their folder.
  if (inResourcePacks || inBehaviorPacks) {
    const [marker, paths] = inResourcePacks
      ? (["resource_packs/", analysis.resourcePack] as const)
      : (["behavior_packs/", analysis.behaviorPack] as const);
    const folder = folderAfter(working, marker);
    const recorded = paths.manifest === "" || paths.folderName === folder;
    if (isManifest && !recorded) {
      context.carried[inResourcePacks ? "resource" : "behavior"].add(folder);
    } else if (!recorded) {
      return DONE;
    } else if (isManifest) {
      setPack(paths, `Content/${marker}${folder}`, name, folder);
      if (inResourcePacks) analysis.hasResourcePack = true;
      else analysis.hasBehaviorPack = true;
      assignPrefix(context, "Content/");
    } else if (paths.manifest === "") {
      return DONE;
    } else if (isIcon) {
      const tree = hasFolder(name, "Content/") ? name : `Content/${name}`;
      if (inResourcePacks) setResourceIcon(tree);
      else analysis.behaviorPack.packIcon = iconAt(tree);
    } else if (isLanguages) paths.langJson = working;
    else paths.textFiles.push(working);
    return DONE;
  }
  const owner = ownerOf(I.loosePacks ?? [], working);
  if (!owner || owner.kind === "skin") return DONE;
  if (!isRecorded(I, owner)) {
    if (isManifest && isManifestOf(owner, working)) context.carried[owner.kind].add(owner.folder);
    return DONE;
  }
  const behavior = owner.kind === "behavior";
  const paths = behavior ? analysis.behaviorPack : analysis.resourcePack;
  if (isManifest) {
    if (!isManifestOf(owner, working)) return DONE;
    const path = `${treeFolderOf(owner)}/`;
    setPack(paths, path, name, owner.folder ? `${owner.folder}/` : behavior ? I.bpFolderName : I.rpFolderName);
    if (behavior) analysis.hasBehaviorPack = true;
    else analysis.hasResourcePack = true;
    assignPrefix(context, behavior || owner.root === "" ? path : "Content/resource_packs/");
  } else if (isIcon) {
    const icon = treePathOf(owner, working);
    if (behavior) analysis.behaviorPack.packIcon = iconAt(icon);
    else setResourceIcon(icon);
  } else if (isLanguages) {
    paths.langJson = treePathOf(owner, working);
  } else {
    paths.textFiles.push(working);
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

  // The world's packs: the records hold the first of each kind, whose manifest sorts before
  // its icon and texts; the others travel with the world's files.
  const packFolder = inResourcePacks
    ? folderAfter(working, "resource_packs/")
    : inBehaviorPacks
      ? folderAfter(working, "behavior_packs/")
      : "";
  const ownPaths = inResourcePacks ? analysis.resourcePack : analysis.behaviorPack;
  const isRecordedPack = ownPaths.manifest !== "" && ownPaths.folderName === packFolder;
  if (working.endsWith("manifest.json")) {
    if ((inResourcePacks || inBehaviorPacks) && ownPaths.manifest !== "") {
      if (!isRecordedPack) context.carried[inResourcePacks ? "resource" : "behavior"].add(packFolder);
    } else if (inResourcePacks) {
      setPack(analysis.resourcePack, working, working, packFolder);
      analysis.hasResourcePack = true;
    } else if (inBehaviorPacks) {
      setPack(analysis.behaviorPack, working, working, packFolder);
      analysis.hasBehaviorPack = true;
    } else {
      analysis.worldPackFilePaths.manifest = working;
      return probeWorldManifest(context, name);
    }
    assignPrefix(context, "");
    return DONE;
  }
  // A world zipped inside its own folder lands without that folder: the tree's paths go without it.
  const root = I.worldRoot ?? "";
  const inTree = root !== "" && working.startsWith(`${root}/`) ? working.slice(root.length + 1) : working;
  if ((inResourcePacks || inBehaviorPacks) && !isRecordedPack) return DONE;
  if (working.endsWith("pack_icon.png") && (inResourcePacks || inBehaviorPacks)) {
    const icon = iconAt(worldTreePrefix(context, inTree, "Content/world_template/") + inTree);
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
    // The world's folder in the pick, where its own files (its "levelname.txt") are read.
    analysis.worldPackFilePaths.path = root === "" ? "" : `${root}/`;
    return DONE;
  }
  if (working.includes("world_icon.jpeg")) {
    analysis.worldPackFilePaths.world_icon = iconAt(
      worldTreePrefix(context, inTree, "Content/world_template/") + inTree,
    );
  }
  return DONE;
}
