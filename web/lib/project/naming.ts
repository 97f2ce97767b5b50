// Reading a project's pack type from its packs, its display name and the name's file form.
import { headerText } from "@/lib/manifests/headerText";
import type { Manifest, PackContent, Project, SkinPack, TextRecord, WorldPack } from "./model";
import { PackType } from "./packTypes";

type Present = object | null | undefined;

/** The pack type the packs present make up; the rows are tried from the top. */
export function getProjectPropsByPacks(
  skin: Present,
  world: Present,
  texture: Present,
  dynamicWorld: Present,
): { packType: PackType } {
  const s = skin != null,
    w = world != null,
    t = texture != null,
    d = dynamicWorld != null;
  let packType: PackType = PackType.NONE;
  if (!s && !w && !d && !t) packType = PackType.NONE;
  else if (s && w && t) packType = PackType.MASHUP;
  else if (s && !w && d && t) packType = PackType.MASHUP;
  else if (s && !w && !d && t) packType = PackType.TEXTURE_SKIN;
  else if (!s && w && !d && t) packType = PackType.WORLD_TEXTURE;
  else if (!s && !w && d && t) packType = PackType.DYNAMIC_WORLD_TEXTURE;
  else if (s && !w && d && !t) packType = PackType.DYNAMIC_WORLD_SKIN;
  else if (s && w && !d && !t) packType = PackType.WORLD_SKIN;
  else if (s && !w && !d && !t) packType = PackType.SKIN;
  else if (!s && w && !d && !t) packType = PackType.WORLD;
  else if (!s && !w && !d && t) packType = PackType.TEXTURE_PACK;
  else if (!s && !w && d && !t) packType = PackType.DYNAMIC_WORLD;
  return { packType };
}

interface HasTexts {
  texts?: TextRecord[];
}

/**
 * The position of the pack's default text record: the one its forms show and write, its checks
 * read and its name is taken from. The "en_US.lang" record in any case, else the first; -1 without
 * texts. An import sets `defaultLangIndex` by the same rule, but the list is what counts.
 */
export function defaultTextIndex(pack: HasTexts | null | undefined): number {
  const texts = pack?.texts ?? [];
  const english = texts.findIndex((text) => (text.packTextLanguage ?? "").toLowerCase() === "en_us.lang");
  return english !== -1 ? english : texts.length > 0 ? 0 : -1;
}

export function getDefaultTextLanguage(pack: HasTexts | null | undefined): TextRecord {
  return (
    pack?.texts?.[defaultTextIndex(pack)] ?? {
      packTextLanguage: "",
      packName: "",
      packDescription: "",
      translations: [],
    }
  );
}

/** The text record a pack's form shows and writes. */
export const formText = getDefaultTextLanguage;

const hasTexts = (pack: HasTexts | null | undefined): pack is HasTexts => pack != null && (pack.texts?.length ?? 0) > 0;
const nameOf = (pack: HasTexts) => getDefaultTextLanguage(pack).packName;

/** The name a pack carries: its default language's, else its manifest header's own; "" for none. */
function carriedName(pack: (HasTexts & { manifest?: Pick<Manifest, "header"> }) | null | undefined): string {
  if (!pack) return "";
  const named = hasTexts(pack) ? nameOf(pack) : "";
  return named.trim() !== "" ? named : headerText(pack.manifest?.header?.name);
}

function nameFromArts(project: Project): string | undefined {
  const arts = project.arts;
  const candidates = [arts?.keyArt, arts?.partnerArt, ...(arts?.marketingArts ?? []), ...(arts?.storeArts ?? [])];
  for (const art of candidates) {
    const path = art?.path;
    if (typeof path !== "string") continue;
    const segment = path.split("/").pop() ?? "";
    const part = segment.split("_")[0] ?? "";
    if (part !== "") return part;
  }
  return undefined;
}

function textureName(project: Project, pack: PackContent | SkinPack): string {
  const folder = project.packAnalysis?.resourcePack?.folderName;
  return typeof folder === "string" && folder !== "" ? folder : nameOf(pack);
}

const worldName = (pack: WorldPack | null) => (pack && hasTexts(pack.world) ? nameOf(pack.world) : undefined);

export function getProjectName(project: Project | null | undefined, packType?: string | null): string | undefined {
  if (!project) return undefined;
  if (packType) {
    if (packType === PackType.ADD_ON) {
      const addon = project.addonPack;
      // Most published add-ons name their packs in the manifests alone.
      const carried = carriedName(addon?.behaviorPack) || carriedName(addon?.resourcePack);
      if (carried !== "") return carried;
      const fromArts = nameFromArts(project);
      if (fromArts !== undefined) return fromArts;
    }
    if (packType === PackType.TEXTURE_PACK && project.texturePack) return textureName(project, project.texturePack);
    if (packType === PackType.TEXTURE_SKIN && project.skinPack && project.texturePack)
      return textureName(project, project.skinPack);
    const worldTypes: string[] = [PackType.WORLD, PackType.MASHUP, PackType.WORLD_SKIN, PackType.WORLD_TEXTURE];
    if (worldTypes.includes(packType) && worldName(project.worldPack) !== undefined)
      return worldName(project.worldPack);
    const dynamicTypes: string[] = [
      PackType.DYNAMIC_WORLD,
      PackType.MASHUP,
      PackType.DYNAMIC_WORLD_SKIN,
      PackType.DYNAMIC_WORLD_TEXTURE,
    ];
    if (dynamicTypes.includes(packType) && worldName(project.dynamicWorldPack) !== undefined)
      return worldName(project.dynamicWorldPack);
    if (project.packType === PackType.SKIN && hasTexts(project.skinPack)) return nameOf(project.skinPack);
    return undefined;
  }
  if (hasTexts(project.skinPack)) return nameOf(project.skinPack);
  if (project.texturePack) return textureName(project, project.texturePack);
  return worldName(project.worldPack) ?? worldName(project.dynamicWorldPack);
}

const FILE_NAME_CHARS = /[^A-Za-z0-9_.-]/g;

export function formatProjectName(name: string): string {
  const words = name
    .trim()
    .split(/\s+/)
    .filter((word) => word !== "");
  return words
    .map((word, index) =>
      index === 0
        ? word.replace(FILE_NAME_CHARS, "")
        : (word.charAt(0).toUpperCase() + word.slice(1).toLowerCase()).replace(FILE_NAME_CHARS, ""),
    )
    .join("");
}

export function getProjectNameFormatted(
  project: Project | null | undefined,
  packType?: string | null,
): string | undefined {
  const name = getProjectName(project, packType);
  return name === undefined ? undefined : formatProjectName(name);
}
