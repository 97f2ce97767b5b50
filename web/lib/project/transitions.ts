// What choosing a tile does to an open project: the chosen kind's pack is added or removed and
// the type follows from the packs present. Pure: the store applies the answer and the folders.
import type { Project } from "./model";
import { getProjectPropsByPacks } from "./naming";
import { PACK_KINDS, type PackKind } from "./packKinds";
import { PackType } from "./packTypes";

/** The kinds a tile stands for: one per pack kind, and the mash-up. */
export type TileKind = PackKind | "mashup";

export function isTileKind(value: unknown): value is TileKind {
  return value === "mashup" || (typeof value === "string" && Object.hasOwn(PACK_KINDS, value));
}

export type Transition =
  | { kind: "reset"; removedFolders: string[] }
  | { kind: "change"; project: Project; removedFolders: string[]; removedKinds: PackKind[] };

export function toggleKind(project: Project, kind: TileKind): Transition {
  if (kind === "add_on") {
    return project.packType === PackType.ADD_ON
      ? { kind: "reset", removedFolders: [] }
      : { kind: "change", project, removedFolders: [], removedKinds: [] };
  }
  if (kind === "mashup") {
    if (project.packType === PackType.MASHUP) return { kind: "reset", removedFolders: [] };
    const next: Project = {
      ...project,
      skinPack: project.skinPack ?? PACK_KINDS.skin.defaultPack(),
      texturePack: project.texturePack ?? PACK_KINDS.texture.defaultPack(),
      worldPack: project.worldPack ?? (project.dynamicWorldPack ? null : PACK_KINDS.world.defaultPack()),
    } as Project;
    return { kind: "change", project: withType(next), removedFolders: [], removedKinds: [] };
  }
  const { field, defaultPack, folder } = PACK_KINDS[kind];
  const present = project[field] != null;
  const next = { ...project, [field]: present ? null : defaultPack() } as Project;
  const typed = withType(next);
  const removedFolders = present && folder !== null ? [folder] : [];
  if (typed.packType === PackType.NONE) return { kind: "reset", removedFolders };
  return { kind: "change", project: typed, removedFolders, removedKinds: present ? [kind] : [] };
}

function withType(project: Project): Project {
  const { packType } = getProjectPropsByPacks(
    project.skinPack,
    project.worldPack,
    project.texturePack,
    project.dynamicWorldPack,
  );
  return { ...project, packType };
}
