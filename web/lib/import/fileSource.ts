// A file on disk as bytes the zip reader can read at any offset: its size once from the file
// service, then each read a ranged read, so the page holds only the pieces it asks for.
import { READ_RANGE_LIMIT, readFileRange, stat } from "../shell/fs";
import type { RandomAccessSource, ZipResult } from "./zipReader";

const reasonOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// A read longer than one ranged read allows is put together from several, in order.
async function readPieces(path: string, offset: number, length: number): Promise<Uint8Array> {
  if (length <= READ_RANGE_LIMIT) return readFileRange(path, offset, length);
  const joined = new Uint8Array(length);
  let filled = 0;
  while (filled < length) {
    const piece = await readFileRange(path, offset + filled, Math.min(READ_RANGE_LIMIT, length - filled));
    joined.set(piece, filled);
    filled += piece.length;
    // The file ended (or shrank since it was opened): answer what is there; the reader checks.
    if (piece.length === 0) break;
  }
  return filled === length ? joined : joined.subarray(0, filled);
}

/** Opens `path` for ranged reads; refused paths and folders come back as the error. */
export async function fileSource(path: string): Promise<ZipResult<RandomAccessSource>> {
  let size: number;
  try {
    const info = await stat(path);
    if (!info.isFile) return { ok: false, error: `${path} is not a file` };
    size = info.size;
  } catch (error) {
    return { ok: false, error: reasonOf(error) };
  }
  return { ok: true, value: { size, read: (offset, length) => readPieces(path, offset, length) } };
}
