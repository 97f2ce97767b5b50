// The first pass of an import analysis: which layouts the names show, and where the manifests
// of loose behavior and resource packs stand.
import { emptyInitialAnalysis, type InitialAnalyzeResult } from "./analysisRecords";
import { hasFolder, lastSegment, parentPath } from "./entryList";
import { nameLoosePacks, type LoosePackKind } from "./loosePacks";
import type { ManifestProbe } from "./manifestProbe";
import type { PassAnswer } from "./passContext";

export const WORLD_FILES = ["levelname.txt", "world_icon.jpeg", "level.dat"] as const;
// A loop, not `some` with a closure: every name passes here, and a closure per call is garbage.
export function isWorldFile(name: string): boolean {
  for (const file of WORLD_FILES) if (name.includes(file)) return true;
  return false;
}

// A pack folder named by a manifest whose parent path itself holds "manifest.json" is named
// by the manifest's own folder name instead.
function looseManifest(name: string, parent: string, folderName: string): { manifestPath: string; folderName: string } {
  return parent.includes("manifest.json")
    ? { manifestPath: parent, folderName }
    : { manifestPath: name, folderName: parent };
}

/** A pack folder inside another of the same kind moves with it, so only the outer one is routed. */
function outermostFolders(folders: readonly string[]): string[] {
  const unique = [...new Set(folders)].filter((folder) => folder !== "");
  return unique.filter((folder) => !unique.some((other) => other !== folder && folder.startsWith(`${other}/`)));
}

// A world is where its "level.dat" is: the shallowest one outside the world's pack folders, so a
// world zipped inside its own folder is found in that folder.
function worldRootOf(names: readonly string[]): string | undefined {
  let root: string | undefined;
  for (const name of names) {
    if (name !== "level.dat" && !name.endsWith("/level.dat")) continue;
    if (hasFolder(name, "behavior_packs/") || hasFolder(name, "resource_packs/")) continue;
    const parent = parentPath(name);
    if (root === undefined || parent.split("/").length < root.split("/").length || (parent === "" && root !== ""))
      root = parent;
  }
  return root;
}

/**
 * `names` must be the sorted entry list, so that the last manifest of a kind is the same on every
 * machine. `rootName` is the name a pack standing at the pick's root gets.
 */
export async function initialAnalyze(
  names: readonly string[],
  probe: ManifestProbe,
  rootName = "",
): Promise<PassAnswer<InitialAnalyzeResult>> {
  const result = emptyInitialAnalysis();
  const loose: { kind: LoosePackKind; root: string }[] = [];
  // Packs that stand beside a world rather than inside it: only those make a texture pack or an
  // add-on. A world's own packs live in its "world_template/" folder, or, in a world picked
  // without a packaged tree, anywhere in the pick.
  let freeResource = false;
  let freeBehavior = false;
  for (const name of names) {
    if (hasFolder(name, "Content/")) {
      result.hasContent = true;
      if (hasFolder(name, "Content/skin_pack/")) result.hasSkinPackFormat = true;
      if (hasFolder(name, "Content/world_template/")) {
        result.hasWorldPackFormat = true;
        if (name.endsWith("manifest.json")) {
          if (hasFolder(name, "behavior_packs/")) result.bpFolderName = lastSegment(parentPath(name));
          if (hasFolder(name, "resource_packs/")) result.rpFolderName = lastSegment(parentPath(name));
        }
      }
    }
    const inWorldTemplate = hasFolder(name, "world_template/");
    const inResourcePacks = hasFolder(name, "resource_packs/");
    const inBehaviorPacks = hasFolder(name, "behavior_packs/");
    if (inWorldTemplate) result.hasMcWorldFormat = true;
    if (inResourcePacks) result.hasResourcePackFormat = result.isResourcePack = true;
    if (inBehaviorPacks) result.hasBehaviorPackFormat = result.isBehaviorPack = true;
    if (inResourcePacks || inBehaviorPacks) result.hasMcAddonFormat = true;
    if (!inWorldTemplate && inResourcePacks) freeResource = true;
    if (!inWorldTemplate && inBehaviorPacks) freeBehavior = true;
    if (isWorldFile(name)) {
      result.hasWorldFiles = true;
      if (!inWorldTemplate && !hasFolder(name, "Content/")) result.hasMcTemplateFormat = true;
    }
    if (!name.endsWith("manifest.json")) continue;

    const parent = parentPath(name);
    const atRoot = !name.includes("/");
    // Packs of a packaged tree or of a world's own folders have their places already.
    const isLoose = !inWorldTemplate && !hasFolder(name, "Content/");
    const behavior = await probe.isBehaviorPack(name);
    if (behavior.found) {
      result.bpFolderName = lastSegment(parent);
      if (!inBehaviorPacks) {
        if (isLoose) loose.push({ kind: "behavior", root: parent });
        if (!inWorldTemplate) freeBehavior = true;
        result.isMcAddon = result.isBehaviorPack = true;
        // The records hold the first pack of a kind in the pick's order; the others travel as they are.
        const first = result.mcAddonBPManifestPath === "";
        if (atRoot) {
          if (first) result.mcAddonBPManifestPath = name;
          result.isFlatAddonBp = true;
          continue;
        }
        const found = looseManifest(name, parent, result.bpFolderName);
        if (first) {
          result.mcAddonBPManifestPath = found.manifestPath;
          result.mcAddonBPFolderName = found.folderName;
        }
        result.mcAddonBPFolderNames.push(found.folderName);
      }
    }
    const resource = await probe.isResourcePack(name);
    if (resource.found) {
      result.rpFolderName = lastSegment(parent);
      if (!inResourcePacks) {
        if (isLoose) loose.push({ kind: "resource", root: parent });
        if (!inWorldTemplate) freeResource = true;
        result.isResourcePack = true;
        const first = result.mcAddonRPManifestPath === "";
        if (atRoot) {
          if (first) result.mcAddonRPManifestPath = name;
          result.isFlatAddonRp = true;
          continue;
        }
        const found = looseManifest(name, parent, result.rpFolderName);
        if (first) {
          result.mcAddonRPManifestPath = found.manifestPath;
          result.mcAddonRPFolderName = found.folderName;
        }
        result.mcAddonRPFolderNames.push(found.folderName);
      }
    }
    // A skin pack as it is published: its manifest with "skins.json" beside it, anywhere.
    if (isLoose && !behavior.found && !resource.found && (await probe.isSkinPack(name)).found)
      loose.push({ kind: "skin", root: parent });
  }
  result.loosePacks = nameLoosePacks(loose, rootName);
  if (result.hasWorldFiles && !result.hasContent) {
    const worldRoot = worldRootOf(names);
    if (worldRoot !== undefined) result.worldRoot = worldRoot;
  }
  result.mcAddonBPFolderNames = outermostFolders(result.mcAddonBPFolderNames);
  result.mcAddonRPFolderNames = outermostFolders(result.mcAddonRPFolderNames);
  if (result.hasWorldFiles && !result.hasContent) freeResource = freeBehavior = false;
  if (result.isResourcePack && result.isBehaviorPack)
    result.isMcAddon = freeResource && freeBehavior && !result.hasWorldFiles;
  // A world that carries a resource pack is still a world; the pack is its own.
  if (freeResource && !freeBehavior) result.isTexturePack = true;
  return { ok: true, value: result };
}
