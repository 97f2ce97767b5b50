// The steps each pack type walks through: titles (translation keys) paired with routes.
import { PACK_KINDS, PACK_KIND_NAMES, type PackKind } from "./project/packKinds";
import { isPackType, type PackType } from "./project/packTypes";
import { AppRoutes } from "./routes";

export interface SidebarSteps {
  title: string[];
  stepsPath: string[];
}

/** The pack pages between the artwork and the packaging, in the order they are walked. */
const PAGES_OF: Record<PackType, PackKind[]> = {
  none: [],
  skin: ["skin"],
  world: ["world"],
  dynamic_world: ["dynamic_world"],
  dynamic_world_skin: ["skin", "dynamic_world"],
  texture: ["texture"],
  world_skin: ["skin", "world"],
  texture_skin: ["skin", "texture"],
  world_texture: ["world", "texture"],
  dynamic_world_texture: ["dynamic_world", "texture"],
  // A mash-up walks the world page even when it holds a dynamic world.
  mashup: ["skin", "world", "texture"],
  add_on: ["add_on"],
};

const ROUTE_OF: Record<string, string> = {
  packType: AppRoutes.HOME,
  "project.art": AppRoutes.PROJECT.ART,
  "project.package": AppRoutes.PROJECT.PACKAGE,
  ...Object.fromEntries(PACK_KIND_NAMES.map((kind) => [PACK_KINDS[kind].stepKey, PACK_KINDS[kind].route])),
};

export function getSidebarSteps(packType: string | null | undefined): SidebarSteps {
  const pages = isPackType(packType) ? PAGES_OF[packType] : [];
  const title =
    pages.length > 0
      ? ["packType", "project.art", ...pages.map((kind) => PACK_KINDS[kind].stepKey), "project.package"]
      : ["packType"];
  return { title, stepsPath: title.map((key) => ROUTE_OF[key]!) };
}

/** The index of a path among the routes: with a slash added first, then as given; -1 when absent. */
export function stepIndexOf(stepsPath: string[], path: string): number {
  const withSlash = path.endsWith("/") ? path : path + "/";
  const found = stepsPath.indexOf(withSlash);
  return found !== -1 ? found : stepsPath.indexOf(path);
}
