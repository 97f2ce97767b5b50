// Long ranged reads put together from pieces into one array, in order.
//
// Each ranged read passes through several buffers between the file service and the page, so one
// long read costs the page several times its length at once: a long read (a large archive's
// directory, say) is made of pieces. A piece is also well within what one ranged read allows.
export const READ_PIECE = 256 * 1024;

export async function readInPieces(
  readPiece: (offset: number, length: number) => Promise<Uint8Array>,
  offset: number,
  length: number,
): Promise<Uint8Array> {
  if (length <= READ_PIECE) return readPiece(offset, length);
  const joined = new Uint8Array(length);
  let filled = 0;
  while (filled < length) {
    const piece = await readPiece(offset + filled, Math.min(READ_PIECE, length - filled));
    joined.set(piece, filled);
    filled += piece.length;
    // The file ended (or shrank since it was opened): answer what is there; the reader checks.
    if (piece.length === 0) break;
  }
  return filled === length ? joined : joined.subarray(0, filled);
}
