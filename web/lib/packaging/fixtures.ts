// Complete projects of every pack type for the packaging tests: each passes every check, so a
// test changes exactly the one thing it is about.
import {
  DEFAULT_ADDON_PACK,
  newProject,
  type ArtRecord,
  type Manifest,
  type PackContent,
  type Project,
  type SkinRecord,
  type TextRecord,
} from "@/lib/project/model";
import { ImportType, PackType } from "@/lib/project/packTypes";

export const text = (name: string, language = "en_US.lang", description = `${name} description`): TextRecord => ({
  packTextLanguage: language,
  packName: name,
  packDescription: description,
  translations: [],
});

export const art = (name: string, bytes: Uint8Array = jpegBytes(name), type = "image/jpeg"): ArtRecord => ({
  url_blob_path: `blob:${name}`,
  file: new File([bytes as BlobPart], name, { type }),
  path: "",
  virtual_path: "",
});

/** Bytes that start like a JPEG and say which art they are. */
export function jpegBytes(label: string): Uint8Array {
  return new Uint8Array([0xff, 0xd8, ...new TextEncoder().encode(label)]);
}

export const skin = (name: string, overrides: Partial<SkinRecord> = {}): SkinRecord => ({
  name,
  file_name: `${name}.png`,
  file_path: "",
  url_blob_path: "",
  file: null,
  model: "default",
  price: "paid",
  ...overrides,
});

/**
 * An archive as the tests' unpacker reads it: a JSON object of entry names and their texts (a
 * name ending in "/" is a folder).
 */
export const archiveBytes = (entries: Record<string, string>) => new TextEncoder().encode(JSON.stringify(entries));
export const archiveFile = (name: string, entries: Record<string, string>) =>
  new File([archiveBytes(entries) as BlobPart], name, { type: "application/zip" });

export const WORLD_ARCHIVE = {
  "level.dat": "level",
  "db/": "",
  "db/CURRENT": "MANIFEST-1",
  "levelname.txt": "old name",
};

let counter = 0;
/** A fresh valid UUID whose last digits count up, so expected trees can name them. */
export const nextUuid = () => `00000000-0000-4000-8000-${(++counter).toString(16).padStart(12, "0")}`;

function finish(manifest: Manifest, minEngine: boolean): void {
  manifest.header.uuid = nextUuid();
  manifest.header.version = [1, 0, 0];
  if (minEngine) manifest.header.min_engine_version = [1, 21, 0];
  for (const module of manifest.modules ?? []) {
    module.uuid = nextUuid();
    module.version = [1, 0, 0];
  }
}

export function packPart(kind: "behavior" | "resource", folderName: string, name: string): PackContent {
  const base = DEFAULT_ADDON_PACK()[kind === "behavior" ? "behaviorPack" : "resourcePack"];
  const part: PackContent = { ...base, folderName, texts: [text(name)] };
  finish(part.manifest, true);
  return part;
}

/** A project of the type with everything its checks and writers need. */
export function completeProject(type: PackType, uuid = "project-1"): Project {
  const project = newProject(uuid, type, 0);
  if (type === PackType.WORLD_SKIN || type === PackType.WORLD_TEXTURE)
    project.worldPack = newProject("x", PackType.WORLD, 0).worldPack;
  if (type === PackType.DYNAMIC_WORLD_TEXTURE)
    project.dynamicWorldPack = newProject("x", PackType.DYNAMIC_WORLD, 0).dynamicWorldPack;
  if (type === PackType.WORLD_SKIN || type === PackType.TEXTURE_SKIN)
    project.skinPack = newProject("x", PackType.SKIN, 0).skinPack;
  if (type === PackType.TEXTURE_SKIN || type === PackType.WORLD_TEXTURE || type === PackType.DYNAMIC_WORLD_TEXTURE) {
    project.texturePack = newProject("x", PackType.TEXTURE_PACK, 0).texturePack;
  }
  for (const world of [project.worldPack, project.dynamicWorldPack]) {
    if (!world) continue;
    world.world.texts = [text("Castle")];
    finish(world.world.manifest, false);
    world.world.manifest.header.base_game_version = [1, 21, 0];
    world.world.file = archiveFile("castle.mcworld", WORLD_ARCHIVE);
    world.world.importType = ImportType.FILE;
  }
  if (project.skinPack) {
    project.skinPack.texts = [text("Knights")];
    project.skinPack.skinList = ["Red", "Blue", "Green", "Gold", "Grey", "Pink"].map((name) => skin(name));
    finish(project.skinPack.manifest, false);
  }
  if (project.texturePack) {
    project.texturePack.texts = [text("Shiny")];
    finish(project.texturePack.manifest, true);
  }
  if (project.addonPack) {
    project.addonPack = {
      behaviorPack: packPart("behavior", "tools_bp", "Tools"),
      resourcePack: packPart("resource", "tools_rp", "Tools"),
    };
  }
  const arts = project.arts;
  arts.keyArt = art("key.jpg");
  arts.partnerArt = art("partner.jpg");
  arts.panorama = art("panorama.jpg");
  arts.packIcon = art("icon.jpg");
  arts.worldIcon = art("world_icon.jpg");
  arts.resourcePackIcon = art("rp_icon.png", new TextEncoder().encode("rp-icon"), "image/png");
  arts.behaviorPackIcon = art("bp_icon.png", new TextEncoder().encode("bp-icon"), "image/png");
  arts.textureIcon = art("texture_icon.png", new TextEncoder().encode("texture-icon"), "image/png");
  arts.marketingArts = [0, 1, 2, 3, 4].map((index) => ({ ...art(`marketing${index}.jpg`), favorite: true }));
  arts.storeArts = [0, 1, 2, 3, 4].map((index) => art(`store${index}.jpg`));
  return project;
}
