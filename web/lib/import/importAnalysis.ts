// Analyses a picked archive or folder by its names and manifests, and maps the outcome to the
// items the dialog offers and to a pack type. Nothing is unpacked or copied here.
import { PackType } from "@/lib/project/packTypes";
import {
  seedPackAnalysis,
  type ImportFlags,
  type ImportMode,
  type ImportPackAnalysis,
  type InitialAnalyzeResult,
} from "./analysisRecords";
import { climbsOut, defaultPackName, makeEntryList } from "./entryList";
import { initialAnalyze } from "./initialAnalysis";
import { treeFolderOf } from "./loosePacks";
import { ManifestProbe, SILENT_LOG, type AnalysisLog, type BrokenManifest } from "./manifestProbe";
import { unsanitizedPath } from "./langFiles";
import { analyzePackEntries } from "./packAnalysis";
import { unsafeSkinTextures } from "./packReaders";
import { readJson, type PackSource } from "./packSource";

export type AnalysisFailure =
  | { kind: "unsafeEntry"; name: string }
  | { kind: "longEntry"; name: string }
  | { kind: "sameTarget"; first: string; second: string }
  | ({ kind: "brokenManifest" } & BrokenManifest);

export type AnalysisOutcome =
  | { ok: true; initialAnalyzeResult: InitialAnalyzeResult; packAnalysis: ImportPackAnalysis }
  | { ok: false; failure: AnalysisFailure };

const BROKEN_MANIFEST_KEYS: Record<BrokenManifest["reason"], string> = {
  notJson: "pack.errors.import.brokenManifest",
  tooDeep: "pack.errors.import.manifestTooDeep",
  tooLarge: "pack.errors.import.manifestTooLarge",
  compression: "pack.errors.import.manifestCompression",
  unreadable: "pack.errors.import.manifestUnreadable",
};

// A name thousands of bytes long would fill the toast; its start is enough to find the entry.
const SHOWN_NAME_LENGTH = 120;
const shownName = (name: string) => (name.length > SHOWN_NAME_LENGTH ? `${name.slice(0, SHOWN_NAME_LENGTH)}…` : name);

/** The dictionary key and values under which a failure is shown. */
export function failureMessage(failure: AnalysisFailure): { key: string; values: Record<string, string> } {
  if (failure.kind === "unsafeEntry")
    return { key: "pack.errors.import.unsafeEntry", values: { name: shownName(failure.name) } };
  if (failure.kind === "longEntry")
    return { key: "pack.errors.import.entryNameTooLong", values: { name: shownName(failure.name) } };
  // One name twice (a Unicode Path field repeating another entry's name, say) is said once.
  if (failure.kind === "sameTarget" && failure.first === failure.second)
    return { key: "failureCauses.sameName", values: { name: shownName(failure.first) } };
  if (failure.kind === "sameTarget")
    return {
      key: "failureCauses.sameTarget",
      values: { first: shownName(failure.first), second: shownName(failure.second) },
    };
  return {
    key: BROKEN_MANIFEST_KEYS[failure.reason],
    values: { name: shownName(failure.name), detail: failure.detail },
  };
}

// Every path the analysis hands on, so that none taken from a name or from the pick's own name
// can lead out of the project's folder.
function handedOnPaths(analysis: ImportPackAnalysis, initial: InitialAnalyzeResult): string[] {
  const packs = [analysis.behaviorPack, analysis.resourcePack];
  const arts = analysis.arts;
  const images = [
    arts.keyArt,
    arts.partnerArt,
    arts.panorama,
    arts.packIcon,
    arts.thumbnail,
    arts.textureIcon,
    arts.worldIcon,
    arts.resourcePackIcon,
    arts.behaviorPackIcon,
    analysis.worldPackFilePaths.world_icon,
    ...arts.marketingArts,
    ...arts.storeArts,
    ...packs.map((pack) => pack.packIcon),
  ];
  return [
    analysis.pathToReplace ?? "",
    ...packs.flatMap((pack) => [pack.path, pack.folderName, pack.manifest, pack.langJson, ...pack.textFiles]),
    analysis.worldPackFilePaths.path,
    analysis.worldPackFilePaths.manifest,
    analysis.skinPackPaths.manifest,
    analysis.skinPackPaths.skins_json,
    ...images.map((image) => image?.path ?? ""),
    initial.mcAddonBPFolderName,
    initial.mcAddonRPFolderName,
    initial.bpFolderName,
    initial.rpFolderName,
    ...(initial.loosePacks ?? []).map(treeFolderOf),
  ];
}

