// Draws the pack-type tiles' animation frames (24 per tile) as PNG files under public/gif, so the
// pictures are our own and made at build time. Deterministic: same bytes on every build.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const SIZE = 96;
const CELL = 6;
const FRAMES = 24;
const out = join(dirname(fileURLToPath(import.meta.url)), "..", "public", "gif");

const TILES = {
  skin_pack: {
    colour: [0x87, 0xbe, 0x84],
    glyph: [
      "....####....",
      "...######...",
      "...#.##.#...",
      "...######...",
      "....####....",
      "..########..",
      ".##########.",
      ".#.######.#.",
      ".#.######.#.",
      "...##..##...",
      "...##..##...",
      "...##..##...",
    ],
  },
  world_icon: {
    colour: [0xff, 0xa5, 0xc2],
    glyph: [
      "....####....",
      "..########..",
      ".###..#####.",
      ".##....####.",
      "####..######",
      "#####..#####",
      "######...###",
      "######....##",
      ".#####...##.",
      ".########...",
      "..########..",
      "....####....",
    ],
  },
  dynamic_world: {
    colour: [0x74, 0x63, 0xe3],
    glyph: [
      "............",
      ".##......##.",
      ".###....###.",
      "..###..###..",
      "...######...",
      "....####....",
      "....####....",
      "...######...",
      "..###..###..",
      ".###....###.",
      ".##......##.",
      "............",
    ],
  },
  texture_pack: {
    colour: [0xfd, 0xd3, 0x7b],
    glyph: [
      "############",
      "#..##..##..#",
      "#..##..##..#",
      "############",
      "##..##..##..",
      "##..##..##..",
      "############",
      "#..##..##..#",
      "#..##..##..#",
      "############",
      "##..##..##..",
      "############",
    ],
  },
  mashup: {
    colour: [0x3e, 0xaf, 0xcd],
    glyph: [
      "######......",
      "#....#......",
      "#....#......",
      "#...######..",
      "#...#.#..#..",
      "######...#..",
      "....#....#..",
      "....###########",
      "......#....#",
      "......#....#",
      "......#....#",
      "......######",
    ],
  },
  add_on: {
    colour: [0x3e, 0xaf, 0xcd],
    glyph: [
      "....##......",
      "...####.....",
      "...####.....",
      ".#########..",
      ".##########.",
      ".#########..",
      "..########..",
      ".##########.",
      ".#########..",
      "...####.....",
      "...####.....",
      "....##......",
    ],
  },
};

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buffer) {
  let c = 0xffffffff;
  for (const byte of buffer) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}
function png(pixels, size = SIZE) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc((size * 4 + 1) * size);
  for (let y = 0; y < size; y += 1) pixels.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

function frame({ colour, glyph }, index) {
  const pixels = Buffer.alloc(SIZE * SIZE * 4);
  const phase = (index / (FRAMES - 1)) * Math.PI;
  const lift = Math.round(Math.sin(phase) * 2);
  const glow = index / (FRAMES - 1);
  for (let y = 0; y < SIZE; y += 1) {
    for (let x = 0; x < SIZE; x += 1) {
      const at = (y * SIZE + x) * 4;
      const row = glyph[Math.floor(y / CELL) - 2 + lift];
      const cell = row?.[Math.floor(x / CELL) - 2];
      if (cell === "#") {
        // A light band sweeps across the glyph as the animation plays.
        const band = Math.abs(x + y - glow * SIZE * 2) < 18 ? 60 : 0;
        const edge = x % CELL === 0 || y % CELL === 0 ? -30 : 0;
        pixels[at] = Math.min(255, Math.max(0, colour[0] + band + edge));
        pixels[at + 1] = Math.min(255, Math.max(0, colour[1] + band + edge));
        pixels[at + 2] = Math.min(255, Math.max(0, colour[2] + band + edge));
        pixels[at + 3] = 255;
      }
    }
  }
  return png(pixels);
}

for (const [name, tile] of Object.entries(TILES)) {
  for (let index = 0; index < FRAMES; index += 1) {
    const path = join(out, name, `${name}_${String(index).padStart(2, "0")}.png`);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, frame(tile, index));
  }
}

// The page icon: a raspberry "V" on night blue, as an ICO that holds one 32 x 32 PNG.
const ICON = 32;
const iconPixels = Buffer.alloc(ICON * ICON * 4);
for (let y = 0; y < ICON; y += 1) {
  for (let x = 0; x < ICON; x += 1) {
    const at = (y * ICON + x) * 4;
    const stroke =
      y >= 6 && y <= 26 && (Math.abs(x - (6 + (y - 6) * 0.5)) < 2.5 || Math.abs(x - (26 - (y - 6) * 0.5)) < 2.5);
    const [r, g, b] = stroke ? [0xc7, 0x1b, 0x77] : [0x24, 0x32, 0x6a];
    iconPixels.set([r, g, b, 255], at);
  }
}
const iconPng = png(iconPixels, ICON);
const directory = Buffer.alloc(22);
directory.writeUInt16LE(0, 0);
directory.writeUInt16LE(1, 2);
directory.writeUInt16LE(1, 4);
directory.set([ICON, ICON, 0, 0], 6);
directory.writeUInt16LE(1, 10);
directory.writeUInt16LE(32, 12);
directory.writeUInt32LE(iconPng.length, 14);
directory.writeUInt32LE(22, 18);
writeFileSync(join(out, "..", "favicon.ico"), Buffer.concat([directory, iconPng]));
