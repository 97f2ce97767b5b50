// Builds PNG files of any colour type, bit depth and interlacing for the skin tests, so each
// decoder path is exercised by a file whose pixels are known.
import { deflateSync } from "node:zlib";
import { joinedBytes } from "@/lib/bytes";

export type ColourType = 0 | 2 | 3 | 4 | 6;

export interface PngFixture {
  width: number;
  height: number;
  colourType: ColourType;
  depth: 1 | 2 | 4 | 8 | 16;
  interlaced?: boolean;
  /** The samples of one pixel: grey, grey+alpha, RGB, RGBA, or a palette index. */
  samples: (x: number, y: number) => number[];
  palette?: [number, number, number][];
  /** The tRNS chunk's bytes as the format lays them out for the colour type. */
  transparency?: number[];
  /** Filters row r with filter r % 5 (else every row is unfiltered), so each unfilter path is read. */
  filtered?: boolean;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

const ADAM7 = [
  [0, 0, 8, 8],
  [4, 0, 8, 8],
  [0, 4, 4, 8],
  [2, 0, 4, 4],
  [0, 2, 2, 4],
  [1, 0, 2, 2],
  [0, 1, 1, 2],
] as const;

const CHANNELS: Record<ColourType, number> = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

function paeth(a: number, b: number, c: number): number {
  const p = a + b - c,
    pa = Math.abs(p - a),
    pb = Math.abs(p - b),
    pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

function filterLine(filter: number, line: number[], previous: number[], bpp: number): number[] {
  return line.map((byte, i) => {
    const left = i >= bpp ? line[i - bpp]! : 0,
      up = previous[i] ?? 0,
      upLeft = i >= bpp ? (previous[i - bpp] ?? 0) : 0;
    const predicted = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter]!;
    return (byte - predicted) & 0xff;
  });
}

function scanlines(fixture: PngFixture, xs: number[], ys: number[], out: number[]): void {
  const bpp = Math.max(1, (CHANNELS[fixture.colourType] * fixture.depth) >> 3);
  let previous: number[] = [];
  for (const [row, y] of ys.entries()) {
    const line: number[] = [];
    let bits = 0,
      acc = 0;
    for (const x of xs) {
      for (const sample of fixture.samples(x, y)) {
        if (fixture.depth === 16) line.push(sample >> 8, sample & 0xff);
        else if (fixture.depth === 8) line.push(sample);
        else {
          acc = (acc << fixture.depth) | sample;
          bits += fixture.depth;
          if (bits === 8) {
            line.push(acc);
            acc = 0;
            bits = 0;
          }
        }
      }
    }
    if (bits > 0) line.push(acc << (8 - bits));
    const filter = fixture.filtered ? row % 5 : 0;
    out.push(filter, ...filterLine(filter, line, previous, bpp));
    previous = line;
  }
}

const range = (from: number, end: number, step: number) => {
  const values: number[] = [];
  for (let v = from; v < end; v += step) values.push(v);
  return values;
};

export function makePng(fixture: PngFixture): Uint8Array {
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, fixture.width);
  view.setUint32(4, fixture.height);
  header[8] = fixture.depth;
  header[9] = fixture.colourType;
  header[12] = fixture.interlaced ? 1 : 0;
  const raw: number[] = [];
  if (fixture.interlaced) {
    for (const [x0, y0, dx, dy] of ADAM7) {
      const xs = range(x0, fixture.width, dx),
        ys = range(y0, fixture.height, dy);
      if (xs.length > 0 && ys.length > 0) scanlines(fixture, xs, ys, raw);
    }
  } else {
    scanlines(fixture, range(0, fixture.width, 1), range(0, fixture.height, 1), raw);
  }
  const parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header)];
  if (fixture.palette) parts.push(chunk("PLTE", new Uint8Array(fixture.palette.flat())));
  if (fixture.transparency) parts.push(chunk("tRNS", new Uint8Array(fixture.transparency)));
  parts.push(chunk("IDAT", new Uint8Array(deflateSync(new Uint8Array(raw)))), chunk("IEND", new Uint8Array(0)));
  return joinedBytes(parts);
}
