// Where an import's files are read from: the picked archive through the page's zip reader, or
// the picked folder through the file service. Both answer the same way, so the analysis and
// the readers do not care which kind of pick they work on.
import { failureText } from "@/lib/failureText";
import { parsePackJson } from "@/lib/manifests/json";
import { findEntry, pageDecodes, readEntry, type ZipArchive, type ZipEntry } from "./zipReader";

/** Why a file of the pick could not be used, where the reason is known. */
export type UnreadableReason = "missing" | "tooLarge" | "compression" | "unreadable" | "notJson" | "tooDeep";

export type ReadAnswer =
  { ok: true; bytes: Uint8Array } | { ok: false; missing: boolean; error: string; reason?: UnreadableReason };

export interface PackSource {
  readonly isFolder: boolean;
  /** The picked file or folder as the dialog returned it. */
  readonly root: string;
  /** The archive, for a pick that is one; the readers' pack handles name it. */
  readonly archive: ZipArchive | null;
  /** Reads an entry by its "/"-separated name relative to the root. */
  read(name: string): Promise<ReadAnswer>;
  /**
   * Only the lines of an entry (split at each "\n", each kept one ending with one) that hold one
   * of `keys`, where the source picks them out without the page reading the whole entry.
   */
  readLines?(name: string, keys: readonly string[]): Promise<ReadAnswer>;
}

// The page's own text and the native reader's for a method neither decodes.
const NO_DECODER = /the compression method \S+ is not supported|unsupported compression method/;

/** Manifests, texts and skin lists are small; anything larger is refused rather than held. */
export const TEXT_LIMIT = 8 * 1024 * 1024;

export function archiveSource(archive: ZipArchive, filePath: string): PackSource {
  const missing = (name: string): ReadAnswer => ({
    ok: false,
    missing: true,
    error: `${name} is not in the archive`,
    reason: "missing",
  });
  // "Compressed in a way that cannot be read here" only when no reader here knows the method: an
  // entry that the native reader decoded and found damaged (a CRC-32 or size that does not hold,
  // records that overlap) is unreadable, and its detail says what is wrong with it.
  const reasonOf = (entry: ZipEntry, error: string): UnreadableReason =>
    entry.size > TEXT_LIMIT
      ? "tooLarge"
      : !pageDecodes(entry.method) && NO_DECODER.test(error)
        ? "compression"
        : "unreadable";
  const entryLines = archive.source.entryLines?.bind(archive.source);
  return {
    isFolder: false,
    root: filePath,
    archive,
    async read(name) {
      const entry = findEntry(archive, name);
      if (!entry || entry.isFolder) return missing(name);
      const read = await readEntry(archive, entry, TEXT_LIMIT);
      if (read.ok) return { ok: true, bytes: read.value };
      return { ok: false, missing: false, error: read.error, reason: reasonOf(entry, read.error) };
    },
    // The native reader decodes the entry (with the same size and CRC-32 checks) and answers the
    // few lines asked for: a large pack's language files never cross over whole.
    ...(entryLines && {
      async readLines(name: string, keys: readonly string[]): Promise<ReadAnswer> {
        const entry = findEntry(archive, name);
        if (!entry || entry.isFolder) return missing(name);
        if (entry.size > TEXT_LIMIT)
          return {
            ok: false,
            missing: false,
            error: `cannot read ${entry.name}: ${entry.size} bytes is more than ${TEXT_LIMIT}`,
            reason: "tooLarge",
          };
        try {
          return { ok: true, bytes: await entryLines(entry.path, keys) };
        } catch (error) {
          const text = failureText(error);
          return { ok: false, missing: false, error: text, reason: reasonOf(entry, text) };
        }
      },
    }),
  };
}

export function joinUnder(root: string, name: string): string {
  const base = root.replaceAll("\\", "/").replace(/\/+$/, "");
  return `${base}/${name.replace(/^\/+/, "")}`;
}

/**
 * Reads at most `length` bytes of a file from its start; the file service's ranged read, or a
 * fake in tests. Fewer bytes come back where the file ends first.
 */
