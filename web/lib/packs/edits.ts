// The changes the pack pages make to the project's records: versions written into a pack's
// manifest header, and the texture pack's texts. Each answers a new project; a pack that is
// not there is never made up.
import { packText } from "@/lib/manifests/texts";
import type { PackContent, Project, Version } from "@/lib/project/model";
import type { FormKind } from "./forms";

export type PackField = "worldPack" | "dynamicWorldPack" | "addonPack";
export type PackPart = "world" | "behaviorPack" | "resourcePack";
export type PackPlace = { field: PackField; part: PackPart } | { field: "texturePack" };
export type HeaderVersionKey = "version" | "base_game_version" | "min_engine_version";

export const FIELD_OF_KIND: Record<FormKind, PackField> = {
  WORLD: "worldPack",
  DYNAMIC_WORLD: "dynamicWorldPack",
  ADDON: "addonPack",
};

export function packAt(project: Project | null | undefined, place: PackPlace): PackContent | undefined {
  if (!project) return undefined;
  if (place.field === "texturePack") return project.texturePack ?? undefined;
  const holder = project[place.field] as Partial<Record<PackPart, PackContent>> | null;
  return holder?.[place.part] ?? undefined;
}

function replacePackAt(project: Project, place: PackPlace, pack: PackContent): Project {
  if (place.field === "texturePack") return { ...project, texturePack: pack };
  return { ...project, [place.field]: { ...project[place.field], [place.part]: pack } };
}

/**
 * The project with a copy of `version` as the pack's header field. With `onlyWhenPresent` a
 * header without that field is left alone.
 */
export function withHeaderVersion(
  project: Project,
  place: PackPlace,
  key: HeaderVersionKey,
  version: Version,
  onlyWhenPresent: boolean,
): Project {
  const pack = packAt(project, place);
  if (!pack?.manifest?.header) return project;
  if (onlyWhenPresent && !Object.hasOwn(pack.manifest.header, key)) return project;
  const header = { ...pack.manifest.header, [key]: [...version] };
  return replacePackAt(project, place, { ...pack, manifest: { ...pack.manifest, header } });
}

/**
 * The texture pack with its name or description set in every text record, in every language. A
 * pack without language files gets the record of the default language its form shows.
 */
export function withTexturePackText(project: Project, field: "packName" | "packDescription", value: string): Project {
  const pack = project.texturePack;
  if (!pack || !Array.isArray(pack.texts)) return project;
  if (pack.texts.length === 0) {
    const texts = [{ ...packText(pack), [field]: value }];
    return { ...project, texturePack: { ...pack, texts, defaultLangIndex: 0 } };
  }
  const texts = pack.texts.map((text) => ({ ...text, [field]: value }));
  return { ...project, texturePack: { ...pack, texts } };
}
