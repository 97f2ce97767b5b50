// What choosing a tile does to an open project: the chosen kind's pack is added or removed and
// the type follows from the packs present. Pure: the store applies the answer and the folders.
import { DEFAULT_DYNAMIC_WORLD_PACK, DEFAULT_SKIN_PACK, DEFAULT_TEXTURE_PACK, DEFAULT_WORLD_PACK, type Project } from "./model";
import { getProjectPropsByPacks } from "./naming";
import { PackType } from "./packTypes";

/** The kinds a tile stands for. */
export type TileKind = "skin" | "world" | "dynamic_world" | "texture" | "mashup" | "add_on";

/** Package-tree folders (relative to "out") that go with a removed pack. */
export const PACK_FOLDERS: Record<"skin" | "world" | "dynamic_world" | "texture", string> = {
  skin: "Content/skin_pack",
  world: "Content/world_template",
  dynamic_world: "Content/world_template",
  texture: "Content/resource_packs",
};

export type Transition =
  | { kind: "reset"; removedFolders: string[] }
  | { kind: "change"; project: Project; removedFolders: string[]; removedKinds: TileKind[] };

const FIELD = { skin: "skinPack", world: "worldPack", dynamic_world: "dynamicWorldPack", texture: "texturePack" } as const;
const DEFAULTS = { skin: DEFAULT_SKIN_PACK, world: DEFAULT_WORLD_PACK, dynamic_world: DEFAULT_DYNAMIC_WORLD_PACK, texture: DEFAULT_TEXTURE_PACK };

export function toggleKind(project: Project, kind: TileKind): Transition {
  if (kind === "add_on") {
    return project.packType === PackType.ADD_ON ? { kind: "reset", removedFolders: [] } : { kind: "change", project, removedFolders: [], removedKinds: [] };
  }
  if (kind === "mashup") {
    if (project.packType === PackType.MASHUP) return { kind: "reset", removedFolders: [] };
    const next: Project = {
      ...project,
      skinPack: project.skinPack ?? DEFAULT_SKIN_PACK(),
      texturePack: project.texturePack ?? DEFAULT_TEXTURE_PACK(),
      worldPack: project.worldPack ?? (project.dynamicWorldPack ? null : DEFAULT_WORLD_PACK()),
    };
    return { kind: "change", project: withType(next), removedFolders: [], removedKinds: [] };
  }
  const field = FIELD[kind];
  const present = project[field] != null;
  const next = { ...project, [field]: present ? null : DEFAULTS[kind]() } as Project;
  const typed = withType(next);
  const removedFolders = present ? [PACK_FOLDERS[kind]] : [];
  if (typed.packType === PackType.NONE) return { kind: "reset", removedFolders };
  return { kind: "change", project: typed, removedFolders, removedKinds: present ? [kind] : [] };
}

function withType(project: Project): Project {
  const { packType } = getProjectPropsByPacks(project.skinPack, project.worldPack, project.texturePack, project.dynamicWorldPack);
  return { ...project, packType };
}