export type ReadStart = (path: string, length: number) => Promise<Uint8Array>;

/**
 * A folder pick. A file is read only up to one byte past the limit, so a huge file costs the
 * same as one just too large, as an archive entry does.
 */
export function folderSource(folderPath: string, readStart: ReadStart): PackSource {
  return {
    isFolder: true,
    root: folderPath,
    archive: null,
    async read(name) {
      let bytes: Uint8Array;
      try {
        bytes = await readStart(joinUnder(folderPath, name), TEXT_LIMIT + 1);
      } catch (error) {
        return { ok: false, missing: false, error: failureText(error), reason: "unreadable" };
      }
      if (bytes.length > TEXT_LIMIT)
        return { ok: false, missing: false, error: `${name} is more than ${TEXT_LIMIT} bytes`, reason: "tooLarge" };
      return { ok: true, bytes };
    },
  };
}

// Drops a leading byte-order mark (the decoder's default), which JSON.parse would refuse and
// the ".lang" split would make part of the first key.
const utf8 = new TextDecoder("utf-8");

export function decodeText(bytes: Uint8Array): string {
  return utf8.decode(bytes);
}

export type JsonAnswer =
  { ok: true; value: unknown } | { ok: false; missing: boolean; error: string; reason: UnreadableReason };

/** A pack's JSON file, read as the game reads it (comments allowed, nesting limited). */
export async function readJson(source: PackSource, name: string): Promise<JsonAnswer> {
  const read = await source.read(name);
  if (!read.ok) return { ...read, reason: read.reason ?? (read.missing ? "missing" : "unreadable") };
  const parsed = parsePackJson(decodeText(read.bytes));
  if (parsed.ok) return parsed;
  const what = parsed.reason === "tooDeep" ? "is nested too deep" : "is not valid JSON";
  return { ok: false, missing: false, error: `${name} ${what}: ${parsed.error}`, reason: parsed.reason };
}

/** Reads of entries inside an archive that is itself an entry of the picked archive. */
export interface InnerReads {
  read(within: string, name: string): Promise<Uint8Array>;
  lines?(within: string, name: string, keys: readonly string[]): Promise<Uint8Array>;
}

/**
 * The picked archive with its inner archives read as folders of it: "Addon/BP.mcpack/manifest.json"
 * is "manifest.json" of the inner archive "Addon/BP.mcpack", decoded natively, so nothing of the
 * inner archive but that entry crosses over to the page.
 */
export function withInnerArchives(source: PackSource, innerArchives: readonly string[], reads: InnerReads): PackSource {
  if (innerArchives.length === 0) return source;
  const split = (name: string): [within: string, entry: string] | null => {
    for (const within of innerArchives)
      if (name.startsWith(`${within}/`)) return [within, name.slice(within.length + 1)];
    return null;
  };
  const failed = (error: unknown): ReadAnswer => {
    const text = failureText(error);
    return {
      ok: false,
      missing: /not in the archive|no entry|not found/i.test(text),
      error: text,
      reason: "unreadable",
    };
  };
  const inner: PackSource = {
    isFolder: source.isFolder,
    root: source.root,
    archive: source.archive,
    async read(name) {
      const found = split(name);
      if (!found) return source.read(name);
      try {
        const bytes = await reads.read(...found);
        if (bytes.length > TEXT_LIMIT)
          return { ok: false, missing: false, error: `${name} is more than ${TEXT_LIMIT} bytes`, reason: "tooLarge" };
        return { ok: true, bytes };
      } catch (error) {
        return failed(error);
      }
    },
  };
  const lines = reads.lines;
  if (source.readLines || lines) {
    inner.readLines = async (name, keys) => {
      const found = split(name);
      if (!found) return source.readLines ? source.readLines(name, keys) : source.read(name);
      if (!lines) return inner.read(name);
      try {
        return { ok: true, bytes: await lines(...found, keys) };
      } catch (error) {
        return failed(error);
      }
    };
  }
  return inner;
}
