// The analysis of a picked folder or archive: what it holds and the pick the readers read from.
// An archive is analysed away from the page, and the page keeps only the entries its readers read.
import { failureText } from "@/lib/errors";
import { fs } from "@/lib/shell";
import { analyzeArchiveApart } from "./analysisClient";
import type { ArchiveAnalysis } from "./archiveAnalysis";
import { fileSource } from "./fileSource";
import { analyzePick, type AnalysisOutcome } from "./importAnalysis";
import type { ImportLog } from "./importRun";
import { openFolderPick, type Pick as PackPick } from "./openPick";
import { archiveSource, withInnerArchives } from "./packSource";
import { archiveOfEntries } from "./zipReader";

/** The pick and what its analysis found, or why the pick could not be opened. */
export type AnalysedPick =
  { ok: true; pick: PackPick; analysed: AnalysisOutcome } | { ok: false; key: string; values: Record<string, string> };

const brokenAnalysis = (path: string, failure: unknown): AnalysisOutcome => ({
  ok: false,
  failure: { kind: "brokenManifest", name: path, reason: "unreadable", detail: failureText(failure) },
});

/** `found` is called once the pick is opened, before its names are analysed. */
export async function analyzeFolder(path: string, log: ImportLog, found: () => void): Promise<AnalysedPick> {
  const opened = await openFolderPick(path, fs.readDir, (file, length) => fs.readFileRange(file, 0, length));
  if (!opened.ok) return opened;
  found();
  const analysed = await analyzePick(opened.pick.source, opened.pick.names, { log }).catch((failure: unknown) =>
    brokenAnalysis(path, failure),
  );
  return { ok: true, pick: opened.pick, analysed };
}

/** `found` is called once the archive's directory is read, before its names are analysed. */
export async function analyzeArchiveFile(path: string, log: ImportLog, found: () => void): Promise<AnalysedPick> {
  const source = await fileSource(path);
  if (!source.ok) return { ok: false, key: "pack.errors.import.unreadableArchive", values: { reason: source.error } };
  const answer = await analyzeArchiveApart(path, source.value, log, found).catch(
    (failure: unknown): ArchiveAnalysis => ({
      ok: true,
      outcome: brokenAnalysis(path, failure),
      readerEntries: [],
      innerArchives: [],
    }),
  );
  if (!answer.ok) return answer;
  const archive = archiveOfEntries(source.value, answer.readerEntries);
  // The packs inside the archive's own archives are read natively, an entry at a time.
  const packSource = withInnerArchives(archiveSource(archive, path), answer.innerArchives, {
    read: (within, name) => fs.readArchiveEntry(path, name, within),
    lines: (within, name, keys) => fs.readArchiveEntryLines(path, name, keys, within),
  });
  return {
    ok: true,
    pick: { source: packSource, names: archive.paths, innerArchives: answer.innerArchives },
    analysed: answer.outcome,
  };
}
