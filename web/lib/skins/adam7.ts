// Interlaced PNGs of fewer than 8 bits per sample (palette or grey), which the codec does not
// unpack: inflated and de-interlaced here into the codec's own packed, non-interlaced form.
import { unzlibSync } from "fflate";
import type { DecodedPng } from "fast-png";
import { joinedBytes } from "@/lib/bytes";

const PASSES = [
  [0, 0, 8, 8],
  [4, 0, 8, 8],
  [0, 4, 4, 8],
  [2, 0, 4, 4],
  [0, 2, 2, 4],
  [1, 0, 2, 2],
  [0, 1, 1, 2],
] as const;

function paeth(a: number, b: number, c: number): number {
  const p = a + b - c,
    pa = Math.abs(p - a),
    pb = Math.abs(p - b),
    pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/** Undoes one scanline's filter in place; samples narrower than a byte filter byte by byte. */
function unfilter(filter: number, line: Uint8Array, previous: Uint8Array): void {
  for (let i = 0; i < line.length; i++) {
    const left = i > 0 ? line[i - 1]! : 0,
      up = previous[i]!,
      upLeft = i > 0 ? previous[i - 1]! : 0;
    switch (filter) {
      case 0:
        break;
      case 1:
        line[i] = (line[i]! + left) & 0xff;
        break;
      case 2:
        line[i] = (line[i]! + up) & 0xff;
        break;
      case 3:
        line[i] = (line[i]! + ((left + up) >> 1)) & 0xff;
        break;
      case 4:
        line[i] = (line[i]! + paeth(left, up, upLeft)) & 0xff;
        break;
      default:
        throw new Error(`unknown scanline filter ${filter}`);
    }
  }
}

export function decodeInterlacedLowDepth(bytes: Uint8Array): DecodedPng {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let width = 0,
    height = 0,
    depth = 0,
    colourType = -1;
  let palette: number[][] | undefined;
  let transparency: Uint8Array | undefined;
  const idat: Uint8Array[] = [];
  for (let at = 8; at + 8 <= bytes.length;) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (data.length !== length) throw new Error(`the ${type} chunk is cut short`);
    if (type === "IHDR") {
      width = view.getUint32(at + 8);
      height = view.getUint32(at + 12);
      depth = data[8]!;
      colourType = data[9]!;
    } else if (type === "PLTE") {
      palette = Array.from({ length: Math.floor(length / 3) }, (_, i) => [
        data[i * 3]!,
        data[i * 3 + 1]!,
        data[i * 3 + 2]!,
      ]);
    } else if (type === "tRNS") transparency = data;
    else if (type === "IDAT") idat.push(data);
    else if (type === "IEND") break;
    at += 12 + length;
  }
  if (colourType !== 0 && colourType !== 3)
    throw new Error(`colour type ${colourType} cannot have ${depth} bits per sample`);
  if (colourType === 3 && !palette) throw new Error("the palette is missing");

  const raw = unzlibSync(joinedBytes(idat));

  const rowBytes = Math.ceil((width * depth) / 8);
  const out = new Uint8Array(rowBytes * height);
  const mask = (1 << depth) - 1;
  let offset = 0;
  for (const [x0, y0, dx, dy] of PASSES) {
    const passWidth = Math.ceil((width - x0) / dx),
      passHeight = Math.ceil((height - y0) / dy);
    if (passWidth <= 0 || passHeight <= 0) continue;
    const lineBytes = Math.ceil((passWidth * depth) / 8);
    let previous = new Uint8Array(lineBytes);
    for (let row = 0; row < passHeight; row++) {
      if (offset + 1 + lineBytes > raw.length) throw new Error("the image data is shorter than its size says");
      const line = raw.slice(offset + 1, offset + 1 + lineBytes);
      unfilter(raw[offset]!, line, previous);
      offset += 1 + lineBytes;
      const y = y0 + row * dy;
      for (let column = 0; column < passWidth; column++) {
        const bit = column * depth;
        const sample = (line[bit >> 3]! >> (8 - depth - (bit & 7))) & mask;
        const outBit = (x0 + column * dx) * depth;
        out[y * rowBytes + (outBit >> 3)]! |= sample << (8 - depth - (outBit & 7));
      }
      previous = line;
    }
  }

  const decoded: DecodedPng = { width, height, depth: depth as DecodedPng["depth"], channels: 1, data: out, text: {} };
  if (palette)
    decoded.palette = palette.map((colour, i) => (transparency ? [...colour, transparency[i] ?? 255] : colour));
  else if (transparency && transparency.length >= 2)
    decoded.transparency = new Uint16Array([(transparency[0]! << 8) | transparency[1]!]);
  return decoded;
}
