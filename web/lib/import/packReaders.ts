// Reads the packs an analysis found into the pack records the project keeps: the completed
// manifest and the language texts. The pack's files go into the package tree with the import's
// unpack or copy; a pack read from an archive is marked as held there.
import { DEFAULT_LANGUAGE_FILE, headerText } from "@/lib/manifests/texts";
import { PackFilesInTree, type Manifest, type TextRecord } from "@/lib/project/model";
import { ImportType } from "@/lib/project/packTypes";
import type { PackPaths, SkinPackPaths, WorldPackFilePaths } from "./analysisRecords";
import { climbsOut } from "./entryList";
import { getDefaultLangIndex, readTextFiles, SILENT_READER_LOG, unsanitizedPath, type ReaderLog } from "./langFiles";
import { completeManifest, defaultManifest, uuidSupply, type ManifestKind } from "./manifestCompletion";
import type { BrokenManifest } from "./manifestProbe";
import { decodeText, readJson, type PackSource } from "./packSource";

export interface ReaderAnswer<T> {
  response: T | null;
  error: boolean;
  error_message: string;
  /** The manifest that failed the read, for the creator to be told which file and why. */
  brokenManifest?: BrokenManifest;
}

export interface PackRecordRead {
  manifest: Manifest;
  texts: TextRecord[];
  file: PackFilesInTree | null;
  filePath: string;
  importType: ImportType;
  defaultLangIndex: number;
  folderName?: string;
  packName?: string;
}

export type SkinsJson = { skins: unknown[]; serialize_name: string; localization_name: string; [key: string]: unknown };

export interface SkinPackRead {
  manifest: Manifest;
  skinsJSON: SkinsJson;
  skinResolution: "64x64";
  texts: TextRecord[];
  skinList: [];
  defaultLangIndex: number;
  importType: ImportType;
}

export interface ReaderOptions {
  /** Identifiers the identifier service gave; invalid or missing ones are made locally. */
  uuids?: readonly string[];
  log?: ReaderLog;
}

class ReaderFault extends Error {
  constructor(
    message: string,
    readonly brokenManifest?: BrokenManifest,
  ) {
    super(message);
  }
}

const MANIFEST_LOGS: Record<ManifestKind, string | null> = {
  behavior: "[importing] [extractBehaviorManifest] → Error importing behavior pack manifest",
  resource: "[importing] [extractResourceManifest] → Error importing resource pack manifest",
  world: "[importing] [extrackManifest] → Error importing world pack manifest",
  dynamicWorld: "[importing] [extractManifest] → Error importing world pack",
  skin: null,
};

// A manifest that is missing or cannot be completed gives the default of its kind; one that is
// there but is not JSON is the creator's to mend, so the read fails naming it.
async function readManifest(
  source: PackSource,
  name: string,
  prefix: string | null,
  kind: ManifestKind,
  nextUuid: () => string,
  log: ReaderLog,
): Promise<Manifest> {
  const stored = unsanitizedPath(name, prefix);
  const json = name
    ? await readJson(source, stored)
    : { ok: false as const, missing: true, error: "", reason: "missing" as const };
  if (!json.ok && !json.missing) {
    const reason = json.reason === "missing" ? "unreadable" : json.reason;
    throw new ReaderFault(json.error, { name: stored, reason, detail: json.error });
  }
  const completed = json.ok ? completeManifest(json.value, kind, nextUuid) : null;
  if (completed) return completed;
  const label = MANIFEST_LOGS[kind];
  // A world saved from the game has no manifest of its own: nothing is wrong when it gets one made.
  if (!name) log.debug("[importing] [readManifest] → No manifest in the pick, a default one is made", kind);
  else if (label)
    log.error(label, json.ok ? `${stored} has no header or modules` : `Manifest file not found: ${stored}`);
  return defaultManifest(kind, nextUuid);
}

// A folder's pack has no file (its import type says where it came from); an archive's is in the tree.
const packFiles = (source: PackSource): PackFilesInTree | null => (source.isFolder ? null : new PackFilesInTree());

const importTypeOf = (source: PackSource) => (source.isFolder ? ImportType.FOLDER : ImportType.FILE);

