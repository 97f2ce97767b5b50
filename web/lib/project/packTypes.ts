// The kinds of project and the small enumerations that go with them; stored everywhere as text.

export const PackType = {
  NONE: "none",
  SKIN: "skin",
  WORLD: "world",
  DYNAMIC_WORLD: "dynamic_world",
  TEXTURE_PACK: "texture",
  ADD_ON: "add_on",
  WORLD_SKIN: "world_skin",
  DYNAMIC_WORLD_SKIN: "dynamic_world_skin",
  TEXTURE_SKIN: "texture_skin",
  WORLD_TEXTURE: "world_texture",
  DYNAMIC_WORLD_TEXTURE: "dynamic_world_texture",
  MASHUP: "mashup",
} as const;
export type PackType = (typeof PackType)[keyof typeof PackType];

export const PACK_TYPES: readonly PackType[] = Object.values(PackType);

export const CreationType = { NEW: "new", IMPORT: "import", MIGRATION: "migration" } as const;
export type CreationType = (typeof CreationType)[keyof typeof CreationType];

export const ImportType = { FILE: "FILE", FOLDER: "FOLDER", UNKNOWN: "UNKNOWN" } as const;
export type ImportType = (typeof ImportType)[keyof typeof ImportType];

const DYNAMIC: ReadonlySet<string> = new Set([
  PackType.DYNAMIC_WORLD,
  PackType.DYNAMIC_WORLD_SKIN,
  PackType.DYNAMIC_WORLD_TEXTURE,
]);

/** Only these are packaged with every folder named "db" left out. */
export function isDynamicPack(packType: string | null | undefined): boolean {
  return packType != null && DYNAMIC.has(packType);
}

export function isPackType(value: unknown): value is PackType {
  return typeof value === "string" && (PACK_TYPES as readonly string[]).includes(value);
}
