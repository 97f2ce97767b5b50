// The project record, its pack records and the defaults new packs are copied from.
import { joinedBytes } from "@/lib/bytes";
import { CreationType, ImportType, PackType } from "./packTypes";

export type Version = number[];

export interface ManifestHeader {
  name?: string;
  description?: string;
  uuid?: string;
  version?: Version;
  min_engine_version?: Version;
  lock_template_options?: boolean;
  base_game_version?: Version;
  allow_random_seed?: boolean;
  [key: string]: unknown;
}

export interface ManifestModule {
  type?: string;
  uuid?: string;
  version?: Version;
  [key: string]: unknown;
}

export interface Manifest {
  format_version?: number;
  header: ManifestHeader;
  modules?: ManifestModule[];
  dependencies?: { uuid?: string; version?: Version; [key: string]: unknown }[];
  metadata?: { authors?: string[]; url?: string; product_type?: string; [key: string]: unknown };
  [key: string]: unknown;
}

export interface Translation {
  key: string;
  value: string;
}

export interface TextRecord {
  packTextLanguage: string;
  packName: string;
  packDescription: string;
  translations: Translation[];
  /**
   * A skin pack's own lines beside its name (its author's, "skinpack.<pack>.by"), each keyed by
   * what follows the pack's key, so that they follow the pack's key when packaging renames it.
   */
  skinPackLines?: Translation[];
}

/**
 * Stands for a pack that an import read from an archive and placed in the package tree: its files
 * are there, so packaging needs nothing from where the archive was picked.
 */
export class PackFilesInTree {
  toJSON(): Record<string, never> {
    return {};
  }
}

/** A file the user supplied, held by the running page, or a pack in the tree; both are written {} in "project.json". */
export type PageFile = Blob | PackFilesInTree | null;

export interface PackContent {
  file: PageFile;
  filePath: string;
  defaultLangIndex: number;
  importType: ImportType;
  texts: TextRecord[];
  manifest: Manifest;
  folderName?: string;
}

export interface WorldPack {
  world: PackContent;
  behaviorPack?: PackContent;
  resourcePack?: PackContent;
}

export interface AddonPack {
  behaviorPack: PackContent;
  resourcePack: PackContent;
}

export interface SkinRecord {
  name: string;
  file_name: string;
  file_path: string;
  url_blob_path: string;
  file: PageFile;
  model: "default" | "slim";
  price: "paid" | "free";
  /**
   * The skin's entry in the skin list of the pack it was imported from, as the pack had it: the
   * key the pack knows it by, its own geometry, its cape and whatever else the entry held.
   */
  skins_json_entry?: Record<string, unknown>;
}

export interface SkinPack {
  manifest: Manifest;
  skinList: SkinRecord[];
  skinsJSON: { skins: unknown[]; serialize_name: string; localization_name: string };
  skinResolution: "64x64" | "128x128" | null;
  texts: TextRecord[];
  defaultLangIndex: number;
  importType: ImportType;
}

/** An image of the project's artwork; its full shape belongs to the art operations. */
export interface ArtRecord {
  path?: string;
  url_blob_path?: string;
  virtual_path?: string;
  file?: PageFile;
  [key: string]: unknown;
}

export interface Arts {
  keyArt: ArtRecord | null;
  partnerArt: ArtRecord | null;
  panorama: ArtRecord | null;
  marketingArts: ArtRecord[];
  storeArts: ArtRecord[];
  packIcon: ArtRecord | null;
  thumbnail: ArtRecord | null;
  worldIcon: ArtRecord | null;
  resourcePackIcon: ArtRecord | null;
  behaviorPackIcon: ArtRecord | null;
  textureIcon: ArtRecord | null;
  customKeyArt?: boolean;
  customPanorama?: boolean;
}

export interface ProjectPaths {
  basePath: string;
  outPath: string;
  fileOrFolderPath: string;
}

/** What an import found; filled by the import analysis. */
export interface PackAnalysis {
  resourcePack?: { folderName?: string; [key: string]: unknown };
  [key: string]: unknown;
}

