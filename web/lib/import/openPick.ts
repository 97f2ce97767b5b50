// Opens what the creator picked, an archive through ranged reads or a folder through its
// listing, as the source and names an analysis works on. Failures come back as dictionary keys.
import { failureText } from "@/lib/failureText";
import { folderNames, readDirRecursive, type ListedEntry } from "./entryList";
import { archiveSource, folderSource, type PackSource, type ReadStart } from "./packSource";
import { openZip, type RandomAccessSource } from "./zipReader";

export interface Pick {
  source: PackSource;
  names: readonly string[];
  /** Entries of a picked archive that are archives themselves, read as folders of it. */
  innerArchives?: readonly string[];
}

export type PickAnswer = { ok: true; pick: Pick } | { ok: false; key: string; values: Record<string, string> };

export async function openArchivePick(filePath: string, bytes: RandomAccessSource): Promise<PickAnswer> {
  const opened = await openZip(bytes).catch((error: unknown) => ({ ok: false as const, error: failureText(error) }));
  if (!opened.ok) return { ok: false, key: "pack.errors.import.unreadableArchive", values: { reason: opened.error } };
  return { ok: true, pick: { source: archiveSource(opened.value, filePath), names: opened.value.paths } };
}

export async function openFolderPick(
  folderPath: string,
  readDir: (path: string) => Promise<ListedEntry[]>,
  readStart: ReadStart,
): Promise<PickAnswer> {
  try {
    const listing = await readDirRecursive(folderPath, readDir);
    return { ok: true, pick: { source: folderSource(folderPath, readStart), names: folderNames(listing, folderPath) } };
  } catch (error) {
    return { ok: false, key: "pack.errors.import.unreadableFolder", values: { reason: failureText(error) } };
  }
}
