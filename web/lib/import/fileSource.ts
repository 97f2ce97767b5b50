// A file on disk as bytes the zip reader can read at any offset: its size once from the file
// service, then each read a ranged read, so the page holds only the pieces it asks for.
import { readFileRange, stat } from "../shell/fs";
import type { RandomAccessSource, ZipResult } from "./zipReader";

const reasonOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Each ranged read passes through several buffers between the file service and the page, so one
// long read costs the page several times its length at once: a long read (a large archive's
// directory, say) is put together from pieces into one array, in order. A piece is also well
// within what one ranged read allows.
export const READ_PIECE = 256 * 1024;

async function readPieces(path: string, offset: number, length: number): Promise<Uint8Array> {
  if (length <= READ_PIECE) return readFileRange(path, offset, length);
  const joined = new Uint8Array(length);
  let filled = 0;
  while (filled < length) {
    const piece = await readFileRange(path, offset + filled, Math.min(READ_PIECE, length - filled));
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
