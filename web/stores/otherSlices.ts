// The slices whose operations belong to the art, skin and import work; until those land they hold
// their state and answer with plain stand-ins.
import type { ArtSlice, ImportSlice, SkinSlice, Slice } from "./types";

export const createProjectArtSlice: Slice<ArtSlice> = () => () => ({
  deletePackPropsByType: () => undefined,
  resetArtFiles: async () => undefined,
});

export const createSkinSlice: Slice<SkinSlice> = () => () => ({
  skin: null,
  skinOptions: { model: "slim", pixelRatio: "match-device", background: "#17181C" },
  viewer: null,
  editingSkin: null,
});

export const createImportSlice: Slice<ImportSlice> = () => () => ({
  importState: {},
});
