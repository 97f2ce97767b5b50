// The slice whose operations belong to the art work; until it lands it answers with plain stand-ins.
import type { PackKind } from "@/lib/project/packKinds";
import type { Slice } from "./types";

export interface ArtSlice {
  deletePackPropsByType: (kind: PackKind) => void;
  resetArtFiles: () => Promise<void>;
}

export const createProjectArtSlice: Slice<ArtSlice> = () => () => ({
  deletePackPropsByType: () => undefined,
  resetArtFiles: async () => undefined,
});