async function answer<T>(failureLog: string, log: ReaderLog, read: () => Promise<T>): Promise<ReaderAnswer<T>> {
  try {
    return { response: await read(), error: false, error_message: "" };
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : "Unknown error";
    log.error(failureLog, message);
    const broken = error instanceof ReaderFault ? error.brokenManifest : undefined;
    return { response: null, error: true, error_message: message, ...(broken ? { brokenManifest: broken } : {}) };
  }
}

// The analysis lists the language files of every pack of a kind that a world or an add-on
// carries; a pack's own are those in its manifest's folder.
function ownTextFiles(paths: PackPaths): string[] {
  const folder = paths.manifest.slice(0, paths.manifest.lastIndexOf("/") + 1);
  return folder === "" ? paths.textFiles : paths.textFiles.filter((name) => name.startsWith(folder));
}

const folderOf = (name: string) => name.slice(0, name.lastIndexOf("/") + 1);

/** Where a world's "levelname.txt" may lie, as the analysis names the world's files. */
export function levelNameFiles(paths: WorldPackFilePaths): string[] {
  const folders = new Set([paths.manifest ? folderOf(paths.manifest) : paths.path, paths.path]);
  return [...folders].map((folder) => `${folder}levelname.txt`);
}

/** The world's name in its "levelname.txt", the name the game shows for a saved world; "" without one. */
async function readLevelName(source: PackSource, paths: WorldPackFilePaths, prefix: string | null): Promise<string> {
  for (const name of levelNameFiles(paths)) {
    const read = await source.read(unsanitizedPath(name, prefix));
    if (read.ok) return (decodeText(read.bytes).split(/\r?\n/)[0] ?? "").trim();
  }
  return "";
}

/**
 * The world's texts with the level name where no language file names the world and its manifest
 * carries no name of its own (that one comes first, and the project's texts take it later).
 */
function namedByLevel(texts: TextRecord[], manifest: Manifest, levelName: string): TextRecord[] {
  if (!levelName || headerText(manifest.header?.name)) return texts;
  if (texts.length === 0)
    return [{ packTextLanguage: DEFAULT_LANGUAGE_FILE, packName: levelName, packDescription: "", translations: [] }];
  return texts.map((text) => (text.packName.trim() === "" ? { ...text, packName: levelName } : text));
}

/**
 * The texts with only what the language files say of the pack where its manifest points at them:
 * a header with a name of its own is the name the game shows, whatever a "pack.name" line of a
 * file says (a full translation of the game may hold one that names another pack), so each text
 * takes the header's. The same for the description. Every other line stays the files' own.
 */
export function namedAsManifestSays(texts: TextRecord[], manifest: Manifest): TextRecord[] {
  const ownName = headerText(manifest.header?.name);
  const ownDescription = headerText(manifest.header?.description);
  if (!ownName && !ownDescription) return texts;
  return texts.map((text) => ({
    ...text,
    packName: ownName || text.packName,
    packDescription: ownDescription || text.packDescription,
  }));
}

async function readPackRecord(
  source: PackSource,
  paths: PackPaths,
  prefix: string | null,
  kind: "behavior" | "resource",
  options: ReaderOptions,
  log: ReaderLog,
): Promise<PackRecordRead> {
  const manifest = await readManifest(source, paths.manifest, prefix, kind, uuidSupply(options.uuids), log);
  const texts = namedAsManifestSays(await readTextFiles(source, ownTextFiles(paths), prefix, false, log), manifest);
  return {
    manifest,
    texts,
    file: packFiles(source),
    filePath: paths.path,
    importType: importTypeOf(source),
    defaultLangIndex: getDefaultLangIndex(texts),
    folderName: paths.folderName,
  };
}

export function importBehaviorPack(
  source: PackSource,
  paths: PackPaths,
  prefix: string | null,
  options: ReaderOptions = {},
): Promise<ReaderAnswer<PackRecordRead>> {
  const log = options.log ?? SILENT_READER_LOG;
  return answer("[ERROR] [importer] [importBehaviorPack] → Error importing behavior pack", log, () =>
    readPackRecord(source, paths, prefix, "behavior", options, log),
  );
}

