// The slices whose operations belong to the art and import work; until those land they hold
// their state and answer with plain stand-ins.
import type { PackKind } from "@/lib/project/packKinds";
import type { AppStore, Slice } from "./types";

export interface ArtSlice {
  deletePackPropsByType: (kind: PackKind) => void;
  resetArtFiles: () => Promise<void>;
}

export interface ImportSlice {
  importState: Record<string, unknown>;
}

export const createProjectArtSlice: Slice<ArtSlice> = () => () => ({
  deletePackPropsByType: () => undefined,
  resetArtFiles: async () => undefined,
});

/** A fresh import state; the import work fills in its fields. */
export const importSessionState = (): Pick<AppStore, keyof ImportSlice> => ({ importState: {} });

export const createImportSlice: Slice<ImportSlice> = () => () => importSessionState();
