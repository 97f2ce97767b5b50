// The slices whose operations belong to the art, skin and import work; until those land they hold
// their state and answer with plain stand-ins.
import type { PackKind } from "@/lib/project/packKinds";
import type { AppStore, Slice } from "./types";

export interface ArtSlice {
  deletePackPropsByType: (kind: PackKind) => void;
  resetArtFiles: () => Promise<void>;
}

export interface SkinSlice {
  skin: string | null;
  skinOptions: { model: "default" | "slim"; pixelRatio: "match-device" | number; background: string };
  viewer: unknown;
  editingSkin: unknown;
}

export interface ImportSlice {
  importState: Record<string, unknown>;
}

export const createProjectArtSlice: Slice<ArtSlice> = () => () => ({
  deletePackPropsByType: () => undefined,
  resetArtFiles: async () => undefined,
});

/** The skin viewer as a session starts and after every reset; the default skin comes with the skin work. */
export const skinSessionState = (): Pick<AppStore, keyof SkinSlice> => ({
  skin: null,
  skinOptions: { model: "slim", pixelRatio: "match-device", background: "#17181C" },
  viewer: null,
  editingSkin: null,
});

export const createSkinSlice: Slice<SkinSlice> = () => () => skinSessionState();

/** A fresh import state; the import work fills in its fields. */
export const importSessionState = (): Pick<AppStore, keyof ImportSlice> => ({ importState: {} });

export const createImportSlice: Slice<ImportSlice> = () => () => importSessionState();
