// Decides what the open project becomes when an import is taken into it: the pack type and packs
// by a fixed table, the imported artwork, and usable English names for what was imported. Pure:
// the caller stores the answer and removes the art files it names.
import { HEADER_DESCRIPTION_KEY, HEADER_NAME_KEY, headerText } from "@/lib/manifests/texts";
import type { ArtRecord, Arts, PackContent, Project, SkinPack, TextRecord, WorldPack } from "@/lib/project/model";
import { DEFAULT_ADDON_PACK } from "@/lib/project/model";
import { CreationType, PackType } from "@/lib/project/packTypes";
import type { ImportMode, ImportPackAnalysis } from "./analysisRecords";
import { getPackTypeFromAnalysis } from "./importAnalysis";
import { getDefaultLangIndex } from "./langFiles";

export type MergeLog = (message: string, ...values: unknown[]) => void;

export interface MergeOptions {
  mode: ImportMode;
  /** The dialog's Art switch: without it the open project's artwork stays as it is. */
  takeArtwork: boolean;
  log?: MergeLog;
}

/** An art of the open project that the import replaces; its file goes before the import's lands. */
export interface ReplacedArt {
  kind: keyof Arts;
  art: ArtRecord;
}

export type MergeAnswer =
  | { ok: true; project: Project; replacedArts: ReplacedArt[] }
  | { ok: false; key: string; values: Record<string, string> };

type PackField = "worldPack" | "dynamicWorldPack" | "texturePack" | "skinPack" | "addonPack";

const analysisOf = (project: Project) => project.packAnalysis as ImportPackAnalysis | null;

/**
 * The pack type that the packs a project holds stand for, or none when no type holds them
 * together (a world beside a dynamic world, an add-on beside anything).
 */
export function packTypeOfPacks(project: Pick<Project, PackField>): PackType {
  const world = project.worldPack != null;
  const dynamic = project.dynamicWorldPack != null;
  const texture = project.texturePack != null;
  const skin = project.skinPack != null;
  if (project.addonPack != null) return world || dynamic || texture || skin ? PackType.NONE : PackType.ADD_ON;
  if (world && dynamic) return PackType.NONE;
  const anyWorld = world || dynamic;
  if (anyWorld && texture && skin) return PackType.MASHUP;
  if (anyWorld && texture) return world ? PackType.WORLD_TEXTURE : PackType.DYNAMIC_WORLD_TEXTURE;
  if (anyWorld && skin) return world ? PackType.WORLD_SKIN : PackType.DYNAMIC_WORLD_SKIN;
  if (texture && skin) return PackType.TEXTURE_SKIN;
  if (world) return PackType.WORLD;
  if (dynamic) return PackType.DYNAMIC_WORLD;
  if (texture) return PackType.TEXTURE_PACK;
  if (skin) return PackType.SKIN;
  return PackType.NONE;
}

interface TableRow {
  /** The resulting type per open type; an open type not named here is a pair the table leaves open. */
  results: Partial<Record<PackType, PackType>>;
  takes: PackField[];
}

const to = (result: PackType, ...open: PackType[]) =>
  Object.fromEntries(open.map((type) => [type, result])) as Partial<Record<PackType, PackType>>;

