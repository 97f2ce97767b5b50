// The steps each pack type walks through: titles (translation keys) paired with routes.
import { AppRoutes } from "./routes";

export interface SidebarSteps {
  title: string[];
  stepsPath: string[];
}

const ROUTE_OF: Record<string, string> = {
  packType: AppRoutes.HOME,
  "project.art": AppRoutes.PROJECT.ART,
  "project.skinPack": AppRoutes.PROJECT.SKIN_PACK,
  "project.world": AppRoutes.PROJECT.WORLD,
  "project.dynamicWorld": AppRoutes.PROJECT.DYNAMIC,
  "project.texturePack": AppRoutes.PROJECT.TEXTURE_PACK,
  "project.addOn": AppRoutes.PROJECT.ADDON,
  "project.package": AppRoutes.PROJECT.PACKAGE,
};

const MIDDLE: Record<string, string[]> = {
  skin: ["project.skinPack"],
  world: ["project.world"],
  dynamic_world: ["project.dynamicWorld"],
  dynamic_world_skin: ["project.skinPack", "project.dynamicWorld"],
  texture: ["project.texturePack"],
  world_skin: ["project.skinPack", "project.world"],
  texture_skin: ["project.skinPack", "project.texturePack"],
  world_texture: ["project.world", "project.texturePack"],
  dynamic_world_texture: ["project.dynamicWorld", "project.texturePack"],
  mashup: ["project.skinPack", "project.world", "project.texturePack"],
  add_on: ["project.addOn"],
};

export function getSidebarSteps(packType: string | null | undefined): SidebarSteps {
  const middle = packType != null && Object.hasOwn(MIDDLE, packType) ? MIDDLE[packType]! : null;
  const title = middle ? ["packType", "project.art", ...middle, "project.package"] : ["packType"];
  return { title, stepsPath: title.map((key) => ROUTE_OF[key]!) };
}

/** The index of a path among the routes: with a slash added first, then as given; -1 when absent. */
export function stepIndexOf(stepsPath: string[], path: string): number {
  const withSlash = path.endsWith("/") ? path : path + "/";
  const found = stepsPath.indexOf(withSlash);
  return found !== -1 ? found : stepsPath.indexOf(path);
}
