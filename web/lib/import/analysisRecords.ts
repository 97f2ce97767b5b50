// The records an import analysis produces. They are stored in the import state and in
// "project.json", so their field names, order and start values are part of the file format.
// Type aliases rather than interfaces, so the records fit the project's open-ended fields.
import type { LoosePack } from "./loosePacks";

export type InitialAnalyzeResult = {
  hasContent: boolean;
  hasSkinPackFormat: boolean;
  hasWorldPackFormat: boolean;
  hasMcWorldFormat: boolean;
  hasMcTemplateFormat: boolean;
  hasResourcePackFormat: boolean;
  hasBehaviorPackFormat: boolean;
  hasMcAddonFormat: boolean;
  isMcAddon: boolean;
  hasWorldFiles: boolean;
  mcAddonBPManifestPath: string;
  mcAddonRPManifestPath: string;
  mcAddonRPFolderName: string;
  mcAddonBPFolderName: string;
  rpFolderName: string;
  bpFolderName: string;
  isFlatAddonRp: boolean;
  isFlatAddonBp: boolean;
  isBehaviorPack: boolean;
  isResourcePack: boolean;
  isTexturePack: boolean;
  /**
   * Every loose pack folder of each kind, by its manifest's module type, in name order. The
   * fields above name one pack of a kind, the one the pages edit; an add-on may carry more, and
   * the unpack and copy route all of them into their kind's folder.
   */
  mcAddonBPFolderNames: string[];
  mcAddonRPFolderNames: string[];
  /**
   * Every pack outside a packaged tree and outside a world's own pack folders, found by its
   * manifest's module type, with the one folder it gets in the package tree. Absent from
   * records stored before it existed.
   */
  loosePacks?: LoosePack[];
  /** The folder that holds a loose world's "level.dat" ("" at the root, absent without one). */
  worldRoot?: string;
};

export type ArtReference = { path: string };
export type PackIconReference = { path: string; url_blob_path: string; file: null };

export type SkinPackPaths = {
  skinFiles: string[];
  textFiles: string[];
  manifest: string;
  text_json: string;
  skins_json: string;
};

export type WorldPackFilePaths = {
  textFiles: string[];
  manifest: string;
  textJson: string;
  world_icon: PackIconReference | null;
  world_behavior_packs_json: string;
  world_resource_packs_json: string;
  path: string;
};

export type PackPaths = {
  textFiles: string[];
  langJson: string;
  path: string;
  folderName: string;
  packIcon: PackIconReference | null;
  manifest: string;
};

export type AnalysisArts = {
  textureIcon: PackIconReference | null;
  keyArt: ArtReference | null;
  partnerArt: ArtReference | null;
  panorama: ArtReference | null;
  marketingArts: ArtReference[];
  storeArts: ArtReference[];
  packIcon: ArtReference | null;
  thumbnail: ArtReference | null;
  worldIcon: PackIconReference | null;
  resourcePackIcon: PackIconReference | null;
  behaviorPackIcon: PackIconReference | null;
};

export type ImportPackAnalysis = {
  isSkinPack: boolean;
  isTexturePack: boolean;
  isWorldPack: boolean;
  isAddonPack: boolean;
  isDynamicWorldPack: boolean;
  isResourcePack: boolean;
  hasContent: boolean;
  defaultPackName: string;
  skinPackPaths: SkinPackPaths;
  worldPackFilePaths: WorldPackFilePaths;
  hasBehaviorPack: boolean;
  behaviorPack: PackPaths;
  hasResourcePack: boolean;
  resourcePack: PackPaths;
  hasMarketingArts: boolean;
  hasStoreArts: boolean;
  arts: AnalysisArts;
  fileOrFolderPath: string;
  pathToReplace: string | null;
  isFolder: boolean;
  /**
   * Packs of the pick beside the ones the records hold (the first of each kind in the pick's
   * order), by their folder names: they travel into the package tree as they were picked.
   * Absent from records stored before it existed, and when there are none.
   */
  carriedPacks?: CarriedPacks;
  /**
   * When the pick holds more than one skin pack: the one a project, which holds one, takes (the
   * first in the pick's order) and those left out, by their folder names.
   */
  skinPackChoice?: { taken: string; leftOut: string[] };
};

export type CarriedPacks = { behavior: string[]; resource: string[] };

export type ImportFlags = {
  skinPack: boolean;
  addonPack: boolean;
  texturePack: boolean;
  worldPack: boolean;
  dynamicWorldPack: boolean;
  worldBehaviorPack: boolean;
  worldResourcePack: boolean;
  arts: boolean;
};

export const IMPORT_MODES = ["NORMAL", "WORLD", "TEXTURE", "ADDON", "SKIN", "DYNAMIC_WORLD"] as const;
export type ImportMode = (typeof IMPORT_MODES)[number];

export const emptyInitialAnalysis = (): InitialAnalyzeResult => ({
  hasContent: false,
  hasSkinPackFormat: false,
  hasWorldPackFormat: false,
  hasMcWorldFormat: false,
  hasMcTemplateFormat: false,
  hasResourcePackFormat: false,
  hasBehaviorPackFormat: false,
  hasMcAddonFormat: false,
  isMcAddon: false,
  hasWorldFiles: false,
  mcAddonBPManifestPath: "",
  mcAddonRPManifestPath: "",
  mcAddonRPFolderName: "",
  mcAddonBPFolderName: "",
  rpFolderName: "",
  bpFolderName: "",
  isFlatAddonRp: false,
  isFlatAddonBp: false,
  isBehaviorPack: false,
  isResourcePack: false,
  isTexturePack: false,
  mcAddonBPFolderNames: [],
  mcAddonRPFolderNames: [],
  loosePacks: [],
});

const emptyPackPaths = (): PackPaths => ({
  textFiles: [],
  langJson: "",
  path: "",
  folderName: "",
  packIcon: null,
  manifest: "",
});

/** The pack analysis before any name is looked at, seeded from the initial analysis. */
export function seedPackAnalysis(
  initial: InitialAnalyzeResult,
  defaultPackName: string,
  fileOrFolderPath: string,
  isFolder: boolean,
): ImportPackAnalysis {
  return {
    isSkinPack: false,
    isTexturePack: initial.isTexturePack,
    isWorldPack: false,
    isAddonPack: initial.isMcAddon,
    isDynamicWorldPack: false,
    isResourcePack: initial.isResourcePack,
    hasContent: initial.hasContent,
    defaultPackName,
    skinPackPaths: { skinFiles: [], textFiles: [], manifest: "", text_json: "", skins_json: "" },
    worldPackFilePaths: {
      textFiles: [],
      manifest: "",
      textJson: "",
      world_icon: null,
      world_behavior_packs_json: "",
      world_resource_packs_json: "",
      path: "",
    },
    hasBehaviorPack: false,
    behaviorPack: emptyPackPaths(),
    hasResourcePack: false,
    resourcePack: emptyPackPaths(),
    hasMarketingArts: false,
    hasStoreArts: false,
    arts: {
      textureIcon: null,
      keyArt: null,
      partnerArt: null,
      panorama: null,
      marketingArts: [],
      storeArts: [],
      packIcon: null,
      thumbnail: null,
      worldIcon: null,
      resourcePackIcon: null,
      behaviorPackIcon: null,
    },
    fileOrFolderPath,
    pathToReplace: null,
    isFolder,
  };
}
