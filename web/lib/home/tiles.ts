// The six tiles of the pack-type selection and which of them may be chosen for the open project.
import type { Project } from "@/lib/project/model";
import type { PackType } from "@/lib/project/packTypes";
import { holdsPack, PACK_KINDS, type PackKind } from "@/lib/project/packKinds";
import type { TileKind } from "@/lib/project/transitions";

export interface Tile {
  kind: TileKind;
  textKey: string;
  colour: string;
  frames: string;
}

const packTile = (kind: PackKind): Tile => ({ kind, ...PACK_KINDS[kind].tile });

export const TILES: readonly Tile[] = [
  packTile("skin"),
  packTile("world"),
  packTile("dynamic_world"),
  packTile("texture"),
  { kind: "mashup", textKey: "home.mashup", colour: "#3EAFCD", frames: "mashup" },
  packTile("add_on"),
];

export const FRAME_COUNT = 24;

export const framePath = (folder: string, frame: number) =>
  `/gif/${folder}/${folder}_${String(frame).padStart(2, "0")}.png`;

export const PACK_COMBINATIONS: readonly [PackType, TileKind[]][] = [
  ["world_skin", ["world", "skin"]],
  ["dynamic_world_skin", ["dynamic_world", "skin"]],
  ["texture_skin", ["texture", "skin"]],
  ["mashup", ["texture", "skin", "world"]],
  ["mashup", ["texture", "skin", "dynamic_world"]],
  ["world_texture", ["world", "texture"]],
  ["dynamic_world_texture", ["dynamic_world", "texture"]],
];

export const COMBINABLE_WITH: Record<PackType, TileKind[]> = {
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
    partOfCombination = kind !== "mashup" && kind !== "add_on" && holdsPack(project, kind);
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
