// The second pass of an import analysis: names every file the readers open and the artwork, and
// the prefix that the readers and the native unpack and copy strip from every name.
import type { ArtReference, ImportPackAnalysis, InitialAnalyzeResult } from "./analysisRecords";
import { folderAfter, folderAt, hasFolder } from "./entryList";
import { applyLooseRules } from "./looseRules";
import type { AnalysisLog, ManifestProbe } from "./manifestProbe";
import { carriedOf, iconAt, type PassAnswer, type PassContext, type RecordedPack } from "./passContext";

const PREFIX_MARKERS = ["Content/", "Marketing Art/", "Store Art/"] as const;
const IMAGE_ENDINGS = [".png", ".jpg", ".jpeg", ".psd"] as const;

const artAt = (path: string): ArtReference => ({ path });

const DONE: PassAnswer<void> = { ok: true, value: undefined };

/**
 * The folder that holds a packaged tree, from the first name (in sorted order) whose "Content/",
 * "Marketing Art/" or "Store Art/" folder stands below the top; null when every tree is at the
 * top. Always ends in "/", since a marker counts only right after one.
 */
export function findPrefix(names: readonly string[]): string | null {
  for (const name of names) {
    for (const marker of PREFIX_MARKERS) {
      const at = folderAt(name, marker);
      if (at > 0) return name.slice(0, at);
      if (at === 0 && marker === "Content/") break;
    }
  }
  return null;
}

export const withoutPrefix = (name: string, prefix: string | null) =>
  prefix && name.startsWith(prefix) ? name.slice(prefix.length) : name;

function isImage(lower: string): boolean {
  for (const ending of IMAGE_ENDINGS) if (lower.endsWith(ending)) return true;
  return false;
}

function artworkRule(analysis: ImportPackAnalysis, name: string, working: string): boolean {
  const arts = analysis.arts;
  if (hasFolder(working, "Marketing Art/")) {
    const lower = name.toLowerCase();
    const image = isImage(lower);
    analysis.hasMarketingArts = true;
    if (image && lower.includes("screenshot")) arts.marketingArts.push(artAt(working));
    if (image && lower.includes("marketingkeyart")) arts.keyArt = artAt(working);
    if (image && lower.includes("partnerart")) arts.partnerArt = artAt(working);
    return true;
  }
  if (hasFolder(working, "Store Art/")) {
    const lower = name.toLowerCase();
    const image = isImage(lower);
    analysis.hasStoreArts = true;
    if (image && lower.includes("screenshot")) arts.storeArts.push(artAt(working));
    if (image && lower.includes("packicon")) arts.packIcon = artAt(working);
    if (image && lower.includes("panorama")) arts.panorama = artAt(working);
    if (image && lower.includes("thumbnail")) arts.thumbnail = artAt(working);
    return true;
  }
  return false;
}

const PACK_MANIFEST_FOLDERS = [
  ["Content/resource_packs/", "resourcePack", null],
  ["Content/behavior_packs/", "behaviorPack", null],
  ["Content/world_template/behavior_packs/", "behaviorPack", "|ANALYZE| Behavior Pack Path"],
  ["Content/world_template/resource_packs/", "resourcePack", "|ANALYZE| Resource Pack Path"],
] as const;

/** The pack record a manifest of a packaged tree is of, and its folder there ("Content/resource_packs/Looks/"). */
function packagedPackOf(
  initial: InitialAnalyzeResult,
  working: string,
): { pack: RecordedPack; marker: string; folder: string; label: string | null } | null {
  for (const [marker, pack, label] of PACK_MANIFEST_FOLDERS) {
    if (!hasFolder(working, marker)) continue;
    // Beside a texture pack, the one resource-pack record is the texture pack's; the world's
    // own pack still comes along with the world's files.
    if (initial.isTexturePack && marker === "Content/world_template/resource_packs/") return null;
    return { pack, marker, folder: folderAfter(working, marker), label };
  }
  return null;
}

/**
 * The packs of a packaged tree that the records hold: the first of each kind in the pick's
 * order, so that which one the pages show does not change with what else the pick holds.
 */