const T = PackType;
const MERGE_TABLE: Partial<Record<PackType, TableRow>> = {
  [T.MASHUP]: {
    results: to(T.MASHUP, ...Object.values(T)),
    takes: ["worldPack", "dynamicWorldPack", "texturePack", "skinPack"],
  },
  [T.TEXTURE_SKIN]: {
    results: {
      ...to(T.TEXTURE_SKIN, T.TEXTURE_PACK, T.SKIN, T.TEXTURE_SKIN),
      ...to(T.MASHUP, T.MASHUP, T.WORLD, T.WORLD_SKIN, T.DYNAMIC_WORLD, T.DYNAMIC_WORLD_SKIN),
    },
    takes: ["texturePack", "skinPack"],
  },
  [T.WORLD_SKIN]: {
    results: {
      ...to(T.WORLD_SKIN, T.WORLD, T.SKIN, T.WORLD_SKIN),
      ...to(T.MASHUP, T.TEXTURE_PACK, T.TEXTURE_SKIN, T.MASHUP),
    },
    takes: ["worldPack", "skinPack"],
  },
  [T.DYNAMIC_WORLD_SKIN]: {
    results: {
      ...to(T.DYNAMIC_WORLD_SKIN, T.DYNAMIC_WORLD, T.SKIN, T.DYNAMIC_WORLD_SKIN),
      ...to(T.MASHUP, T.TEXTURE_PACK, T.TEXTURE_SKIN, T.MASHUP),
    },
    takes: ["dynamicWorldPack", "skinPack"],
  },
  [T.WORLD]: {
    results: {
      ...to(T.MASHUP, T.MASHUP, T.TEXTURE_SKIN),
      [T.WORLD]: T.WORLD,
      ...to(T.WORLD_SKIN, T.SKIN, T.WORLD_SKIN),
      [T.TEXTURE_PACK]: T.WORLD_TEXTURE,
    },
    takes: ["worldPack"],
  },
  [T.DYNAMIC_WORLD]: {
    results: {
      ...to(T.MASHUP, T.MASHUP, T.TEXTURE_SKIN),
      [T.DYNAMIC_WORLD]: T.DYNAMIC_WORLD,
      ...to(T.DYNAMIC_WORLD_SKIN, T.SKIN, T.DYNAMIC_WORLD_SKIN),
      [T.TEXTURE_PACK]: T.DYNAMIC_WORLD_TEXTURE,
    },
    takes: ["dynamicWorldPack"],
  },
  [T.SKIN]: {
    results: {
      [T.MASHUP]: T.MASHUP,
      [T.SKIN]: T.SKIN,
      ...to(T.WORLD_SKIN, T.WORLD, T.WORLD_SKIN),
      ...to(T.DYNAMIC_WORLD_SKIN, T.DYNAMIC_WORLD, T.DYNAMIC_WORLD_SKIN),
      ...to(T.TEXTURE_SKIN, T.TEXTURE_PACK, T.TEXTURE_SKIN),
    },
    takes: ["skinPack"],
  },
  // A world or dynamic world packaged with its texture pack: both are taken, and the type is
  // what the packs then stand for.
  [T.WORLD_TEXTURE]: { results: {}, takes: ["worldPack", "texturePack"] },
  [T.DYNAMIC_WORLD_TEXTURE]: { results: {}, takes: ["dynamicWorldPack", "texturePack"] },
  [T.TEXTURE_PACK]: {
    results: {
      ...to(T.WORLD_TEXTURE, T.WORLD, T.WORLD_TEXTURE),
      ...to(T.DYNAMIC_WORLD_TEXTURE, T.DYNAMIC_WORLD, T.DYNAMIC_WORLD_TEXTURE),
      ...to(T.TEXTURE_SKIN, T.SKIN, T.TEXTURE_SKIN),
      ...to(T.MASHUP, T.MASHUP, T.WORLD_SKIN, T.DYNAMIC_WORLD_SKIN),
    },
    takes: ["texturePack"],
  },
};

const refused = (importType: string, openType: string): MergeAnswer => ({
  ok: false,
  key: "pack.errors.import.incompatibleMerge",
  values: { imported: importType, open: openType },
});

/** Takes the named packs the import holds; packs the import lacks stay as the open project had them. */
function takePacks(target: Project, imported: Project, fields: readonly PackField[]): void {
  for (const field of fields) {
    if (imported[field] != null) (target as unknown as Record<PackField, unknown>)[field] = imported[field];
  }
}

/** A pair the table leaves open: the packs are taken, and the type is what they stand for, if anything. */
function takeAndDerive(
  target: Project,
  imported: Project,
  fields: readonly PackField[],
  importType: string,
  openType: string,
): MergeAnswer | null {
  takePacks(target, imported, fields);
  const derived = packTypeOfPacks(target);
  if (derived === PackType.NONE) return refused(importType, openType);
  target.packType = derived;
  return null;
}

// Behavior and resource packs inside a world live below its template folder. A path that is
// there already is kept as it is.
function intoWorldTemplate(path: string): string {
  if (path === "" || path.includes("world_template")) return path;
  return path.replace("Content/", "Content/world_template/");
}

