// Rules of the pack forms: when a pack counts as loaded, how versions are shown and read back,
// the replacement of outdated base and engine versions, and when an icon slot takes uploads.
import { DEFAULT_WORLD_PACK, type PackContent, type Project, type Version, type WorldPack } from "@/lib/project/model";
import { ImportType } from "@/lib/project/packTypes";

export type FormKind = "WORLD" | "DYNAMIC_WORLD" | "ADDON";
export type IconSlot = "worldIcon" | "behaviorPackIcon" | "resourcePackIcon" | "textureIcon";

/** A pack the creator brought in: a folder, or a file that is still there. */
export function isPackLoaded(pack: PackContent | null | undefined): boolean {
  if (!pack) return false;
  return pack.importType === ImportType.FOLDER || (pack.importType !== ImportType.UNKNOWN && pack.file != null);
}

/** The texture pack's own, looser rule: anything imported counts. */
export function isTexturePackLoaded(pack: PackContent | null | undefined): boolean {
  return Boolean(pack) && pack!.importType !== ImportType.UNKNOWN;
}

/** A stored version in dotted form; anything but digits and dots is dropped, so a hole shows empty. */
export function dottedVersion(version: unknown): string {
  if (Array.isArray(version))
    return version.map((part) => (typeof part === "number" && Number.isFinite(part) ? String(part) : "")).join(".");
  if (typeof version === "string") return version.replace(/[^0-9.,]/g, "").replace(/,/g, ".");
  return "";
}

/** The typed text as a version, or null unless every part is a whole number. */
export function parseVersion(text: string): Version | null {
  const parts = text.split(".");
  if (!parts.every((part) => /^\d+$/.test(part))) return null;
  const numbers = parts.map((part) => Number.parseInt(part, 10));
  return numbers.every(Number.isSafeInteger) ? numbers : null;
}

/** The message a version combo box shows under itself, or null when it raises no warning. */
export function versionMessage(text: string, choices: readonly string[]): string | null {
  const parts = text.split(".");
  if (parts.length !== 3 || parseVersion(text) === null) return "pack.errors.invalidVersion";
  return choices.includes(text) ? null : "pack.errors.doesntExistVersionInList";
}

/** The newest known version from the settings' choices, newest first; none with an empty list. */
export function newestVersion(choices: readonly { value: string }[]): Version | null {
  const first = choices[0];
  return first ? parseVersion(first.value) : null;
}

const isOutdated = (version: unknown): boolean =>
  Array.isArray(version) && version[0] === 1 && typeof version[1] === "number" && version[1] < 17 && version[2] === 0;

function withNewerHeader(
  pack: PackContent | undefined,
  field: "base_game_version" | "min_engine_version",
  newest: Version,
): PackContent | undefined {
  if (!pack?.manifest?.header || !isOutdated(pack.manifest.header[field])) return pack;
  return { ...pack, manifest: { ...pack.manifest, header: { ...pack.manifest.header, [field]: [...newest] } } };
}

/**
 * The base and engine versions older than 1.17 that games refuse in new templates, replaced by the
 * newest known one; a pack without a world gets an empty world that targets it. The answer is
 * merged over the pack named by `field` (by default the world pack, else the dynamic world pack).
 */
export function applyDefaultValues(
  project: Project,
  newest: Version | null,
  field?: "worldPack" | "dynamicWorldPack",
): Partial<WorldPack> {
  if (!newest || newest.length === 0) return {};
  const source = field ? project[field] : (project.worldPack ?? project.dynamicWorldPack);
  if (!source) return {};
  if (source.world) {
    const answer: Partial<WorldPack> = {
      ...source,
      world: withNewerHeader(source.world, "base_game_version", newest)!,
    };
    if (source.resourcePack) answer.resourcePack = withNewerHeader(source.resourcePack, "min_engine_version", newest);
    if (source.behaviorPack) answer.behaviorPack = withNewerHeader(source.behaviorPack, "min_engine_version", newest);
    return answer;
  }
  const world = DEFAULT_WORLD_PACK().world;
  const header = { ...world.manifest.header, base_game_version: [...newest] };
  return { world: { ...world, manifest: { ...world.manifest, header } } };
}

/** Whether the answer of `applyDefaultValues` changes anything in `pack`. */
export function changesPack(pack: WorldPack, answer: Partial<WorldPack>): boolean {
  return (Object.keys(answer) as (keyof WorldPack)[]).some((key) => answer[key] !== pack[key]);
}

/** Whether an icon slot takes uploads in this project. */
export function isIconSlotEnabled(slot: IconSlot, project: Project, kind: FormKind | null): boolean {
  if (kind === "ADDON" || slot === "textureIcon") return true;
  const holder =
    kind === "DYNAMIC_WORLD"
      ? project.dynamicWorldPack
      : kind === "WORLD"
        ? project.worldPack
        : (project.worldPack ?? project.dynamicWorldPack);
  if (slot === "worldIcon") return holder?.world?.manifest?.header?.uuid !== "";
  if (slot === "behaviorPackIcon") return holder?.behaviorPack?.manifest?.header?.min_engine_version !== undefined;
  const worldType = project.packType === "world" || project.packType === "dynamic_world";
  return !worldType || holder?.resourcePack?.manifest?.header?.min_engine_version !== undefined;
}
