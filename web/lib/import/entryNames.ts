// Turns a stored entry name into text that names the same file the native unpack writes.
//
// The native unpack uses the stored bytes as the file name. A name flagged as UTF-8, and any
// unflagged name whose bytes are valid UTF-8 (what Info-ZIP writes on a UTF-8 system), is
// therefore read as UTF-8: that text is the file on disk. Only bytes that are not UTF-8 at all
// are read as code page 437, the zip format's default, since no text could name them exactly.

const FLAG_UTF8 = 1 << 11;

// Code page 437, 0x80 to 0xFF.
const CP437_HIGH =
  "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

const strictUtf8 = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
const lenientUtf8 = new TextDecoder("utf-8", { ignoreBOM: true });

export function decodeCp437(bytes: Uint8Array): string {
  let text = "";
  for (const byte of bytes) text += byte < 0x80 ? String.fromCharCode(byte) : CP437_HIGH[byte - 0x80]!;
  return text;
}

export function decodeEntryName(bytes: Uint8Array, flags: number): string {
  if (flags & FLAG_UTF8) return lenientUtf8.decode(bytes);
  try {
    return strictUtf8.decode(bytes);
  } catch {
    return decodeCp437(bytes);
  }
}
