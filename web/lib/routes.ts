// The route table. Every route ends with a slash: the export writes one "route/index.html" each.
export const AppRoutes = {
  HOME: "/",
  PROJECT: {
    ART: "/project/art/",
    SKIN_PACK: "/project/skin-pack/",
    WORLD: "/project/world/",
    DYNAMIC: "/project/dynamic/",
    TEXTURE_PACK: "/project/texture-pack/",
    ADDON: "/project/addon/",
    PACKAGE: "/project/package/",
  },
} as const;

export type ProjectRoute = (typeof AppRoutes.PROJECT)[keyof typeof AppRoutes.PROJECT];
export type AppRoute = typeof AppRoutes.HOME | ProjectRoute;
