// The five kinds of pack a project can hold, with every fact that goes with a kind: its field in
// the project record, the default it starts from, its folder in the package tree, its step and
// page, and its tile. Listing a kind here is all it takes for the steps, the tile changes, the
// store and the project frame to know it.
import { AppRoutes, type ProjectRoute } from "@/lib/routes";
import {
  DEFAULT_ADDON_PACK,
  DEFAULT_DYNAMIC_WORLD_PACK,
  DEFAULT_SKIN_PACK,
  DEFAULT_TEXTURE_PACK,
  DEFAULT_WORLD_PACK,
  type Project,
} from "./model";

export type PackKind = "skin" | "world" | "dynamic_world" | "texture" | "add_on";

export type PackField = "skinPack" | "worldPack" | "dynamicWorldPack" | "texturePack" | "addonPack";

export interface TileLook {
  textKey: string;
  colour: string;
  /** The folder of its 24 animation frames under "/gif/". */
  frames: string;
}

export interface PackKindFacts<F extends PackField = PackField> {
  field: F;
  defaultPack: () => NonNullable<Project[F]>;
  /** The package-tree folder, relative to "out", that goes with the pack; null for the add-on, which is never removed alone. */
  folder: string | null;
  stepKey: string;
  route: ProjectRoute;
  tile: TileLook;
}

export const PACK_KINDS: { [K in PackKind]: PackKindFacts } = {
  skin: {
    field: "skinPack",
    defaultPack: DEFAULT_SKIN_PACK,
    folder: "Content/skin_pack",
    stepKey: "project.skinPack",
    route: AppRoutes.PROJECT.SKIN_PACK,
    tile: { textKey: "home.skinPack", colour: "#87BE84", frames: "skin_pack" },
  },
  world: {
    field: "worldPack",
    defaultPack: DEFAULT_WORLD_PACK,
    folder: "Content/world_template",
    stepKey: "project.world",
    route: AppRoutes.PROJECT.WORLD,
    tile: { textKey: "home.world", colour: "#FFA5C2", frames: "world_icon" },
  },
  dynamic_world: {
    field: "dynamicWorldPack",
    defaultPack: DEFAULT_DYNAMIC_WORLD_PACK,
    folder: "Content/world_template",
    stepKey: "project.dynamicWorld",
    route: AppRoutes.PROJECT.DYNAMIC,
    tile: { textKey: "home.dynamicWorlds", colour: "#7463E3", frames: "dynamic_world" },
  },
  texture: {
    field: "texturePack",
    defaultPack: DEFAULT_TEXTURE_PACK,
    folder: "Content/resource_packs",
    stepKey: "project.texturePack",
    route: AppRoutes.PROJECT.TEXTURE_PACK,
    tile: { textKey: "home.texturePack", colour: "#FDD37B", frames: "texture_pack" },
  },
  add_on: {
    field: "addonPack",
    defaultPack: DEFAULT_ADDON_PACK,
    folder: null,
    stepKey: "project.addOn",
    route: AppRoutes.PROJECT.ADDON,
    tile: { textKey: "home.add_on", colour: "#3EAFCD", frames: "add_on" },
  },
};

export const PACK_KIND_NAMES = Object.keys(PACK_KINDS) as PackKind[];

export function isPackKind(value: unknown): value is PackKind {
  return typeof value === "string" && Object.hasOwn(PACK_KINDS, value);
}

/** Whether the project holds the pack of that kind. */
export function holdsPack(project: Project, kind: PackKind): boolean {
  return project[PACK_KINDS[kind].field] != null;
}
