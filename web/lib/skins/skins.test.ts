import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { ALEX_SKIN, STEVE_SKIN } from "./defaultSkins";
import { buildMask, loadMasks, maskFor, type MaskSet } from "./masks";
import { makePng, type PngFixture } from "./pngFixtures";
import { decodeSkinPng, encodeSkinPng, SKIN_NOT_PNG, SKIN_UNREADABLE, type RgbaImage } from "./png";
import { detectSkinType, getSkinResolution } from "./skinFacts";
import { processSkin, SKIN_MASK_MISSING } from "./skinImage";

const W = 13,
  H = 11; // odd sizes, so packed rows end mid-byte and Adam7 passes are uneven
const v = (x: number, y: number, c = 0) => (x * 7 + y * 3 + c * 5) % 256;
const palette = Array.from({ length: 256 }, (_, i) => [i, 255 - i, (i * 3) % 256] as [number, number, number]);

type Case = [string, Omit<PngFixture, "width" | "height">, (x: number, y: number) => number[]];
const DECODES: Case[] = [
  [
    "8-bit palette",
    { colourType: 3, depth: 8, palette, samples: (x, y) => [v(x, y)] },
    (x, y) => [...palette[v(x, y)]!, 255],
  ],
  [
    "4-bit palette with alpha",
    {
      colourType: 3,
      depth: 4,
      palette: palette.slice(0, 16),
      transparency: [0, 128],
      samples: (x, y) => [v(x, y) % 16],
    },
    (x, y) => [...palette[v(x, y) % 16]!, [0, 128][v(x, y) % 16] ?? 255],
  ],
  [
    "1-bit grey",
    { colourType: 0, depth: 1, samples: (x, y) => [(x + y) % 2] },
    (x, y) => ((x + y) % 2 ? [255, 255, 255, 255] : [0, 0, 0, 255]),
  ],
  [
    "2-bit grey",
    { colourType: 0, depth: 2, samples: (x, y) => [v(x, y) % 4] },
    (x, y) => [85 * (v(x, y) % 4), 85 * (v(x, y) % 4), 85 * (v(x, y) % 4), 255],
  ],
  [
    "16-bit grey with a colour key",
    {
      colourType: 0,
      depth: 16,
      transparency: [0x12, 0x34],
      samples: (x, y) => [x === 2 && y === 3 ? 0x1234 : 0xab00 + x],
    },
    (x, y) => (x === 2 && y === 3 ? [0x12, 0x12, 0x12, 0] : [0xab, 0xab, 0xab, 255]),
  ],
  [
    "16-bit grey and alpha",
    { colourType: 4, depth: 16, samples: (x, y) => [v(x, y) << 8, (v(x, y, 1) << 8) | 0xff] },
    (x, y) => [v(x, y), v(x, y), v(x, y), v(x, y, 1)],
  ],
  [
    "8-bit RGB",
    { colourType: 2, depth: 8, samples: (x, y) => [v(x, y), v(x, y, 1), v(x, y, 2)] },
    (x, y) => [v(x, y), v(x, y, 1), v(x, y, 2), 255],
  ],
  [
    "16-bit RGBA",
    { colourType: 6, depth: 16, samples: (x, y) => [0, 1, 2, 3].map((c) => (v(x, y, c) << 8) | 0x7f) },
    (x, y) => [0, 1, 2, 3].map((c) => v(x, y, c)),
  ],
  [
    "interlaced 8-bit RGBA",
    { colourType: 6, depth: 8, interlaced: true, samples: (x, y) => [0, 1, 2, 3].map((c) => v(x, y, c)) },
    (x, y) => [0, 1, 2, 3].map((c) => v(x, y, c)),
  ],
  [
    "interlaced 8-bit palette",
    { colourType: 3, depth: 8, interlaced: true, palette, samples: (x, y) => [v(x, y)] },
    (x, y) => [...palette[v(x, y)]!, 255],
  ],
  [
    "interlaced 4-bit palette with alpha",
    {
      colourType: 3,
      depth: 4,
      interlaced: true,
      palette: palette.slice(0, 16),
      transparency: [7, 9],
      samples: (x, y) => [v(x, y) % 16],
    },
    (x, y) => [...palette[v(x, y) % 16]!, [7, 9][v(x, y) % 16] ?? 255],
  ],
  [
    "interlaced 1-bit palette",
    { colourType: 3, depth: 1, interlaced: true, palette: palette.slice(0, 2), samples: (x, y) => [(x * y) % 2] },
    (x, y) => [...palette[(x * y) % 2]!, 255],
  ],
  [
    "interlaced 2-bit grey with a colour key",
    { colourType: 0, depth: 2, interlaced: true, transparency: [0, 2], samples: (x, y) => [v(x, y) % 4] },
    (x, y) => [85 * (v(x, y) % 4), 85 * (v(x, y) % 4), 85 * (v(x, y) % 4), v(x, y) % 4 === 2 ? 0 : 255],
  ],
  [
    "interlaced 16-bit grey",
    { colourType: 0, depth: 16, interlaced: true, samples: (x, y) => [v(x, y) << 8] },
    (x, y) => [v(x, y), v(x, y), v(x, y), 255],
  ],
];

