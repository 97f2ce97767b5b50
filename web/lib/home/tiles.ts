// The six tiles of the pack-type selection and which of them may be chosen for the open project.
import type { Project } from "@/lib/project/model";
import type { TileKind } from "@/lib/project/transitions";

export interface Tile {
  kind: TileKind;
  textKey: string;
  colour: string;
  frames: string;
}

export const TILES: readonly Tile[] = [
  { kind: "skin", textKey: "home.skinPack", colour: "#87BE84", frames: "skin_pack" },
  { kind: "world", textKey: "home.world", colour: "#FFA5C2", frames: "world_icon" },
  { kind: "dynamic_world", textKey: "home.dynamicWorlds", colour: "#7463E3", frames: "dynamic_world" },
  { kind: "texture", textKey: "home.texturePack", colour: "#FDD37B", frames: "texture_pack" },
  { kind: "mashup", textKey: "home.mashup", colour: "#3EAFCD", frames: "mashup" },
  { kind: "add_on", textKey: "home.add_on", colour: "#3EAFCD", frames: "add_on" },
];

export const FRAME_COUNT = 24;

export const framePath = (folder: string, frame: number) => `/gif/${folder}/${folder}_${String(frame).padStart(2, "0")}.png`;

export const PACK_COMBINATIONS: readonly [string, TileKind[]][] = [
  ["world_skin", ["world", "skin"]],
  ["dynamic_world_skin", ["dynamic_world", "skin"]],
  ["texture_skin", ["texture", "skin"]],
  ["mashup", ["texture", "skin", "world"]],
  ["mashup", ["texture", "skin", "dynamic_world"]],
  ["world_texture", ["world", "texture"]],
  ["dynamic_world_texture", ["dynamic_world", "texture"]],
];

export const COMBINABLE_WITH: Record<string, TileKind[]> = {
  skin: ["world", "dynamic_world", "texture", "mashup"],
  world: ["skin", "texture", "mashup"],
  dynamic_world: ["skin", "texture", "mashup"],
  texture: ["skin", "world", "dynamic_world", "mashup"],
  world_skin: ["texture", "mashup"],
  dynamic_world_skin: ["texture", "mashup"],
  texture_skin: ["world", "dynamic_world", "mashup"],
  world_texture: ["skin", "world", "texture", "mashup"],
  dynamic_world_texture: ["skin", "dynamic_world", "texture", "mashup"],
  mashup: ["skin", "world", "dynamic_world", "texture", "mashup"],
  add_on: ["add_on"],
  none: [],
};

export interface TileState {
  partOfCombination: boolean;
  active: boolean;
  mayBeChosen: boolean;
}

export function tileState(project: Project | null, kind: TileKind): TileState {
  const packType = project?.packType;
  if (!project || !packType) return { partOfCombination: false, active: false, mayBeChosen: true };
  let partOfCombination: boolean;
  if (packType === "mashup") {
    const held: Partial<Record<TileKind, boolean>> = {
      world: project.worldPack != null,
      dynamic_world: project.dynamicWorldPack != null,
      texture: project.texturePack != null,
      skin: project.skinPack != null,
    };
    partOfCombination = held[kind] ?? false;
  } else {
    partOfCombination = PACK_COMBINATIONS.some(([combined, tiles]) => combined === packType && tiles.includes(kind));
  }
  const active = packType === kind || partOfCombination;
  let mayBeChosen = active || (COMBINABLE_WITH[packType] ?? []).includes(kind);
  if (!active && packType === "mashup") {
    if (kind === "world" && project.dynamicWorldPack != null) mayBeChosen = false;
    if (kind === "dynamic_world" && project.worldPack != null) mayBeChosen = false;
  }
  return { partOfCombination, active, mayBeChosen };
}
