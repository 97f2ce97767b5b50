// Reads and writes skin textures as raw 8-bit RGBA with a PNG codec. A canvas would premultiply
// alpha and lose the colour of transparent pixels, which the game still shows on outer layers.
import { failureText } from "@/lib/failureText";
import { decode, encode, hasPngSignature, type DecodedPng } from "fast-png";
import { decodeInterlacedLowDepth } from "./adam7";

export interface RgbaImage {
  width: number;
  height: number;
  /** width * height * 4 bytes, rows top to bottom, not premultiplied. */
  data: Uint8Array;
}

export type ImageResult = { ok: true; image: RgbaImage } | { ok: false; message: string; detail?: string };

export const SKIN_NOT_PNG = "pack.errors.skinNotPng";
export const SKIN_UNREADABLE = "pack.errors.skinUnreadable";

// Far above any skin (the largest resolution is 1024), low enough that a hostile header cannot
// make the page allocate gigabytes before a single pixel is read.
const MAX_SIDE = 4096;

export interface PngHeader {
  width: number;
  height: number;
  depth: number;
  colourType: number;
  interlaced: boolean;
}

/** The header chunk's facts, or null when the bytes do not start like a PNG. */
export function readPngHeader(bytes: Uint8Array): PngHeader | null {
  if (bytes.length < 29 || !hasPngSignature(bytes)) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (String.fromCharCode(...bytes.subarray(12, 16)) !== "IHDR") return null;
  return {
    width: view.getUint32(16),
    height: view.getUint32(20),
    depth: bytes[24]!,
    colourType: bytes[25]!,
    interlaced: bytes[28] === 1,
  };
}

export function decodeSkinPng(bytes: Uint8Array): ImageResult {
  const header = readPngHeader(bytes);
  if (!header) return { ok: false, message: SKIN_NOT_PNG };
  if (header.width === 0 || header.height === 0 || header.width > MAX_SIDE || header.height > MAX_SIDE) {
    return { ok: false, message: SKIN_UNREADABLE, detail: `image of ${header.width} x ${header.height} pixels` };
  }
  try {
    // The codec cannot unpack interlaced images of fewer than 8 bits per sample.
    const decoded = header.interlaced && header.depth < 8 ? decodeInterlacedLowDepth(bytes) : decode(bytes);
    return { ok: true, image: toRgba8(decoded) };
  } catch (error) {
    return { ok: false, message: SKIN_UNREADABLE, detail: failureText(error) };
  }
}

export function encodeSkinPng(image: RgbaImage): Uint8Array {
  return encode({ width: image.width, height: image.height, data: image.data, depth: 8, channels: 4 });
}

function toRgba8(png: DecodedPng): RgbaImage {
  const { width, height, depth, channels } = png;
  const indexed = png.palette !== undefined;
  const max = (1 << Math.min(depth, 8)) - 1;
  const rowSamples = width * channels;
  const rowBytes = depth < 8 ? Math.ceil((rowSamples * depth) / 8) : rowSamples;
  const raw = png.data;
  if (raw.length < rowBytes * height) throw new Error("the image data is shorter than its size says");
  const sample = (row: number, index: number): number => {
    if (depth === 16) return raw[row * rowSamples + index]!;
    if (depth === 8) return raw[row * rowSamples + index]!;
    const bit = index * depth;
    const byte = raw[row * rowBytes + (bit >> 3)]!;
    return (byte >> (8 - depth - (bit & 7))) & max;
  };
  const to8 = (value: number) => (depth === 16 ? value >> 8 : depth === 8 ? value : Math.round((value * 255) / max));
  const key = png.transparency;
  const out = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const first = x * channels;
      const o = (y * width + x) * 4;
      if (indexed) {
        const colour = png.palette![sample(y, first)];
        if (!colour) throw new Error("a pixel names a colour the palette does not have");
        out[o] = colour[0]!;
        out[o + 1] = colour[1]!;
        out[o + 2] = colour[2]!;
        out[o + 3] = colour[3] ?? 255;
        continue;
      }
      const s = Array.from({ length: channels }, (_, c) => sample(y, first + c));
      const grey = channels <= 2;
      out[o] = to8(s[0]!);
      out[o + 1] = to8(grey ? s[0]! : s[1]!);
      out[o + 2] = to8(grey ? s[0]! : s[2]!);
      if (channels === 2 || channels === 4) out[o + 3] = to8(s[channels - 1]!);
      else {
        // A colour key in the transparency chunk makes exactly that colour transparent.
        const keyed = key !== undefined && key.length >= channels && s.every((value, c) => value === key[c]);
        out[o + 3] = keyed ? 0 : 255;
      }
    }
  }
  return { width, height, data: out };
}