function mergeTexture(s: Project, e: Project, mode: ImportMode, log: MergeLog): MergeAnswer | null {
  log("|MIGRATE_PROJECTS| TEXTURE PACK", e.texturePack);
  if (mode === "WORLD" || mode === "DYNAMIC_WORLD") {
    const imported = e.worldPack ?? e.dynamicWorldPack;
    const field: PackField | null = s.worldPack ? "worldPack" : s.dynamicWorldPack ? "dynamicWorldPack" : null;
    if (!imported?.resourcePack || !field) return refused(PackType.TEXTURE_PACK, s.packType);
    s[field] = { ...(s[field] as WorldPack), resourcePack: imported.resourcePack };
  } else if (mode === "TEXTURE" && s.texturePack && e.texturePack) {
    s.texturePack = e.texturePack;
  } else {
    const result = mode === "NORMAL" ? MERGE_TABLE[PackType.TEXTURE_PACK]!.results[s.packType] : undefined;
    if (result) {
      s.packType = result;
      takePacks(s, e, ["texturePack"]);
    } else {
      const failure = takeAndDerive(s, e, ["texturePack"], PackType.TEXTURE_PACK, s.packType);
      if (failure) return failure;
    }
  }
  log("|MIGRATE_PROJECTS| TEXTURE PACK 2", s.texturePack, s.addonPack, s.worldPack, s.dynamicWorldPack);
  return null;
}

function mergeAddon(s: Project, e: Project, analysis: ImportPackAnalysis, log: MergeLog): MergeAnswer | null {
  log("|MIGRATE_PROJECTS| New Project is an Addon Pack", e.addonPack, analysis);
  const imported = e.addonPack;
  const behavior = analysis.hasBehaviorPack ? imported?.behaviorPack : undefined;
  const resource = analysis.hasResourcePack ? imported?.resourcePack : undefined;
  if (s.packType === PackType.ADD_ON) {
    const addon = { ...(s.addonPack ?? DEFAULT_ADDON_PACK()) };
    if (behavior) addon.behaviorPack = behavior;
    if (resource) addon.resourcePack = resource;
    s.addonPack = addon;
    return null;
  }
  // A dynamic world holds its packs below the same template folder as a world does.
  const field: PackField | null = s.worldPack ? "worldPack" : s.dynamicWorldPack ? "dynamicWorldPack" : null;
  if (field) {
    const world = { ...(s[field] as WorldPack) };
    if (behavior) {
      world.behaviorPack = { ...behavior, filePath: intoWorldTemplate(behavior.filePath) };
      log("|MIGRATE_PROJECTS| Migrated Behavior Pack", world.behaviorPack);
    }
    if (resource) world.resourcePack = { ...resource, filePath: intoWorldTemplate(resource.filePath) };
    s[field] = world;
    s.addonPack = null;
    return null;
  }
  return takeAndDerive(s, e, ["addonPack"], PackType.ADD_ON, s.packType);
}

/**
 * What the import is taken as. A resource pack read on a world's page is a texture pack for the
 * open world, although the reading marks the analysis as a world's: no world came with it, so
 * it must join the open world rather than stand in for it.
 */
function importedType(analysis: ImportPackAnalysis, e: Project, mode: ImportMode): PackType {
  const type = getPackTypeFromAnalysis(analysis);
  const worldPage = mode === "WORLD" || mode === "DYNAMIC_WORLD";
  const worldCame = e.worldPack?.world != null || e.dynamicWorldPack?.world != null;
  return worldPage && analysis.isTexturePack && !worldCame ? PackType.TEXTURE_PACK : type;
}

