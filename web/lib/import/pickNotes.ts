// What the dialog and the pages say of the packs of a pick that the project does not edit: the
// skin packs left out, since a project holds one, and the packs of a kind beside the one the
// pages edit, which go into the package as they were picked.
import type { CarriedPacks, ImportPackAnalysis, PackPaths } from "./analysisRecords";
import type { MessageKey } from "./importRun";

export type CarriedKind = keyof CarriedPacks;

/** Names as the notes show them, each between quotation marks. */
export const quotedNames = (names: readonly string[]) => names.map((name) => `“${name}”`).join(", ");

/** Which of several skin packs the import takes, and which it leaves out; null for one or none. */
export function skinPackChoiceNote(
  analysis: Pick<ImportPackAnalysis, "isSkinPack" | "skinPackChoice">,
): MessageKey | null {
  const choice = analysis.skinPackChoice;
  if (!analysis.isSkinPack || !choice || choice.leftOut.length === 0) return null;
  return {
    key: "pack.import.skinPackChoice",
    values: { taken: quotedNames([choice.taken]), leftOut: quotedNames(choice.leftOut) },
  };
}

const RECORD_OF: Record<CarriedKind, "behaviorPack" | "resourcePack"> = {
  behavior: "behaviorPack",
  resource: "resourcePack",
};

const folderNameOf = (paths: Partial<PackPaths> | undefined) => (paths?.folderName ?? "").replace(/\/+$/, "");

/**
 * The packs of `kinds` the pick held beside the ones the records are, and the records' own
 * packs (the first of each kind in the pick's order); null when the pick held no more. The
 * analysis may be a stored one, of a project saved before it named them.
 */
export function carriedPacksNote(
  analysis: Partial<ImportPackAnalysis> | null | undefined,
  kinds: readonly CarriedKind[],
): MessageKey | null {
  const carried = analysis?.carriedPacks;
  if (!carried) return null;
  const withMore = kinds.filter((kind) => (carried[kind] ?? []).length > 0);
  if (withMore.length === 0) return null;
  const shown = withMore.map((kind) => folderNameOf(analysis[RECORD_OF[kind]])).filter((name) => name !== "");
  return {
    key: "pack.import.carriedPacks",
    values: { packs: quotedNames(withMore.flatMap((kind) => carried[kind])), shown: quotedNames(shown) },
  };
}
