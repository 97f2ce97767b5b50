// Layered image files (PSD) as JPEG: their composite image, read as raw pixels with ag-psd and
// encoded on the canvas.
import type { PixelArray, Psd } from "ag-psd";
import { checkedJpeg, JPEG_QUALITY, type ImageBackend, type PixelImage } from "./imageCodec";

const NO_COMPOSITE = "Failed to create canvas from PSD file.";

/** 16- and 32-bit documents hold wider samples; the canvas takes 8 bits. */
function to8Bit(data: PixelArray): Uint8ClampedArray {
  if (data instanceof Uint8ClampedArray) return data;
  if (data instanceof Uint8Array) return new Uint8ClampedArray(data);
  if (data instanceof Uint16Array) return Uint8ClampedArray.from(data, (sample) => sample >> 8);
  return Uint8ClampedArray.from(data, (sample) => Math.round(sample * 255));
}

export function psdJpegName(name: string): string {
  return name.replace(/\.psd$/i, ".jpg");
}

export async function convertPsdToJpeg(backend: ImageBackend, file: Blob, quality = JPEG_QUALITY): Promise<File> {
  // Loaded on first use: most projects never see a layered file.
  const { readPsd } = await import("ag-psd");
  let psd: Psd;
  try {
    psd = readPsd(await file.arrayBuffer(), {
      skipLayerImageData: true,
      skipThumbnail: true,
      skipLinkedFilesData: true,
      useImageData: true,
    });
  } catch {
    throw new Error(NO_COMPOSITE);
  }
  const composite = psd.imageData;
  if (!composite || composite.width === 0 || composite.height === 0) throw new Error(NO_COMPOSITE);
  const pixels: PixelImage = { width: composite.width, height: composite.height, data: to8Bit(composite.data) };
  const blob = await checkedJpeg(await backend.renderPixels(pixels, "image/jpeg", quality));
  return new File([blob], psdJpegName(file instanceof File ? file.name : "image.psd"), { type: "image/jpeg" });
}
