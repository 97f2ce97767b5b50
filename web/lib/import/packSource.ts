// Where an import's files are read from: the picked archive through the page's zip reader, or
// the picked folder through the file service. Both answer the same way, so the analysis and
// the readers do not care which kind of pick they work on.
import { failureText } from "@/lib/failureText";
import { findEntry, readEntry, type ZipArchive } from "./zipReader";

export type ReadAnswer = { ok: true; bytes: Uint8Array } | { ok: false; missing: boolean; error: string };

export interface PackSource {
  readonly isFolder: boolean;
  /** The picked file or folder as the dialog returned it. */
  readonly root: string;
  /** The archive, for a pick that is one; the readers' pack handles name it. */
  readonly archive: ZipArchive | null;
  /** Reads an entry by its "/"-separated name relative to the root. */
  read(name: string): Promise<ReadAnswer>;
}

/** Manifests, texts and skin lists are small; anything larger is refused rather than held. */
export const TEXT_LIMIT = 8 * 1024 * 1024;

export function archiveSource(archive: ZipArchive, filePath: string): PackSource {
  return {
    isFolder: false,
    root: filePath,
    archive,
    async read(name) {
      const entry = findEntry(archive, name);
      if (!entry || entry.isFolder) return { ok: false, missing: true, error: `${name} is not in the archive` };
      const read = await readEntry(archive, entry, TEXT_LIMIT);
      return read.ok ? { ok: true, bytes: read.value } : { ok: false, missing: false, error: read.error };
    },
  };
}

export function joinUnder(root: string, name: string): string {
  const base = root.replaceAll("\\", "/").replace(/\/+$/, "");
  return `${base}/${name.replace(/^\/+/, "")}`;
}

/** A folder pick; `readFile` is the file service's, or a fake in tests. */
export function folderSource(folderPath: string, readFile: (path: string) => Promise<Uint8Array>): PackSource {
  return {
    isFolder: true,
    root: folderPath,
    archive: null,
    async read(name) {
      try {
        return { ok: true, bytes: await readFile(joinUnder(folderPath, name)) };
      } catch (error) {
        return { ok: false, missing: false, error: failureText(error) };
      }
    },
  };
}

// Drops a leading byte-order mark (the decoder's default), which JSON.parse would refuse and
// the ".lang" split would make part of the first key.
const utf8 = new TextDecoder("utf-8");

export function decodeText(bytes: Uint8Array): string {
  return utf8.decode(bytes);
}

export type JsonAnswer = { ok: true; value: unknown } | { ok: false; missing: boolean; error: string };

export async function readJson(source: PackSource, name: string): Promise<JsonAnswer> {
  const read = await source.read(name);
  if (!read.ok) return read;
  try {
    return { ok: true, value: JSON.parse(decodeText(read.bytes)) };
  } catch (error) {
    return { ok: false, missing: false, error: `${name} is not valid JSON: ${failureText(error)}` };
  }
}