function mergePacks(
  s: Project,
  e: Project,
  analysis: ImportPackAnalysis,
  mode: ImportMode,
  log: MergeLog,
): MergeAnswer | null {
  const importType = importedType(analysis, e, mode);
  if (importType === PackType.TEXTURE_PACK) return mergeTexture(s, e, mode, log);
  if (importType === PackType.ADD_ON) return mergeAddon(s, e, analysis, log);
  const row = MERGE_TABLE[importType];
  if (!row) return takeAndDerive(s, e, [], importType, s.packType);
  const result = row.results[s.packType];
  if (!result) return takeAndDerive(s, e, row.takes, importType, s.packType);
  if (importType === PackType.WORLD && s.packType === PackType.TEXTURE_PACK)
    log("|MIGRATE_PROJECTS| WORLD TEXTURE PACK 1");
  const openWorld = s.worldPack;
  s.packType = result;
  takePacks(s, e, row.takes);
  if (importType === PackType.WORLD && result === PackType.WORLD && openWorld && e.worldPack) {
    s.worldPack = {
      ...e.worldPack,
      world: e.worldPack.world ?? openWorld.world,
      behaviorPack: e.worldPack.behaviorPack ?? openWorld.behaviorPack,
      resourcePack: e.worldPack.resourcePack ?? openWorld.resourcePack,
    };
  }
  return null;
}

const ARTWORK: readonly (keyof Arts)[] = [
  "keyArt",
  "partnerArt",
  "panorama",
  "marketingArts",
  "storeArts",
  "packIcon",
  "thumbnail",
];
const ICONS: readonly (keyof Arts)[] = ["worldIcon", "resourcePackIcon", "behaviorPackIcon", "textureIcon"];

/**
 * The merged project's artwork: a copy of the open project's with every kind the import takes
 * put in. Artwork kinds are taken only with `takeArtwork`; icons whenever the import holds one.
 */
export function mergeArts(
  imported: Arts,
  open: Arts,
  mergedHoldsWorld: boolean,
  takeArtwork: boolean,
): { arts: Arts; replacedArts: ReplacedArt[] } {
  const arts: Arts = { ...open, marketingArts: [...open.marketingArts], storeArts: [...open.storeArts] };
  const replacedArts: ReplacedArt[] = [];
  const kinds = takeArtwork ? [...ARTWORK, ...ICONS] : ICONS;
  for (const kind of kinds) {
    if (kind === "marketingArts" || kind === "storeArts") {
      if (imported[kind].length > 0) arts[kind] = [...arts[kind], ...imported[kind]];
      continue;
    }
    const art = imported[kind] as ArtRecord | null | undefined;
    if (!art) continue;
    const old = open[kind] as ArtRecord | null | undefined;
    if (old) replacedArts.push({ kind, art: old });
    let taken: ArtRecord = art;
    if (kind === "resourcePackIcon" || kind === "behaviorPackIcon") {
      const path = art.path ?? "";
      taken = { ...art, path: mergedHoldsWorld ? intoWorldTemplate(path) : path };
    } else if (kind === "textureIcon") {
      taken = { ...art, path: art.path ?? "" };
    }
    (arts as unknown as Record<string, unknown>)[kind] = taken;
  }
  return { arts, replacedArts };
}

const isBlank = (text: string | undefined) => (text ?? "").trim() === "";

function fixTexts(
  texts: readonly TextRecord[] | undefined,
  name: string,
  description: string,
): { texts: TextRecord[]; defaultLangIndex: number } {
  if (!texts || texts.length === 0) {
    return {
      texts: [{ packTextLanguage: "en_US.lang", packName: name, packDescription: description, translations: [] }],
      defaultLangIndex: 0,
    };
  }
  const isEnglish = (text: TextRecord) => text.packTextLanguage.toLowerCase() === "en_us.lang";
  const english = texts.find(isEnglish);
  const ordered = english ? [english, ...texts.filter((text) => text !== english)] : [...texts];
  const fixed = ordered.map((text) => ({
    ...text,
    packName: isBlank(text.packName) ? name : text.packName,
    packDescription: isBlank(text.packDescription) ? description : text.packDescription,
  }));
  return { texts: fixed, defaultLangIndex: getDefaultLangIndex(fixed) };
}

/**
 * The pack with its texts filled and its manifest pointing at them. A name or description that
 * no language file gives comes from the manifest's own header, where most published packs keep
 * it; the defaults made from the pick's file name are the last resort.
 */
function fixPack(pack: PackContent, name: string, description: string): PackContent {
  const header = pack.manifest?.header;
  const texts = fixTexts(pack.texts, headerText(header?.name) || name, headerText(header?.description) || description);
  const manifest = pack.manifest
    ? {
        ...pack.manifest,
        header: { ...pack.manifest.header, name: HEADER_NAME_KEY, description: HEADER_DESCRIPTION_KEY },
      }
    : pack.manifest;
  return { ...pack, manifest, ...texts };
}