// The skin list names the images the pipeline later reads from the package tree; one that would
// lead out of it refuses the pick here, before anything is written. A list that cannot be read
// is the skin reader's to report.
async function unsafeSkinTexture(source: PackSource, analysis: ImportPackAnalysis): Promise<string | undefined> {
  if (!analysis.skinPackPaths.skins_json) return undefined;
  const json = await readJson(source, unsanitizedPath(analysis.skinPackPaths.skins_json, analysis.pathToReplace));
  return json.ok ? unsafeSkinTextures(json.value)[0] : undefined;
}

export interface AnalyzeOptions {
  log?: AnalysisLog;
}

/**
 * Both analysis records of a pick, from its names (an archive's directory or a folder's files).
 * The same names give the same records in whatever order they come.
 */
export async function analyzePick(
  source: PackSource,
  names: Iterable<string>,
  options: AnalyzeOptions = {},
): Promise<AnalysisOutcome> {
  const log = options.log ?? SILENT_LOG;
  const list = makeEntryList(names);
  if (!list.ok)
    return {
      ok: false,
      failure:
        list.problem === "sameTarget"
          ? { kind: "sameTarget", first: list.badEntry, second: list.otherEntry }
          : { kind: list.problem, name: list.badEntry },
    };
  const probe = new ManifestProbe(source, log);
  const packName = defaultPackName(source.root, source.isFolder);
  const initial = await initialAnalyze(list.names, probe, packName);
  if (!initial.ok)
    return {
      ok: false,
      failure: { kind: "brokenManifest", name: initial.brokenManifest, reason: "unreadable", detail: initial.error },
    };
  const seed = seedPackAnalysis(initial.value, packName, source.root, source.isFolder);
  const filled = await analyzePackEntries(seed, list.names, initial.value, probe, log);
  if (!filled.ok)
    return {
      ok: false,
      failure: { kind: "brokenManifest", name: filled.brokenManifest, reason: "unreadable", detail: filled.error },
    };
  const analysis = filled.value;
  // A pick with nothing usable in it is refused for what is wrong with its manifests, if that
  // is what left it empty; one with a usable pack beside a broken manifest goes on.
  const broken = probe.broken[0];
  if (broken && !isValidPack(analysis)) return { ok: false, failure: { kind: "brokenManifest", ...broken } };
  if (analysis.isDynamicWorldPack && analysis.isWorldPack) analysis.isWorldPack = false;
  const skinPacks = (initial.value.loosePacks ?? []).filter((pack) => pack.kind === "skin");
  if (analysis.isSkinPack && skinPacks.length > 1)
    analysis.skinPackChoice = { taken: skinPacks[0]!.folder, leftOut: skinPacks.slice(1).map((pack) => pack.folder) };
  analysis.hasContent = initial.value.hasContent;
  const unsafe = handedOnPaths(analysis, initial.value).find(climbsOut) ?? (await unsafeSkinTexture(source, analysis));
  if (unsafe !== undefined) return { ok: false, failure: { kind: "unsafeEntry", name: unsafe } };
  return { ok: true, initialAnalyzeResult: initial.value, packAnalysis: analysis };
}

/** No item chosen: what a new import state starts with. */
export const NO_IMPORT_FLAGS: Readonly<ImportFlags> = {
  skinPack: false,
  addonPack: false,
  texturePack: false,
  worldPack: false,
  dynamicWorldPack: false,
  worldBehaviorPack: false,
  worldResourcePack: false,
  arts: false,
};

/** A pack page's mode: its dialog lists the packs that page takes and nothing else. */
const isPackPageMode = (mode: ImportMode) => mode === "WORLD" || mode === "ADDON";

