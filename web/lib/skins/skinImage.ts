// What the packaging does with one skin: read its pixels, clear those its model does not use, and
// write it back as PNG. The mask follows the image's own size, not the pack's resolution.
import { maskFor, type MaskSet, type SkinMask, type SkinModel } from "./masks";
import { decodeSkinPng, encodeSkinPng, readPngHeader, type RgbaImage } from "./png";

export type SkinResult = { ok: true; png: Uint8Array } | { ok: false; message: string; detail?: string };

export const SKIN_MASK_MISSING = "pack.errors.skinMaskMissing";

/** Pixels the mask leaves out (or that lie outside it) lose their alpha; colours stay as they are. */
export function cleanUnusedPixels(image: RgbaImage, mask: SkinMask): RgbaImage {
  const data = new Uint8Array(image.data);
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      const used = x < mask.size && y < mask.size && mask.alpha[y * mask.size + x] !== 0;
      if (!used) data[(y * image.width + x) * 4 + 3] = 0;
    }
  }
  return { width: image.width, height: image.height, data };
}

export function processSkin(bytes: Uint8Array, model: SkinModel, masks: MaskSet): SkinResult {
  const header = readPngHeader(bytes);
  // Checked before decoding: a skin with no mask of its size is never shipped, masked or not.
  if (header && !maskFor(masks, model, header.width)) {
    return {
      ok: false,
      message: SKIN_MASK_MISSING,
      detail: `no ${model} mask for an image ${header.width} pixels wide`,
    };
  }
  const decoded = decodeSkinPng(bytes);
  if (!decoded.ok) return decoded;
  const mask = maskFor(masks, model, decoded.image.width)!;
  return { ok: true, png: encodeSkinPng(cleanUnusedPixels(decoded.image, mask)) };
}
