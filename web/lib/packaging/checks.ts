// The checks a project passes before a packaging run touches any file: its artwork for the pack
// type, then the forms of each pack the type holds. Each answers the first rule that fails.
import { ART_COUNTS } from "@/lib/art/artKinds";
import { findSkinNameCollision } from "@/lib/manifests/skinList";
import { packText } from "@/lib/manifests/texts";
import {
  checkPackVersions,
  PACK_TYPE_KEYS,
  skinPackVersions,
  texturePackVersions,
  worldPackVersions,
  addonPackVersions,
} from "@/lib/manifests/versions";
import type { AddonPack, ArtRecord, PackContent, Project, SkinPack, WorldPack } from "@/lib/project/model";
import { ImportType, PackType } from "@/lib/project/packTypes";
import { getDefaultTextLanguage } from "@/lib/project/naming";
import { compositionOf, type FormCheck } from "./composition";
import { failed, succeeded, type StepResult } from "@/lib/stepResult";

export const CHECK_MESSAGES = {
  packTypeNone: "Pack type is NONE",
  keyArt: "pack.errors.keyArtFileNotFound",
  partnerArt: "pack.errors.partnerArtFileNotFound",
  marketingArts: "pack.errors.marketingArtsNotEnough",
  storeArts: "pack.errors.storeArtsNotEnough",
  panorama: "pack.errors.panoramaNotFound",
  packIcon: "pack.errors.packIconNotFound",
  skinPackUndefined: "pack.errors.skinPackUndefined",
  moreSkins: "pack.errors.skinPackNeedsMoreSkins",
  skinPackName: "pack.errors.skinPackNeedsName",
  skinPackVersion: "pack.errors.skinPackNeedsVersion",
  tooManySkins: "pack.errors.skinPackTooManySkins",
  skinName: "pack.errors.skinPackSkinNeedsName",
  freeSkins: "pack.errors.exceededMaxFreeSkins",
  /** Its "{{type}}" is the name of the second skin of the pair. */
  skinNameCollision: "pack.errors.skinNameCollision",
  mapPackUndefined: "pack.errors.mapPackUndefined",
  textFile: "pack.errors.needsATextFile",
  mapName: "pack.errors.mapPackNeedsName",
  mapDescription: "pack.errors.mapPackNeedsDescription",
  mapFile: "pack.errors.mapPackNeedsFile",
  resourcePackUndefined: "pack.errors.resourcePackUndefined",
  resourcePackName: "pack.errors.resourcePackNeedsName",
  resourcePackVersion: "pack.errors.resourcePackNeedsVersion",
  resourcePackModules: "pack.errors.resourcePackNeedsModules",
  moduleType: "pack.errors.resourcePackModuleNeedsType",
  addonPackUndefined: "pack.errors.addonPackUndefined",
  worldIcon: "pack.errors.worldIconNotFound",
  levelName: "pack.errors.worldNeedsLevelName",
  resourcePackIcon: "pack.errors.resourcePackIconNotFound",
  behaviorPackIcon: "pack.errors.behaviorPackIconNotFound",
  textureIcon: "pack.errors.textureIconNotFound",
  unknownPackType: "[checkFiles] [handlePackaging] → Unknown Pack Type",
} as const;

const SKIN_LIMITS = { minimum: 6, maximum: 70, free: 2 } as const;

type Art = ArtRecord | null | undefined;

export function checkArtFiles(
  packType: string,
  keyArt: Art,
  partnerArt: Art,
  marketingArts: readonly ArtRecord[] | null | undefined,
  storeArts: readonly ArtRecord[] | null | undefined,
  panorama: Art,
  packIcon: Art,
): StepResult {
  if (packType === PackType.NONE) return failed(CHECK_MESSAGES.packTypeNone);
  if (keyArt == null) return failed(CHECK_MESSAGES.keyArt);
  if (partnerArt == null) return failed(CHECK_MESSAGES.partnerArt);
  if (packType === PackType.SKIN) return succeeded;
  if ((marketingArts?.length ?? 0) < ART_COUNTS.minMarketingArts) return failed(CHECK_MESSAGES.marketingArts);
  if ((storeArts?.length ?? 0) < ART_COUNTS.minStoreArts) return failed(CHECK_MESSAGES.storeArts);
  if (packType !== PackType.TEXTURE_PACK && panorama == null) return failed(CHECK_MESSAGES.panorama);
  if (packType !== PackType.WORLD_SKIN && packType !== PackType.WORLD && packIcon == null)
    return failed(CHECK_MESSAGES.packIcon);
  return succeeded;
}