/** The project with every pack the analysis found given a name and description in English. */
export function fixProjectTexts(project: Project): Project {
  const analysis = analysisOf(project);
  if (!analysis) return project;
  const n = analysis.defaultPackName;
  const fixWorld = (pack: WorldPack | null, isWorld: boolean): WorldPack | null => {
    if (!pack) return pack;
    const fixed = { ...pack };
    if (isWorld && pack.world) fixed.world = fixPack(pack.world, n, `Default ${n} World Pack Description`);
    if (analysis.hasBehaviorPack && pack.behaviorPack)
      fixed.behaviorPack = fixPack(pack.behaviorPack, `${n} Behavior Pack`, `Default ${n} Behavior Pack Description`);
    if (analysis.hasResourcePack && pack.resourcePack)
      fixed.resourcePack = fixPack(pack.resourcePack, `${n} Resource Pack`, `Default ${n} Resource Pack Description`);
    return fixed;
  };
  const fixed: Project = {
    ...project,
    worldPack: fixWorld(project.worldPack, analysis.isWorldPack),
    dynamicWorldPack: fixWorld(project.dynamicWorldPack, analysis.isDynamicWorldPack),
  };
  const skin: SkinPack | null = project.skinPack;
  const paths = analysis.skinPackPaths;
  if (
    skin &&
    analysis.isSkinPack &&
    (paths.text_json === "" || paths.textFiles.length === 0) &&
    Array.isArray(skin.texts)
  ) {
    fixed.skinPack = { ...skin, ...fixTexts(skin.texts, n, `Default ${n} Skin Pack Description`) };
  }
  return fixed;
}

/**
 * What the open project becomes with the import `imported` taken into it. With no open project
 * (or one of type "none") the import becomes the project.
 */
export function migrateProjects(imported: Project, open: Project | null, options: MergeOptions): MergeAnswer {
  const log = options.log ?? (() => undefined);
  const analysis = analysisOf(imported);
  if (!open || open.packType === PackType.NONE) {
    const project: Project = {
      ...imported,
      packType: getPackTypeFromAnalysis(analysis),
      creationType: CreationType.IMPORT,
    };
    if (project.worldPack || project.dynamicWorldPack) project.addonPack = null;
    if (!options.takeArtwork) project.arts = { ...project.arts, ...artworkOf(open?.arts ?? null) };
    return { ok: true, project: fixProjectTexts(project), replacedArts: [] };
  }
  const s: Project = { ...open };
  log("|MIGRATE_PROJECTS| Assigned new paths", imported.paths, imported.arts, s.arts);
  log("|MIGRATE_PROJECTS| Migrating", imported.packType, "into", s.packType);
  let replacedArts: ReplacedArt[] = [];
  if (!analysis) {
    s.creationType = CreationType.IMPORT;
  } else {
    s.packAnalysis = imported.packAnalysis;
    s.initialAnalyzeResult = imported.initialAnalyzeResult;
    const failure = mergePacks(s, imported, analysis, options.mode, log);
    if (failure) return failure;
    s.creationType = CreationType.MIGRATION;
    const merged = mergeArts(
      imported.arts,
      open.arts,
      s.worldPack != null || s.dynamicWorldPack != null,
      options.takeArtwork,
    );
    s.arts = merged.arts;
    replacedArts = merged.replacedArts;
  }
  s.paths = imported.paths;
  return { ok: true, project: fixProjectTexts(s), replacedArts };
}

/** The artwork kinds of an arts record, or none: what a project keeps when the Art switch is off. */
function artworkOf(arts: Arts | null): Partial<Arts> {
  return {
    keyArt: arts?.keyArt ?? null,
    partnerArt: arts?.partnerArt ?? null,
    panorama: arts?.panorama ?? null,
    marketingArts: arts?.marketingArts ?? [],
    storeArts: arts?.storeArts ?? [],
    packIcon: arts?.packIcon ?? null,
    thumbnail: arts?.thumbnail ?? null,
  };
}