export interface Project {
  uuid: string;
  packType: PackType;
  addonPack: AddonPack | null;
  dateCreated: number;
  dateUpdated: number;
  worldPack: WorldPack | null;
  dynamicWorldPack: WorldPack | null;
  skinPack: SkinPack | null;
  texturePack: PackContent | null;
  arts: Arts;
  paths: ProjectPaths;
  packAnalysis: PackAnalysis | null;
  initialAnalyzeResult: Record<string, unknown> | null;
  creationType: CreationType;
}

const englishText = (): TextRecord => ({
  packTextLanguage: "en_US.lang",
  packName: "",
  packDescription: "",
  translations: [],
});

// Builders rather than shared constants: every call makes a fresh tree, so no project can reach
// into the defaults or into another project.
export const DEFAULT_SKIN_PACK = (): SkinPack => ({
  manifest: {
    format_version: 2,
    header: { name: "pack.name", uuid: "", version: [1, 0, 0] },
    modules: [{ type: "skin_pack", uuid: "", version: [1, 0, 0] }],
    metadata: {},
  },
  skinList: [],
  skinsJSON: { skins: [], serialize_name: "", localization_name: "" },
  skinResolution: null,
  texts: [englishText()],
  defaultLangIndex: 0,
  importType: ImportType.UNKNOWN,
});

const worldPack = (dynamic: boolean): WorldPack => ({
  world: {
    file: null,
    filePath: "",
    defaultLangIndex: 0,
    importType: ImportType.UNKNOWN,
    texts: [englishText()],
    manifest: {
      format_version: 2,
      header: {
        name: "pack.name",
        description: "pack.description",
        version: [1, 0, 0],
        uuid: "",
        lock_template_options: true,
        base_game_version: [],
        ...(dynamic ? { allow_random_seed: true } : {}),
      },
      modules: [{ type: "world_template", uuid: "", version: [1, 0, 0] }],
      metadata: {},
    },
  },
});

export const DEFAULT_WORLD_PACK = (): WorldPack => worldPack(false);
export const DEFAULT_DYNAMIC_WORLD_PACK = (): WorldPack => worldPack(true);

export const DEFAULT_TEXTURE_PACK = (): PackContent => ({
  file: null,
  filePath: "",
  defaultLangIndex: 0,
  importType: ImportType.UNKNOWN,
  texts: [englishText()],
  manifest: {
    format_version: 2,
    header: { description: "pack.description", name: "pack.name", uuid: "", version: [], min_engine_version: [] },
    modules: [{ type: "resources", uuid: "", version: [1, 0, 0] }],
    dependencies: [],
    metadata: {},
  },
  folderName: "Default_Pack",
});

const addonPart = (moduleType: "data" | "resources"): PackContent => ({
  file: null,
  filePath: "",
  defaultLangIndex: 0,
  importType: ImportType.UNKNOWN,
  manifest: {
    format_version: 2,
    header: { name: "pack.name", description: "pack.description", version: [], uuid: "", min_engine_version: [] },
    modules: [{ type: moduleType, uuid: "", version: [] }],
    dependencies: [],
    metadata: { product_type: "addon" },
  },
  texts: [englishText()],
  folderName: "Default_Pack",
});

export const DEFAULT_ADDON_PACK = (): AddonPack => ({
  behaviorPack: addonPart("data"),
  resourcePack: addonPart("resources"),
});

export const emptyArts = (partnerArt: ArtRecord | null = null): Arts => ({
  keyArt: null,
  partnerArt,
  panorama: null,
  marketingArts: [],
  storeArts: [],
  packIcon: null,
  thumbnail: null,
  worldIcon: null,
  resourcePackIcon: null,
  behaviorPackIcon: null,
  textureIcon: null,
});

const holds = (packType: PackType, ...types: PackType[]) => types.includes(packType);