const pixel = (image: RgbaImage, x: number, y: number) => [
  ...image.data.subarray((y * image.width + x) * 4, (y * image.width + x) * 4 + 4),
];

function opaqueCount(png: Uint8Array): number {
  const decoded = decodeSkinPng(png);
  if (!decoded.ok) throw new Error(decoded.message);
  let count = 0;
  for (let i = 3; i < decoded.image.data.length; i += 4) if (decoded.image.data[i] !== 0) count++;
  return count;
}

const solid = (size: number, rgba = [200, 100, 50, 255]): RgbaImage => {
  const data = new Uint8Array(size * size * 4);
  for (let i = 0; i < data.length; i += 4) data.set(rgba, i);
  return { width: size, height: size, data };
};

describe("reading skin PNGs", () => {
  const cases = DECODES.flatMap(([name, fixture, expected]) => [
    [name, fixture, expected] as Case,
    [`${name}, every row filter`, { ...fixture, filtered: true }, expected] as Case,
  ]);
  it.each(cases)("%s decodes to 8-bit RGBA", (_name, fixture, expected) => {
    const decoded = decodeSkinPng(makePng({ width: W, height: H, ...fixture }));
    if (!decoded.ok) throw new Error(`${decoded.message}: ${decoded.detail}`);
    expect(decoded.image.data.length).toBe(W * H * 4);
    for (let y = 0; y < H; y++)
      for (let x = 0; x < W; x++) expect(pixel(decoded.image, x, y), `(${x}, ${y})`).toEqual(expected(x, y));
  });

  it.each([
    ["a JPEG", new Uint8Array([0xff, 0xd8, 0xff, 0xe0, ...new Array(40).fill(0)])],
    ["a text file", new TextEncoder().encode("this is not an image, but it is long enough")],
    ["an empty file", new Uint8Array(0)],
    ["the PNG signature alone", new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])],
  ])("refuses %s as not a PNG", (_name, bytes) => {
    expect(decodeSkinPng(bytes)).toMatchObject({ ok: false, message: SKIN_NOT_PNG });
  });

  it("refuses a damaged PNG instead of guessing its pixels", () => {
    const png = makePng({ width: 64, height: 64, colourType: 6, depth: 8, samples: () => [1, 2, 3, 4] });
    expect(decodeSkinPng(png.subarray(0, 60))).toMatchObject({ ok: false, message: SKIN_UNREADABLE });
  });

  it.each([
    [
      "an interlaced 2-bit file",
      { colourType: 0, depth: 2, interlaced: true, filtered: true, samples: (x: number, y: number) => [v(x, y) % 4] },
    ],
    [
      "a filtered RGBA file",
      {
        colourType: 6,
        depth: 8,
        filtered: true,
        samples: (x: number, y: number) => [0, 1, 2, 3].map((c) => v(x, y, c)),
      },
    ],
  ] as const)("answers a value, never a throw, for damaged copies of %s", (_name, fixture) => {
    const good = makePng({ width: W, height: H, ...fixture } as PngFixture);
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31);
    for (let round = 0; round < 300; round++) {
      const bad = good.slice(0, round % 3 === 0 ? 33 + (next() % (good.length - 33)) : good.length);
      for (let flips = 0; flips < 3; flips++) bad[33 + (next() % Math.max(1, bad.length - 33))] = next() & 0xff;
      const result = decodeSkinPng(bad);
      if (result.ok) expect(result.image.data.length).toBe(result.image.width * result.image.height * 4);
      else expect([SKIN_NOT_PNG, SKIN_UNREADABLE]).toContain(result.message);
    }
  });

  it("keeps the colour of transparent and nearly transparent pixels through a write and a read", () => {
    const image: RgbaImage = { width: 2, height: 1, data: new Uint8Array([10, 20, 30, 0, 10, 20, 30, 1]) };
    const back = decodeSkinPng(encodeSkinPng(image));
    expect(back.ok && [...back.image.data]).toEqual([10, 20, 30, 0, 10, 20, 30, 1]);
  });
});

