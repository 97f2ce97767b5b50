// A file on disk as bytes the zip reader can read at any offset: its size once from the file
// service, then each read a ranged read, so the page holds only the pieces it asks for. Entries
// the page cannot inflate are decoded by the native reader, which answers only the entry, and
// so are the language files whose names alone the page keeps: it answers only those lines.
import { failureText } from "@/lib/failureText";
import { listInnerArchive, readArchiveEntry, readArchiveEntryLines, readFileRange, stat } from "../shell/fs";
import { readInPieces } from "./readPieces";
import type { RandomAccessSource, ZipResult } from "./zipReader";

/** Opens `path` for ranged reads; refused paths and folders come back as the error. */
export async function fileSource(path: string): Promise<ZipResult<RandomAccessSource>> {
  let size: number;
  try {
    const info = await stat(path);
    if (!info.isFile) return { ok: false, error: `${path} is not a file` };
    size = info.size;
  } catch (error) {
    return { ok: false, error: failureText(error) };
  }
  return {
    ok: true,
    value: {
      size,
      read: (offset, length) => readInPieces((at, size) => readFileRange(path, at, size), offset, length),
      decodeEntry: (name) => readArchiveEntry(path, name),
      entryLines: (name, keys) => readArchiveEntryLines(path, name, keys),
      listInner: (name) => listInnerArchive(path, name),
      decodeInner: (within, name) => readArchiveEntry(path, name, within),
    },
  };
}
