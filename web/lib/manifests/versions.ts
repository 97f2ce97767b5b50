// Versions as the game reads them (lists of whole numbers), and the check that refuses, before
// anything is written, a version that cannot become one.
import type { AddonPack, Manifest, PackContent, Project, SkinPack, WorldPack } from "@/lib/project/model";
import { PackType } from "@/lib/project/packTypes";
import { failed, succeeded, type StepResult } from "@/lib/stepResult";

export const VERSION_INVALID = "pack.errors.packVersionInvalid";

export const PACK_TYPE_KEYS = {
  skinPack: "bw.skinPack",
  world: "bw.worldPack",
  resourcePack: "bw.rp",
  behaviorPack: "bw.bp",
  texturePack: "bw.texturePack",
} as const;

/**
 * Keeps digits, "." and ",", reads "," as ".", and parses each part; a list is read as its
 * comma-joined text, so 1.20.0 and [1, 20, 0] agree. An empty part gives NaN.
 */
export function normalizeVersion(value: unknown): number[] {
  const text = (Array.isArray(value) ? value.join(",") : String(value)).replace(/[^0-9.,]/g, "").replace(/,/g, ".");
  return text.split(".").map((part) => Number.parseInt(part, 10));
}

/** The version as a list of whole numbers, or undefined when it has none or a part that is not one. */
export function validVersion(value: unknown): number[] | undefined {
  if (value === undefined || value === null) return undefined;
  const parts = normalizeVersion(value);
  return parts.every((part) => Number.isSafeInteger(part)) ? parts : undefined;
}

type VersionRule = {
  manifest: Manifest | undefined;
  type: string;
  minEngine: "required" | "whenPresent" | "no";
  baseGame: boolean;
};

function manifestVersionsValid({ manifest, minEngine, baseGame }: VersionRule): boolean {
  if (!manifest) return true;
  const header = manifest.header ?? {};
  if (!validVersion(header.version)) return false;
  if (!(manifest.modules ?? []).every((module) => validVersion(module.version))) return false;
  const hasMinEngine = "min_engine_version" in header && header.min_engine_version !== undefined;
  if (minEngine === "required" && !validVersion(header.min_engine_version)) return false;
  if (minEngine === "whenPresent" && hasMinEngine && !validVersion(header.min_engine_version)) return false;
  if (baseGame && header.base_game_version !== undefined && !validVersion(header.base_game_version)) return false;
  return true;
}

const worldRules = (pack: WorldPack | null): VersionRule[] =>
  pack
    ? [
        { manifest: pack.world?.manifest, type: PACK_TYPE_KEYS.world, minEngine: "no", baseGame: true },
        {
          manifest: pack.resourcePack?.manifest,
          type: PACK_TYPE_KEYS.resourcePack,
          minEngine: "required",
          baseGame: false,
        },
        {
          manifest: pack.behaviorPack?.manifest,
          type: PACK_TYPE_KEYS.behaviorPack,
          minEngine: "required",
          baseGame: false,
        },
      ]
    : [];

const skinPackRules = (pack: SkinPack | null): VersionRule[] =>
  pack ? [{ manifest: pack.manifest, type: PACK_TYPE_KEYS.skinPack, minEngine: "no", baseGame: false }] : [];

const skinRules = (project: Project): VersionRule[] => skinPackRules(project.skinPack);

const textureRules = (pack: PackContent | null): VersionRule[] =>
  pack
    ? [{ manifest: pack.manifest, type: PACK_TYPE_KEYS.texturePack, minEngine: "whenPresent", baseGame: false }]
    : [];

const addonRules = (addon: AddonPack | null): VersionRule[] =>
  addon
    ? [
        {
          manifest: addon.behaviorPack?.manifest,
          type: PACK_TYPE_KEYS.behaviorPack,
          minEngine: "required",
          baseGame: false,
        },
        {
          manifest: addon.resourcePack?.manifest,
          type: PACK_TYPE_KEYS.resourcePack,
          minEngine: "required",
          baseGame: false,
        },
      ]
    : [];

function firstBroken(rules: VersionRule[]): StepResult {
  const broken = rules.find((rule) => !manifestVersionsValid(rule));
  return broken ? failed(VERSION_INVALID, broken.type) : succeeded;
}

/** The version rule of one pack, for the form check of its kind. */
export const skinPackVersions = (pack: SkinPack | null) => firstBroken(skinPackRules(pack));
export const worldPackVersions = (pack: WorldPack | null) => firstBroken(worldRules(pack));
export const texturePackVersions = (pack: PackContent | null) => firstBroken(textureRules(pack));
export const addonPackVersions = (pack: AddonPack | null) => firstBroken(addonRules(pack));

/** The packs whose manifests each pack type writes, in the order the form checks take them. */
function rulesFor(project: Project): VersionRule[] {
  const world = worldRules(project.worldPack),
    dynamic = worldRules(project.dynamicWorldPack);
  switch (project.packType) {
    case PackType.SKIN:
      return skinRules(project);
    case PackType.WORLD:
      return world;
    case PackType.DYNAMIC_WORLD:
      return dynamic;
    // The forms of these check the world only, but their skin pack's manifest is written too.
    case PackType.WORLD_SKIN:
      return [...world, ...skinRules(project)];
    case PackType.DYNAMIC_WORLD_SKIN:
      return [...dynamic, ...skinRules(project)];
    case PackType.TEXTURE_PACK:
      return textureRules(project.texturePack);
    case PackType.TEXTURE_SKIN:
      return [...skinRules(project), ...textureRules(project.texturePack)];
    case PackType.WORLD_TEXTURE:
      return [...world, ...textureRules(project.texturePack)];
    case PackType.DYNAMIC_WORLD_TEXTURE:
      return [...dynamic, ...textureRules(project.texturePack)];
    case PackType.MASHUP:
      return [...skinRules(project), ...(project.worldPack ? world : dynamic), ...textureRules(project.texturePack)];
    case PackType.ADD_ON:
      return addonRules(project.addonPack);
    default:
      return [];
  }
}

/**
 * Header and module versions, the minimum engine version of behavior, resource and texture packs
 * and a world's base game version: each must read as whole numbers, or the manifest would carry
 * null or an empty list.
 */
export function checkPackVersions(project: Project): StepResult {
  return firstBroken(rulesFor(project));
}
