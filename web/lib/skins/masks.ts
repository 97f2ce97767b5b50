// The four skin masks: which pixels of the game's skin layout a model uses. They are generated
// from the layout table, so no mask file can drift from it.

export type SkinModel = "default" | "slim";
export type MaskSize = 64 | 128;

export interface SkinMask {
  size: MaskSize;
  /** size * size entries, 255 where the model uses the pixel, 0 elsewhere. */
  alpha: Uint8Array;
}

type Span = readonly [number, number];

/** Rows and opaque columns (both inclusive) of the 64-pixel layout. */
const LAYOUT: readonly { rows: Span; classic: readonly Span[]; slim: readonly Span[] }[] = [
  {
    rows: [0, 7],
    classic: [
      [8, 23],
      [40, 55],
    ],
    slim: [
      [8, 23],
      [40, 55],
    ],
  },
  { rows: [8, 15], classic: [[0, 63]], slim: [[0, 63]] },
  {
    rows: [16, 19],
    classic: [
      [4, 11],
      [20, 35],
      [44, 51],
    ],
    slim: [
      [4, 11],
      [20, 35],
      [44, 49],
    ],
  },
  { rows: [20, 31], classic: [[0, 55]], slim: [[0, 53]] },
  {
    rows: [32, 35],
    classic: [
      [4, 11],
      [20, 35],
      [44, 51],
    ],
    slim: [
      [4, 11],
      [20, 35],
      [44, 49],
    ],
  },
  { rows: [36, 47], classic: [[0, 55]], slim: [[0, 53]] },
  {
    rows: [48, 51],
    classic: [
      [4, 11],
      [20, 27],
      [36, 43],
      [52, 59],
    ],
    slim: [
      [4, 11],
      [20, 27],
      [36, 41],
      [52, 57],
    ],
  },
  {
    rows: [52, 63],
    classic: [[0, 63]],
    slim: [
      [0, 45],
      [48, 61],
    ],
  },
];

/** The mask files the game's tools know them by, with the model and size each stands for. */
export const MASK_FILES = {
  "steve_x64.png": { model: "default", size: 64 },
  "steve_x128.png": { model: "default", size: 128 },
  "alex_x64.png": { model: "slim", size: 64 },
  "alex_x128.png": { model: "slim", size: 128 },
} as const satisfies Record<string, { model: SkinModel; size: MaskSize }>;

export type MaskFile = keyof typeof MASK_FILES;
export type MaskSet = Partial<Record<MaskFile, SkinMask>>;

export function buildMask(model: SkinModel, size: MaskSize): SkinMask {
  const alpha = new Uint8Array(size * size);
  const scale = size / 64;
  for (const band of LAYOUT) {
    for (const [from, to] of model === "slim" ? band.slim : band.classic) {
      for (let row = band.rows[0] * scale; row < (band.rows[1] + 1) * scale; row++) {
        alpha.fill(255, row * size + from * scale, row * size + (to + 1) * scale);
      }
    }
  }
  return { size, alpha };
}

let loaded: MaskSet | null = null;

/** Makes the four masks once per page; later calls hand back the same set. */
export function loadMasks(): MaskSet {
  if (!loaded) {
    const set: MaskSet = {};
    for (const [file, { model, size }] of Object.entries(MASK_FILES)) set[file as MaskFile] = buildMask(model, size);
    loaded = set;
  }
  return loaded;
}

/** The mask for an image of this width, or undefined when there is none (not 64 or 128, or not loaded). */
export function maskFor(masks: MaskSet, model: SkinModel, width: number): SkinMask | undefined {
  const entry = Object.entries(MASK_FILES).find(
    ([, facts]) => facts.model === (model === "slim" ? "slim" : "default") && facts.size === width,
  );
  return entry ? masks[entry[0] as MaskFile] : undefined;
}