function recordedPackagedPacks(
  names: readonly string[],
  prefix: string | null,
  initial: InitialAnalyzeResult,
): Record<RecordedPack, string | null> {
  const recorded: Record<RecordedPack, string | null> = { behaviorPack: null, resourcePack: null };
  for (const name of names) {
    if (!name.endsWith("manifest.json")) continue;
    const place = packagedPackOf(initial, withoutPrefix(name, prefix));
    if (place && recorded[place.pack] === null) recorded[place.pack] = `${place.marker}${place.folder}/`;
  }
  return recorded;
}

/** Whether a name of a packaged tree lies in the pack its kind's record holds. */
const inRecorded = (context: PassContext, pack: RecordedPack, working: string) => {
  const folder = context.recorded[pack];
  return folder !== null && hasFolder(working, folder);
};

// The five places a packaged tree keeps language files, tried in this order. A pack's files
// other than the recorded one's travel with it, and are not read as the record's.
function textPlace(context: PassContext, working: string): { list: string[]; setJson: (name: string) => void } | null {
  const { analysis, initial } = context;
  const resource = () =>
    inRecorded(context, "resourcePack", working)
      ? { list: analysis.resourcePack.textFiles, setJson: (n: string) => (analysis.resourcePack.langJson = n) }
      : null;
  if (hasFolder(working, "Content/resource_packs/")) return resource();
  if (hasFolder(working, "Content/behavior_packs/") || hasFolder(working, "Content/world_template/behavior_packs/")) {
    if (!inRecorded(context, "behaviorPack", working)) return null;
    return { list: analysis.behaviorPack.textFiles, setJson: (n) => (analysis.behaviorPack.langJson = n) };
  }
  if (hasFolder(working, "Content/world_template/resource_packs/")) {
    if (initial.isTexturePack) return null;
    return resource();
  }
  if (hasFolder(working, "Content/world_template/texts/"))
    return { list: analysis.worldPackFilePaths.textFiles, setJson: (n) => (analysis.worldPackFilePaths.textJson = n) };
  if (hasFolder(working, "Content/skin_pack/"))
    return { list: analysis.skinPackPaths.textFiles, setJson: (n) => (analysis.skinPackPaths.text_json = n) };
  return null;
}

async function probeWorldManifest(context: PassContext, name: string): Promise<PassAnswer<void>> {
  const dynamic = await context.probe.isDynamicWorld(name);
  context.analysis.isDynamicWorldPack = dynamic.found;
  context.analysis.isWorldPack = !dynamic.found;
  return DONE;
}

// Answers at once for every name but a world's manifest, which is read first.
function packagedRule(
  context: PassContext,
  name: string,
  working: string,
): Promise<PassAnswer<void>> | PassAnswer<void> {
  const { analysis, initial, log } = context;
  if (working.endsWith("manifest.json")) {
    const place = packagedPackOf(initial, working);
    if (place) {
      const { pack, marker, folder, label } = place;
      if (context.recorded[pack] !== `${marker}${folder}/`) {
        context.carried[carriedOf(pack)].add(folder);
        return DONE;
      }
      const paths = analysis[pack];
      paths.path = marker + folder;
      paths.manifest = `${paths.path}/manifest.json`;
      paths.folderName = folder;
      if (pack === "resourcePack") analysis.hasResourcePack = true;
      else analysis.hasBehaviorPack = true;
      if (label) log.warn(label, folder);
      return DONE;
    }
    if (hasFolder(working, "Content/world_template/resource_packs/")) return DONE;
  }
  const worldManifestAt = folderAt(working, "Content/world_template/manifest.json");
  if (worldManifestAt >= 0 && !analysis.worldPackFilePaths.manifest) {
    analysis.worldPackFilePaths.manifest = working;
    analysis.worldPackFilePaths.path = working.slice(0, worldManifestAt + "Content/world_template/".length);
    return probeWorldManifest(context, name);
  }
  if (hasFolder(working, "Content/skin_pack/manifest.json") && !analysis.skinPackPaths.manifest) {
    analysis.skinPackPaths.manifest = working;
    analysis.isSkinPack = true;
    return DONE;
  }
  if (working.endsWith("pack_icon.png")) {
    if (hasFolder(working, "behavior_packs/")) {
      if (inRecorded(context, "behaviorPack", working)) analysis.behaviorPack.packIcon = iconAt(working);
      return DONE;
    }
    if (hasFolder(working, "resource_packs/")) {
      if (initial.isTexturePack && hasFolder(working, "world_template/")) return DONE;
      if (!inRecorded(context, "resourcePack", working)) return DONE;
      if (initial.isTexturePack) analysis.arts.textureIcon = iconAt(working);
      else analysis.resourcePack.packIcon = iconAt(working);
      return DONE;
    }
  }
  if (working.endsWith("/texts/languages.json")) {
    const place = textPlace(context, working);
    if (place) {
      place.setJson(working);
      return DONE;
    }
  }
  if (hasFolder(working, "texts/") && working.endsWith(".lang")) {
    const place = textPlace(context, working);
    if (place) {
      place.list.push(working);
      return DONE;
    }
  }
  const paths = analysis.skinPackPaths;
  const world = analysis.worldPackFilePaths;
  if (hasFolder(working, "Content/skin_pack/skins.json")) {
    if (!paths.skins_json) paths.skins_json = working;
  } else if (hasFolder(working, "Content/skin_pack/") && working.endsWith(".png")) {
    paths.skinFiles.push(working);
  } else if (hasFolder(working, "Content/world_template/world_icon.jpeg")) {
    world.world_icon = iconAt(working);
  } else if (hasFolder(working, "Content/world_template/world_behavior_packs.json")) {
    if (!world.world_behavior_packs_json) world.world_behavior_packs_json = working;
  } else if (hasFolder(working, "Content/world_template/world_resource_packs.json")) {
    if (!world.world_resource_packs_json) world.world_resource_packs_json = working;
  }
  return DONE;
}

