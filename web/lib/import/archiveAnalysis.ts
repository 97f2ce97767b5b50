// Opens a picked archive and analyses it, answering the analysis and the few directory entries
// the pack readers go on to read: the manifests, language files and skin list it names. This can
// run away from the page (see analysisClient.ts), so everything it answers can be cloned.
import type { ImportPackAnalysis } from "./analysisRecords";
import { analyzePick, type AnalysisOutcome } from "./importAnalysis";
import { levelNameFiles } from "./packReaders";
import { unsanitizedPath } from "./langFiles";
import type { AnalysisLog } from "./manifestProbe";
import { openArchivePick } from "./openPick";
import { findEntry, type RandomAccessSource, type ZipArchive, type ZipEntry } from "./zipReader";

export type ArchiveAnalysis =
  | { ok: true; outcome: AnalysisOutcome; readerEntries: ZipEntry[] }
  | { ok: false; key: string; values: Record<string, string> };

/** Every name of the analysis that a pack reader reads from the pick, as the analysis keeps it. */
export function readerNames(analysis: ImportPackAnalysis): string[] {
  const { behaviorPack, resourcePack, worldPackFilePaths: world, skinPackPaths: skins } = analysis;
  return [
    ...[behaviorPack, resourcePack].flatMap((pack) => [pack.manifest, pack.langJson, ...pack.textFiles]),
    world.manifest,
    world.textJson,
    ...world.textFiles,
    ...(analysis.isWorldPack || analysis.isDynamicWorldPack ? levelNameFiles(world) : []),
    skins.manifest,
    skins.skins_json,
    skins.text_json,
    ...skins.textFiles,
  ].filter((name) => name !== "");
}

/** The entries behind `readerNames`, each under the name a reader asks for, with or without the prefix. */
export function readerEntries(archive: ZipArchive, analysis: ImportPackAnalysis): ZipEntry[] {
  const found = new Map<string, ZipEntry>();
  for (const name of readerNames(analysis)) {
    for (const stored of [name, unsanitizedPath(name, analysis.pathToReplace)]) {
      const entry = found.has(stored) ? undefined : findEntry(archive, stored);
      if (entry) found.set(stored, entry);
    }
  }
  return [...found.values()];
}

export async function analyzeArchive(
  filePath: string,
  bytes: RandomAccessSource,
  log: AnalysisLog,
  onOpened: () => void = () => {},
): Promise<ArchiveAnalysis> {
  const opened = await openArchivePick(filePath, bytes);
  if (!opened.ok) return opened;
  onOpened();
  const outcome = await analyzePick(opened.pick.source, opened.pick.names, { log });
  const archive = opened.pick.source.archive;
  return {
    ok: true,
    outcome,
    readerEntries: outcome.ok && archive ? readerEntries(archive, outcome.packAnalysis) : [],
  };
}
