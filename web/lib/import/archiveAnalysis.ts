// Opens a picked archive and analyses it, answering the analysis and the few directory entries
// the pack readers go on to read: the manifests, language files and skin list it names. This can
// run away from the page (see analysisClient.ts), so everything it answers can be cloned.
import type { ImportPackAnalysis } from "./analysisRecords";
import { analyzePick, type AnalysisOutcome } from "./importAnalysis";
import { levelNameFiles } from "./packReaders";
import { unsanitizedPath } from "./langFiles";
import type { AnalysisLog } from "./manifestProbe";
import { openArchivePick } from "./openPick";
import { failureText } from "@/lib/failureText";
import { isSkipped } from "./entryList";
import { isInnerArchiveName } from "./loosePacks";
import { withInnerArchives } from "./packSource";
import { findEntry, type RandomAccessSource, type ZipArchive, type ZipEntry } from "./zipReader";

export type ArchiveAnalysis =
  | {
      ok: true;
      outcome: AnalysisOutcome;
      readerEntries: ZipEntry[];
      /** The entries read as folders of the archive: archives themselves, one pack each. */
      innerArchives: string[];
    }
  | { ok: false; key: string; values: Record<string, string> };

type InnerListing =
  { ok: true; archives: string[]; names: string[] } | { ok: false; key: string; values: Record<string, string> };

const holdsManifest = (names: readonly string[]) =>
  names.some((name) => name === "manifest.json" || name.endsWith("/manifest.json"));

/**
 * The names of the packs inside the archive's own archives (".mcpack", ".zip"), each under a
 * folder of its archive's name, listed natively. Only an archive that holds a manifest is a pack:
 * any other (a ".zip" a pack ships as a file of its own) stays a file, as does an archive inside
 * one of those. An ".mcpack" that cannot be listed refuses the pick, naming it.
 */
async function listInnerArchives(names: readonly string[], bytes: RandomAccessSource): Promise<InnerListing> {
  const candidates = bytes.listInner ? names.filter((name) => isInnerArchiveName(name) && !isSkipped(name)) : [];
  const archives: string[] = [];
  const listed: string[] = [];
  for (const archive of candidates) {
    let entries: string[];
    try {
      entries = (await bytes.listInner!(archive)).map((entry) =>
        entry.folder && !entry.name.endsWith("/") ? `${entry.name}/` : entry.name,
      );
    } catch (error) {
      if (!archive.toLowerCase().endsWith(".mcpack")) continue;
      return {
        ok: false,
        key: "pack.errors.import.unreadableArchive",
        values: { reason: `${archive}: ${failureText(error)}` },
      };
    }
    if (!holdsManifest(entries.filter((name) => !isSkipped(name)))) continue;
    archives.push(archive);
    for (const name of entries) listed.push(`${archive}/${name}`);
  }
  return { ok: true, archives, names: listed };
}

/**
 * An inner archive read as a folder of its own name beside a folder of that name in the archive
 * ("Mobs.mcpack" and "Mobs.mcpack/"): both would be unpacked into the one folder, as the native
 * unpack refuses too.
 */
function besideItsFolder(
  archives: readonly string[],
  names: readonly string[],
): { first: string; second: string } | null {
  for (const archive of archives) {
    const folder = `${archive}/`;
    const under = names.find((name) => name.startsWith(folder) && !isSkipped(name));
    if (under !== undefined) return { first: archive, second: under };
  }
  return null;
}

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
  const inner = await listInnerArchives(opened.pick.names, bytes);
  if (!inner.ok) return inner;
  const beside = besideItsFolder(inner.archives, opened.pick.names);
  if (beside) return { ok: false, key: "failureCauses.sameTarget", values: beside };
  const source = withInnerArchives(opened.pick.source, inner.archives, {
    read: (within, name) => bytes.decodeInner!(within, name),
  });
  // An inner archive is not a file of the pick: its entries stand in its place.
  const names = inner.archives.length
    ? [...opened.pick.names.filter((name) => !inner.archives.includes(name)), ...inner.names]
    : opened.pick.names;
  const outcome = await analyzePick(source, names, { log });
  const archive = opened.pick.source.archive;
  return {
    ok: true,
    outcome,
    readerEntries: outcome.ok && archive ? readerEntries(archive, outcome.packAnalysis) : [],
    innerArchives: inner.archives,
  };
}
