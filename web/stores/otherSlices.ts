// The slice whose operations belong to the import work; until it lands it holds its state.
import type { AppStore, Slice } from "./types";

export interface ImportSlice {
  importState: Record<string, unknown>;
}

/** A fresh import state; the import work fills in its fields. */
export const importSessionState = (): Pick<AppStore, keyof ImportSlice> => ({ importState: {} });

export const createImportSlice: Slice<ImportSlice> = () => () => importSessionState();