export function proposeImportFlags(analysis: ImportPackAnalysis, mode: ImportMode): ImportFlags {
  // The texture page's dialog lists the texture pack alone: a world or skins beside it in the
  // same pick must not come along unseen.
  if (mode === "TEXTURE") return { ...NO_IMPORT_FLAGS, texturePack: analysis.isTexturePack };
  const flags: ImportFlags = {
    skinPack: analysis.isSkinPack,
    addonPack: analysis.isAddonPack,
    texturePack: analysis.isTexturePack || analysis.isResourcePack,
    worldPack: analysis.isWorldPack && !analysis.isDynamicWorldPack,
    dynamicWorldPack: analysis.isDynamicWorldPack,
    worldBehaviorPack: analysis.hasBehaviorPack,
    // On a pack page a texture pack is taken as the page's resource pack.
    worldResourcePack:
      (analysis.hasResourcePack && !analysis.isTexturePack) || (analysis.isTexturePack && isPackPageMode(mode)),
    arts: analysis.hasMarketingArts || analysis.hasStoreArts,
  };
  // The world and add-on pages' dialogs list their packs alone: skins and artwork, and on the
  // add-on page a world, stay out as they do on the texture page.
  if (!isPackPageMode(mode)) return flags;
  const onAddonPage = mode === "ADDON";
  return {
    ...flags,
    skinPack: false,
    arts: false,
    worldPack: flags.worldPack && !onAddonPage,
    dynamicWorldPack: flags.dynamicWorldPack && !onAddonPage,
  };
}

/**
 * The analysis as an import in `mode` sees it: in a pack page's mode only the packs that page
 * lists, so that what the pick is taken for (its pack type, its target) holds nothing else. The
 * artwork is left out by the Art switch, which those modes keep off.
 */
export function analysisForMode(analysis: ImportPackAnalysis, mode: ImportMode): ImportPackAnalysis {
  if (mode === "TEXTURE")
    return {
      ...analysis,
      isSkinPack: false,
      isWorldPack: false,
      isDynamicWorldPack: false,
      isAddonPack: false,
      hasBehaviorPack: false,
    };
  if (mode === "WORLD") return { ...analysis, isSkinPack: false };
  if (mode === "ADDON") return { ...analysis, isSkinPack: false, isWorldPack: false, isDynamicWorldPack: false };
  return analysis;
}

export function isValidPack(analysis: ImportPackAnalysis): boolean {
  return (
    analysis.isWorldPack ||
    analysis.isSkinPack ||
    analysis.isTexturePack ||
    analysis.isDynamicWorldPack ||
    analysis.isAddonPack ||
    analysis.isResourcePack
  );
}

/**
 * The pack type of what an analysis found. A world or dynamic world beside a texture pack is the
 * combined type, so a package of that type comes back as it went out.
 */
export function getPackTypeFromAnalysis(analysis: ImportPackAnalysis | null | undefined): PackType {
  if (!analysis) return PackType.NONE;
  const { isAddonPack, isSkinPack, isTexturePack, isWorldPack, isDynamicWorldPack } = analysis;
  if (isAddonPack) return PackType.ADD_ON;
  if (isSkinPack && isTexturePack && (isWorldPack || isDynamicWorldPack)) return PackType.MASHUP;
  if (isSkinPack && isTexturePack) return PackType.TEXTURE_SKIN;
  if (isDynamicWorldPack && isSkinPack) return PackType.DYNAMIC_WORLD_SKIN;
  if (isDynamicWorldPack && isTexturePack) return PackType.DYNAMIC_WORLD_TEXTURE;
  if (isDynamicWorldPack) return PackType.DYNAMIC_WORLD;
  if (isSkinPack && isWorldPack) return PackType.WORLD_SKIN;
  if (isWorldPack && isTexturePack) return PackType.WORLD_TEXTURE;
  if (isSkinPack) return PackType.SKIN;
  if (isTexturePack) return PackType.TEXTURE_PACK;
  if (isWorldPack) return PackType.WORLD;
  return PackType.NONE;
}