/** A new project of one type, as the pack-type selection makes it. */
export function newProject(
  uuid: string,
  packType: PackType,
  now: number,
  partnerArt: ArtRecord | null = null,
): Project {
  return {
    uuid,
    packType,
    addonPack: packType === PackType.ADD_ON ? DEFAULT_ADDON_PACK() : null,
    dateCreated: now,
    dateUpdated: now,
    worldPack: holds(packType, PackType.WORLD, PackType.MASHUP) ? DEFAULT_WORLD_PACK() : null,
    dynamicWorldPack: holds(packType, PackType.DYNAMIC_WORLD, PackType.DYNAMIC_WORLD_SKIN)
      ? DEFAULT_DYNAMIC_WORLD_PACK()
      : null,
    skinPack: holds(packType, PackType.SKIN, PackType.DYNAMIC_WORLD_SKIN, PackType.MASHUP) ? DEFAULT_SKIN_PACK() : null,
    texturePack: holds(packType, PackType.TEXTURE_PACK, PackType.MASHUP) ? DEFAULT_TEXTURE_PACK() : null,
    arts: emptyArts(partnerArt ? { ...partnerArt } : null),
    paths: { basePath: "", outPath: "", fileOrFolderPath: "" },
    packAnalysis: null,
    initialAnalyzeResult: null,
    creationType: CreationType.NEW,
  };
}

/**
 * The file form: keys in record order, absent fields left out, a file written as {}. No replacer:
 * a Blob or File has no own fields and serialises as {} by itself, and a replacer is called for
 * every value of the record, which for a pack of thousands of skins is most of the time spent.
 */
export function projectToJson(project: Project | null, indent?: number): string {
  return JSON.stringify(project, null, indent);
}

// A member as the file holds it, `"key":value` in UTF-8; no bytes when the member is left out.
type MemberBytes = { key: string; value: unknown; bytes: Uint8Array | undefined };

/** A record's members as one file of a save holds them, for the other file of the same save. */
export type ProjectMembers = readonly MemberBytes[];

const encoder = new TextEncoder();

const OPEN_BRACE = encoder.encode("{");
const COMMA = encoder.encode(",");
const CLOSE_BRACE = encoder.encode("}");

/**
 * `projectToJson` in UTF-8, member by member. The session file and "project.json" hold the same
 * record one save apart, the second differing in `dateUpdated` alone: given the members of the
 * first (`earlier`), the second takes the bytes of every member that is still the same value, so
 * one save of both serialises and encodes a pack of thousands of skins once (encoding its 5.5 MB
 * took as long as serialising it). Members are handed from one write to the next of the same
 * save only: a member changed in place later (packaging sets art paths so) must be written whole.
 * `within` is the text around the record when it is a member of a larger file (the session
 * file's last), so the file's bytes are put together once.
 */
export function projectFileBytes(
  project: Project | null,
  earlier: ProjectMembers | null = null,
  within: { before: string; after: string } = { before: "", after: "" },
): { bytes: Uint8Array; members: ProjectMembers } {
  if (project === null) return { bytes: encoder.encode(`${within.before}null${within.after}`), members: [] };
  const members: MemberBytes[] = Object.keys(project).map((key, index) => {
    const value = (project as unknown as Record<string, unknown>)[key];
    const kept = earlier?.[index];
    if (kept !== undefined && kept.key === key && kept.value === value) return kept;
    const text = JSON.stringify(value) as string | undefined;
    // As JSON.stringify leaves them: a member without a value is left out.
    return { key, value, bytes: text === undefined ? undefined : encoder.encode(`${JSON.stringify(key)}:${text}`) };
  });
  const parts: Uint8Array[] = [encoder.encode(within.before), OPEN_BRACE];
  let first = true;
  for (const { bytes } of members) {
    if (bytes === undefined) continue;
    if (!first) parts.push(COMMA);
    parts.push(bytes);
    first = false;
  }
  parts.push(CLOSE_BRACE, encoder.encode(within.after));
  return { bytes: joinedBytes(parts), members };
}

/** For records that may hold a file among other values; a project needs none (see above). */
export function fileFormReplacer(_key: string, value: unknown): unknown {
  if (typeof Blob !== "undefined" && value instanceof Blob) return {};
  return value;
}
