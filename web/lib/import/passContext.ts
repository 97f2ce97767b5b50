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
}

export const iconAt = (path: string): PackIconReference => ({ path, url_blob_path: "", file: null });