const isEmpty = (text: string | null | undefined) => text == null || text === "";

export function checkSkinFilesAndForms(skinPack: SkinPack | null | undefined, packType: string): StepResult {
  if (!skinPack) return failed(CHECK_MESSAGES.skinPackUndefined);
  const skins = skinPack.skinList ?? [];
  if (skins.length < SKIN_LIMITS.minimum && packType === PackType.SKIN) return failed(CHECK_MESSAGES.moreSkins);
  if ((skinPack.texts?.length ?? 0) === 0 || isEmpty(getDefaultTextLanguage(skinPack).packName))
    return failed(CHECK_MESSAGES.skinPackName);
  const version = skinPack.manifest?.header?.version;
  if (!Array.isArray(version) ? version == null || version === "" : version.length === 0)
    return failed(CHECK_MESSAGES.skinPackVersion);
  if (skins.length > SKIN_LIMITS.maximum) return failed(CHECK_MESSAGES.tooManySkins);
  if (skins.some((skin) => isEmpty(skin.name))) return failed(CHECK_MESSAGES.skinName);
  if (skins.filter((skin) => skin.price === "free").length > SKIN_LIMITS.free) return failed(CHECK_MESSAGES.freeSkins);
  const versions = skinPackVersions(skinPack);
  if (!versions.success) return versions;
  const collision = findSkinNameCollision(skins);
  if (collision) return failed(CHECK_MESSAGES.skinNameCollision, collision.name);
  return succeeded;
}

export interface WorldCheckFacts {
  /**
   * Whether "Content/world_template/level.dat" is in the package tree (an import put it there).
   * Left out, an imported world is taken to have it and a new one not.
   */
  levelDatInTree?: boolean;
}

// The name and description are read from the record the pack's form shows: a pack named only in
// its manifest is named.
function packTextRules(pack: PackContent, type: string): StepResult {
  if (pack.texts == null) return failed(CHECK_MESSAGES.textFile, type);
  const text = packText(pack);
  if (isEmpty(text.packName)) return failed(CHECK_MESSAGES.mapName, type);
  if (isEmpty(text.packDescription)) return failed(CHECK_MESSAGES.mapDescription, type);
  if (pack.file == null && pack.importType === ImportType.FILE) return failed(CHECK_MESSAGES.mapFile, type);
  return succeeded;
}

function worldHasItsFiles(world: PackContent, facts: WorldCheckFacts): boolean {
  if (world.file != null) return true;
  return facts.levelDatInTree ?? world.importType !== ImportType.UNKNOWN;
}

/** A world or a dynamic world with its optional resource and behavior packs. */
export function checkMapFilesAndForms(pack: WorldPack | null | undefined, facts: WorldCheckFacts = {}): StepResult {
  if (!pack || !pack.world) return failed(CHECK_MESSAGES.mapPackUndefined);
  const world = packTextRules(pack.world, PACK_TYPE_KEYS.world);
  if (!world.success) return world;
  // Without an archive or an imported world in the tree the package would hold no world at all.
  if (!worldHasItsFiles(pack.world, facts)) return failed(CHECK_MESSAGES.mapFile, PACK_TYPE_KEYS.world);
  if (pack.resourcePack) {
    const resource = packTextRules(pack.resourcePack, PACK_TYPE_KEYS.resourcePack);
    if (!resource.success) return resource;
  }
  if (pack.behaviorPack) {
    const behavior = packTextRules(pack.behaviorPack, PACK_TYPE_KEYS.behaviorPack);
    if (!behavior.success) return behavior;
  }
  return worldPackVersions(pack);
}

export function checkTextureFilesAndForms(texturePack: PackContent | null | undefined): StepResult {
  if (!texturePack) return failed(CHECK_MESSAGES.resourcePackUndefined);
  if (isEmpty(packText(texturePack).packName)) return failed(CHECK_MESSAGES.resourcePackName);
  const version = texturePack.manifest?.header?.version;
  if (!Array.isArray(version) ? version == null || version === "" : version.length === 0)
    return failed(CHECK_MESSAGES.resourcePackVersion);
  const modules = texturePack.manifest?.modules ?? [];
  if (modules.length === 0) return failed(CHECK_MESSAGES.resourcePackModules);
  if (modules.some((module) => isEmpty(module.type))) return failed(CHECK_MESSAGES.moduleType);
  return texturePackVersions(texturePack);
}