// Taken once all names are seen, so that which pack a manifest is found in first cannot decide
// whether the pick is an add-on.
function settleKinds(analysis: ImportPackAnalysis): void {
  const isWorldOrAddon = analysis.isAddonPack || analysis.isWorldPack || analysis.isDynamicWorldPack;
  if (analysis.hasBehaviorPack && analysis.hasResourcePack && !isWorldOrAddon) analysis.isAddonPack = true;
  if (!isWorldOrAddon && !analysis.hasBehaviorPack && analysis.hasResourcePack) {
    analysis.isResourcePack = true;
    analysis.isTexturePack = true;
  }
}

/** `names` must be the sorted entry list; `analysis` is the seed, filled in place and answered. */
export async function analyzePackEntries(
  analysis: ImportPackAnalysis,
  names: readonly string[],
  initial: InitialAnalyzeResult,
  probe: ManifestProbe,
  log: AnalysisLog,
): Promise<PassAnswer<ImportPackAnalysis>> {
  const prefix = findPrefix(names);
  const context: PassContext = {
    analysis,
    initial,
    probe,
    log,
    flatFolder: analysis.defaultPackName,
    assignedPrefix: null,
    recorded: recordedPackagedPacks(names, prefix, initial),
    carried: { behavior: new Set(), resource: new Set() },
  };
  let packagedSeen = false;
  for (const name of names) {
    const working = withoutPrefix(name, prefix);
    if (artworkRule(analysis, name, working)) continue;
    let answer: Promise<PassAnswer<void>> | PassAnswer<void>;
    if (hasFolder(working, "Content/")) {
      packagedSeen = true;
      answer = packagedRule(context, name, working);
    } else {
      answer = applyLooseRules(context, name, working);
    }
    // Awaiting only a rule that read a manifest: an await per name is a promise per name.
    const settled = answer instanceof Promise ? await answer : answer;
    if (!settled.ok) return settled;
  }
  if (packagedSeen) settleKinds(analysis);
  const { behavior, resource } = context.carried;
  if (behavior.size > 0 || resource.size > 0)
    analysis.carriedPacks = { behavior: [...behavior], resource: [...resource] };
  analysis.pathToReplace = context.assignedPrefix ? context.assignedPrefix.value : prefix;
  if (initial.hasWorldFiles && !initial.hasContent) {
    if (initial.hasMcTemplateFormat) analysis.pathToReplace = "Content/world_template/";
    if (initial.hasMcWorldFormat) analysis.pathToReplace = "";
  }
  return { ok: true, value: analysis };
}