describe("skin masks", () => {
  const count = (alpha: Uint8Array) => alpha.reduce((sum, a) => sum + (a ? 1 : 0), 0);

  it.each([
    ["default", 64, 3264],
    ["slim", 64, 3136],
    ["default", 128, 3264 * 4],
    ["slim", 128, 3136 * 4],
  ] as const)("the %s mask of %i pixels has %i opaque pixels", (model, size, opaque) => {
    expect(count(buildMask(model, size).alpha)).toBe(opaque);
  });

  it.each(["default", "slim"] as const)("the 128-pixel %s mask doubles every pixel of the 64-pixel one", (model) => {
    const small = buildMask(model, 64).alpha;
    const doubled = Uint8Array.from(
      { length: 128 * 128 },
      (_, i) => small[(Math.floor(i / 128) >> 1) * 64 + ((i % 128) >> 1)]!,
    );
    expect(buildMask(model, 128).alpha).toEqual(doubled);
  });

  it("tells the arms apart at the probe pixel", () => {
    expect([buildMask("default", 64).alpha[22 * 64 + 55], buildMask("slim", 64).alpha[22 * 64 + 55]]).toEqual([255, 0]);
  });

  it("loads all four once", () => {
    const masks = loadMasks();
    expect(Object.keys(masks).sort()).toEqual(["alex_x128.png", "alex_x64.png", "steve_x128.png", "steve_x64.png"]);
    expect(loadMasks()).toBe(masks);
  });
});

describe("cleaning a skin for packaging", () => {
  const masks = loadMasks();

  it.each([
    ["a classic 64-pixel skin", "default", 64, 3264],
    ["a slim 64-pixel skin", "slim", 64, 3136],
    ["a classic 128-pixel skin, masked by its own size", "default", 128, 3264 * 4],
    ["a slim 128-pixel skin, masked by its own size", "slim", 128, 3136 * 4],
  ] as const)("%s keeps only the pixels its model uses", (_name, model, size, opaque) => {
    const result = processSkin(encodeSkinPng(solid(size)), model, masks);
    expect(result.ok && opaqueCount(result.png)).toBe(opaque);
  });

  it("keeps the colour of the pixels it makes transparent", () => {
    const result = processSkin(encodeSkinPng(solid(64, [10, 20, 30, 255])), "default", masks);
    const decoded = result.ok ? decodeSkinPng(result.png) : result;
    expect(decoded.ok && [pixel(decoded.image, 0, 0), pixel(decoded.image, 8, 0)]).toEqual([
      [10, 20, 30, 0],
      [10, 20, 30, 255],
    ]);
  });

  it.each([
    ["an image of a size no mask has", encodeSkinPng(solid(100)), masks],
    [
      "a 128-pixel skin when only the 64-pixel masks are there",
      encodeSkinPng(solid(128)),
      { "steve_x64.png": masks["steve_x64.png"] } as MaskSet,
    ],
    ["any skin before the masks are loaded", encodeSkinPng(solid(64)), {} as MaskSet],
  ])("fails %s instead of shipping it unmasked", (_name, png, set) => {
    expect(processSkin(png, "default", set)).toMatchObject({ ok: false, message: SKIN_MASK_MISSING });
  });

  it("refuses a file that is not a PNG", () => {
    expect(processSkin(new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 16]), "slim", masks)).toMatchObject({
      ok: false,
      message: SKIN_NOT_PNG,
    });
  });

  it("finds no mask for a model it does not know by its own width", () => {
    expect(maskFor(masks, "slim", 64)).toBe(masks["alex_x64.png"]);
    expect(maskFor(masks, "default", 32)).toBeUndefined();
  });
});

