// The page's canvas as the image backend: decoding through an image element, drawing stretched,
// encoding with the asked type and quality.
import type { DecodedImage, EncodedType, ImageBackend } from "./imageCodec";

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
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("Failed to get the canvas drawing context.");
    context.drawImage(image, 0, 0, width, height);
    return new Promise((resolve) => (quality === undefined ? canvas.toBlob(resolve, type) : canvas.toBlob(resolve, type, quality)));
  },
};
