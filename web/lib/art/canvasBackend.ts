// The page's canvas as the image backend: decoding through an image element, drawing stretched,
// encoding with the asked type and quality. A whole file to convert goes to a worker's canvas
// instead, and comes back here only where the web view gives workers none.
import {
  transcodeOnPage,
  type DecodedImage,
  type EncodedType,
  type ImageBackend,
  type PixelImage,
  type TranscodeTarget,
} from "./imageCodec";
import { transcodeApart } from "./transcodeClient";

function encoded(canvas: HTMLCanvasElement, type: EncodedType, quality?: number): Promise<Blob | null> {
  return new Promise((resolve) =>
    quality === undefined ? canvas.toBlob(resolve, type) : canvas.toBlob(resolve, type, quality),
  );
}

function canvasOf(width: number, height: number): { canvas: HTMLCanvasElement; context: CanvasRenderingContext2D } {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Failed to get the canvas drawing context.");
  return { canvas, context };
}

async function decoded(src: string): Promise<HTMLImageElement> {
  const image = new Image();
  image.src = src;
  await image.decode();
  return image;
}

export const canvasBackend: ImageBackend = {
  async load(file: Blob): Promise<DecodedImage> {
    const src = URL.createObjectURL(file);
    try {
      const image = await decoded(src);
      return { width: image.naturalWidth, height: image.naturalHeight, src };
    } catch (error) {
      URL.revokeObjectURL(src);
      throw error;
    }
  },

  release(src: string): void {
    if (src.startsWith("blob:")) URL.revokeObjectURL(src);
  },

  async render(src: string, width: number, height: number, type: EncodedType, quality?: number): Promise<Blob | null> {
    const image = await decoded(src);
    const { canvas, context } = canvasOf(width, height);
    context.drawImage(image, 0, 0, width, height);
    return encoded(canvas, type, quality);
  },

  async renderPixels(pixels: PixelImage, type: EncodedType, quality?: number): Promise<Blob | null> {
    const { canvas, context } = canvasOf(pixels.width, pixels.height);
    context.putImageData(new ImageData(new Uint8ClampedArray(pixels.data), pixels.width, pixels.height), 0, 0);
    return encoded(canvas, type, quality);
  },

  async transcode(file: Blob, target: TranscodeTarget): Promise<Blob | null> {
    const apart = await transcodeApart({ file, ...target });
    if (apart.kind === "encoded") return apart.blob;
    if (apart.kind === "undecodable") throw new Error("the image could not be decoded");
    return transcodeOnPage(canvasBackend, file, target);
  },
};