describe("reading a skin's model and resolution", () => {
  const withProbe = (size: number, probe: [number, number], alpha: number) => {
    const image = solid(size, [1, 2, 3, 255]);
    image.data[(probe[1] * size + probe[0]) * 4 + 3] = alpha;
    return image;
  };

  it.each([
    ["a 64-pixel skin opaque at (55, 22)", withProbe(64, [55, 22], 255), true, "Steve"],
    ["a 64-pixel skin transparent at (55, 22)", withProbe(64, [55, 22], 0), true, "Alex"],
    ["a 128-pixel skin transparent at (111, 44)", withProbe(128, [111, 44], 0), false, "Alex"],
    ["a 128-pixel skin read at the 64-pixel probe", withProbe(128, [111, 44], 0), true, "Steve"],
    ["an image too small for the probe", solid(16), true, "Alex"],
    ["a record of model slim", { model: "slim" }, true, "Alex"],
    ["a slim geometry", { geometry: "geometry.humanoid.customSlim" }, true, "Alex"],
    ["the classic geometry", { geometry: "geometry.humanoid.custom" }, true, "Steve"],
    ["a record with a buffer", { buffer: new Uint8Array(3) }, true, "Steve"],
  ] as const)("%s is %s", (_name, value, is64, model) => {
    expect(detectSkinType(value, is64)).toBe(model);
  });

  const jpeg = (width: number) =>
    new Uint8Array([
      0xff,
      0xd8,
      0xff,
      0xe0,
      0x00,
      0x04,
      0x4a,
      0x46, // an APP0 segment to skip
      0xff,
      0xc4,
      0x00,
      0x02, // a Huffman table, which is not a frame
      0xff,
      0xc0,
      0x00,
      0x11,
      0x08,
      0x00,
      0x40,
      width >> 8,
      width & 0xff,
      0x03,
    ]);

  it.each([
    [
      "a PNG 64 wide, whatever its height",
      encodeSkinPng({ width: 64, height: 32, data: new Uint8Array(64 * 32 * 4) }),
      "64x64",
    ],
    ["a PNG 128 wide", encodeSkinPng(solid(128)), "128x128"],
    ["a PNG 100 wide", encodeSkinPng(solid(100)), null],
    ["a JPEG 128 wide", jpeg(128), "128x128"],
    ["a JPEG 1024 wide", jpeg(1024), "1024x1024"],
    ["a GIF", new TextEncoder().encode("GIF89a@\u0000@\u0000"), null],
    ["a truncated JPEG", new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0x00]), null],
  ])("%s gives %s", (_name, bytes, resolution) => {
    expect(getSkinResolution(bytes)).toBe(resolution);
  });

  it("logs a missing file", () => {
    const logged: string[] = [];
    expect(getSkinResolution(undefined, (message) => logged.push(message))).toBeNull();
    expect(logged).toEqual(["[ERROR] [importer] [getSkinResolution] → Skin texture file not found"]);
  });
});

describe("the default skins", () => {
  it.each([
    ["Steve", STEVE_SKIN],
    ["Alex", ALEX_SKIN],
  ] as const)("%s is a 64-pixel texture of its model, inside its mask", (model, skin) => {
    const decoded = decodeSkinPng(
      new Uint8Array(readFileSync(join(__dirname, "..", "..", "public", skin.url_blob_path))),
    );
    if (!decoded.ok) throw new Error(decoded.message);
    expect([decoded.image.width, decoded.image.height, detectSkinType(decoded.image, true)]).toEqual([64, 64, model]);
    const mask = buildMask(skin.model, 64).alpha;
    const outside = mask.filter((used, i) => !used && decoded.image.data[i * 4 + 3] !== 0);
    expect(outside.length).toBe(0);
  });
});