export function importResourcePack(
  source: PackSource,
  paths: PackPaths,
  prefix: string | null,
  options: ReaderOptions = {},
): Promise<ReaderAnswer<PackRecordRead>> {
  const log = options.log ?? SILENT_READER_LOG;
  return answer("[ERROR] [importer] [importResourcePack] → Error importing resource pack", log, async () => ({
    ...(await readPackRecord(source, paths, prefix, "resource", options, log)),
    packName: paths.folderName || "DefaultTexturePack",
  }));
}

function readWorld(kind: "world" | "dynamicWorld", failureLog: string) {
  return (
    source: PackSource,
    paths: WorldPackFilePaths,
    prefix: string | null,
    options: ReaderOptions = {},
  ): Promise<ReaderAnswer<PackRecordRead>> => {
    const log = options.log ?? SILENT_READER_LOG;
    return answer(failureLog, log, async () => {
      const nextUuid = uuidSupply(options.uuids);
      const manifest = await readManifest(source, paths.manifest, prefix, kind, nextUuid, log);
      if (kind === "world") log.info("Reading World text files...", prefix, paths.textFiles);
      const read = namedAsManifestSays(await readTextFiles(source, paths.textFiles, prefix, false, log), manifest);
      const texts = namedByLevel(read, manifest, await readLevelName(source, paths, prefix));
      const file = packFiles(source);
      const importType = importTypeOf(source);
      const defaultLangIndex = getDefaultLangIndex(texts);
      return kind === "world"
        ? { manifest, texts, file, importType, filePath: paths.path, defaultLangIndex }
        : { manifest, texts, file, filePath: paths.path, importType, defaultLangIndex };
    });
  };
}

export const importWorldPack = readWorld("world", "[ERROR] [importer] [importWorldPack] → Error importing world pack");
export const importDynamicWorldPack = readWorld(
  "dynamicWorld",
  "[importing] [importDynamicWorldPack] → Error importing dynamic world pack",
);

const isSkinsJson = (value: unknown): value is SkinsJson =>
  typeof value === "object" && value !== null && Array.isArray((value as { skins?: unknown }).skins);

/** Skin textures named by a skin list that would lead out of the pack's folder. */
export function unsafeSkinTextures(skinsJson: unknown): string[] {
  if (!isSkinsJson(skinsJson)) return [];
  return skinsJson.skins.flatMap((skin) => {
    const texture = (skin as { texture?: unknown } | null)?.texture;
    return typeof texture === "string" && climbsOut(texture) ? [texture] : [];
  });
}

export function importSkinPack(
  source: PackSource,
  paths: SkinPackPaths,
  prefix: string | null,
  options: ReaderOptions = {},
): Promise<ReaderAnswer<SkinPackRead>> {
  const log = options.log ?? SILENT_READER_LOG;
  return answer("[ERROR] [importer] [importSkinPack] → Error importing skin pack | ", log, async () => {
    const nextUuid = uuidSupply(options.uuids);
    const manifest = await readManifest(source, paths.manifest, prefix, "skin", nextUuid, log);
    const stored = unsanitizedPath(paths.skins_json, prefix);
    if (source.isFolder) log.debug("[DEBUG] [importer] [extractSkinsJSON] → Reading skins.json from folder", stored);
    const json = await readJson(source, stored);
    if (source.isFolder && json.ok) log.debug("[DEBUG] [importer] [extractSkinsJSON] → Skins.json content", json.value);
    const skinsJSON: SkinsJson =
      json.ok && isSkinsJson(json.value) ? json.value : { localization_name: "", serialize_name: "", skins: [] };
    if (skinsJSON.skins.length === 0) throw new ReaderFault("No skins found in pack");
    const unsafe = unsafeSkinTextures(skinsJSON);
    if (unsafe.length > 0) throw new ReaderFault(`The skin list names a file outside the pack: ${unsafe[0]}`);
    const texts = await readTextFiles(source, paths.textFiles, prefix, true, log, {
      skinPackKey: typeof skinsJSON.localization_name === "string" ? skinsJSON.localization_name : undefined,
    });
    return {
      manifest,
      skinsJSON,
      skinResolution: "64x64",
      texts,
      skinList: [],
      defaultLangIndex: getDefaultLangIndex(texts),
      importType: importTypeOf(source),
    };
  });
}
