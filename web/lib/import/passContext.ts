// What the rules of the pack analysis share while they walk the names.
import type { ImportPackAnalysis, InitialAnalyzeResult, PackIconReference } from "./analysisRecords";
import type { AnalysisLog, ManifestProbe } from "./manifestProbe";

export type PassAnswer<T> = { ok: true; value: T } | { ok: false; brokenManifest: string; error: string };

export interface PassContext {
  analysis: ImportPackAnalysis;
  initial: InitialAnalyzeResult;
  probe: ManifestProbe;
  log: AnalysisLog;
  /** The name a flat pack's folder gets: the default pack name. */
  flatFolder: string;
  /** The value the loose rules last gave the prefix, if any. */
  assignedPrefix: { value: string } | null;
  /**
   * A packaged tree's packs that the records hold, the first of each kind in the pick's order:
   * each one's folder ("Content/resource_packs/Looks/"), or null when the tree holds none.
   */
  recorded: Record<RecordedPack, string | null>;
  /** The folder names of the packs of each kind beside the recorded ones, in the pick's order. */
  carried: { behavior: Set<string>; resource: Set<string> };
}

export type RecordedPack = "behaviorPack" | "resourcePack";

export const carriedOf = (pack: RecordedPack) => (pack === "behaviorPack" ? "behavior" : "resource");

export const iconAt = (path: string): PackIconReference => ({ path, url_blob_path: "", file: null });