function addonPartRules(pack: PackContent | undefined, type: string): StepResult {
  if (!pack || pack.texts == null) return succeeded;
  const text = packText(pack);
  if (isEmpty(text.packName)) return failed(CHECK_MESSAGES.mapName, type);
  if (isEmpty(text.packDescription)) return failed(CHECK_MESSAGES.mapDescription, type);
  if (pack.file == null && pack.importType === ImportType.FILE) return failed(CHECK_MESSAGES.mapFile, type);
  return succeeded;
}

export function checkAddonPack(addonPack: AddonPack | null | undefined): StepResult {
  if (!addonPack) return failed(CHECK_MESSAGES.addonPackUndefined);
  const resource = addonPartRules(addonPack.resourcePack, PACK_TYPE_KEYS.resourcePack);
  if (!resource.success) return resource;
  const behavior = addonPartRules(addonPack.behaviorPack, PACK_TYPE_KEYS.behaviorPack);
  if (!behavior.success) return behavior;
  return addonPackVersions(addonPack);
}

/** The failure of the first check that fails, else success. */
const firstFailure = (checks: readonly (() => StepResult)[]): StepResult => {
  for (const check of checks) {
    const result = check();
    if (!result.success) return result;
  }
  return succeeded;
};

const hasImage = (art: ArtRecord | null | undefined) => art?.file instanceof Blob;

/**
 * What the writers of a normal run need beyond the forms: every icon they write and the world's
 * level name. Found here, before anything is touched, each under its own message.
 */
export function checkPackIcons(project: Project): StepResult {
  const writers = new Set((compositionOf(project.packType)?.writers(project) ?? []).map((step) => step.writer));
  const arts = project.arts;
  const packIcons = (
    holder: { behaviorPack?: PackContent | null; resourcePack?: PackContent | null } | null | undefined,
  ): StepResult => {
    if (holder?.resourcePack && !hasImage(arts.resourcePackIcon)) return failed(CHECK_MESSAGES.resourcePackIcon);
    if (holder?.behaviorPack && !hasImage(arts.behaviorPackIcon)) return failed(CHECK_MESSAGES.behaviorPackIcon);
    return succeeded;
  };
  for (const field of ["worldPack", "dynamicWorldPack"] as const) {
    const world = project[field];
    if (!writers.has(field === "worldPack" ? "world" : "dynamicWorld") || !world) continue;
    if (!hasImage(arts.worldIcon)) return failed(CHECK_MESSAGES.worldIcon);
    if ((world.world?.texts?.[0]?.packName ?? "").trim() === "") return failed(CHECK_MESSAGES.levelName);
    const packs = packIcons(world);
    if (!packs.success) return packs;
  }
  if (writers.has("addon")) {
    const packs = packIcons(project.addonPack);
    if (!packs.success) return packs;
  }
  if (writers.has("texture") && project.texturePack && !hasImage(arts.textureIcon))
    return failed(CHECK_MESSAGES.textureIcon);
  return succeeded;
}

/**
 * The form checks of the project's pack type, in the order a run takes them, then the icons and
 * names its writers need.
 */
export function checkPackForms(project: Project, facts: WorldCheckFacts = {}): StepResult {
  const composition = compositionOf(project.packType);
  if (!composition) return failed(CHECK_MESSAGES.unknownPackType);
  const checks: Record<FormCheck, () => StepResult> = {
    skin: () => checkSkinFilesAndForms(project.skinPack, project.packType),
    world: () => checkMapFilesAndForms(project.worldPack, facts),
    dynamicWorld: () => checkMapFilesAndForms(project.dynamicWorldPack, facts),
    worldOrDynamic: () => checkMapFilesAndForms(project.worldPack ?? project.dynamicWorldPack, facts),
    texture: () => checkTextureFilesAndForms(project.texturePack),
    addon: () => checkAddonPack(project.addonPack),
    versions: () => checkPackVersions(project),
  };
  return firstFailure([...composition.checks.map((name) => checks[name]), () => checkPackIcons(project)]);
}
