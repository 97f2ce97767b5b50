// Image conversions behind one small interface to the page's canvas (and a worker's, for whole
// files), so their rules can be tested without one. A web view that cannot encode the asked type
// silently answers PNG: every JPEG is checked by its type and its first bytes.
import { readPngHeader } from "@/lib/skins/png";
import { fitsPackagedIcon, packagedIconSize, type Art } from "./artKinds";
import { startsLikeJpeg } from "./uploadRules";

export interface DecodedImage {
  width: number;
  height: number;
  /** An object URL the caller releases when done. */
  src: string;
}

export type EncodedType = "image/jpeg" | "image/png";

/** What a whole file is converted to: the type, and the size it is drawn at. */
export interface TranscodeTarget {
  type: EncodedType;
  quality?: number;
  /** Its own size unless it is a pack icon's that no package may hold (then stretched onto one). */
  fit?: "packagedIcon";
}

/** The size a decoded image of width x height is drawn at for `target`. */
export function targetSize(target: TranscodeTarget, width: number, height: number): { width: number; height: number } {
  return target.fit === "packagedIcon" ? packagedIconSize(width, height) : { width, height };
}

/** Raw 8-bit RGBA pixels, not premultiplied. */
export interface PixelImage {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

export interface ImageBackend {
  /** Decodes an image file; rejects when it cannot be decoded. */
  load(file: Blob): Promise<DecodedImage>;
  release(src: string): void;
  /** Draws the image at `src` stretched onto exactly width x height and encodes it; null when nothing came out. */
  render(src: string, width: number, height: number, type: EncodedType, quality?: number): Promise<Blob | null>;
  /** Encodes raw pixels at their own size; null when nothing came out. */
  renderPixels(pixels: PixelImage, type: EncodedType, quality?: number): Promise<Blob | null>;
  /**
   * Decodes an image file and encodes it as `target` asks, off the page's thread where the web
   * view can; rejects when the file cannot be decoded, null when nothing came out.
   */
  transcode(file: Blob, target: TranscodeTarget): Promise<Blob | null>;
}

/** `transcode` on the page's own thread: decoded by `load`, drawn and encoded by `render`. */
export async function transcodeOnPage(
  backend: Pick<ImageBackend, "load" | "release" | "render">,
  file: Blob,
  target: TranscodeTarget,
): Promise<Blob | null> {
  const image = await backend.load(file);
  try {
    const { width, height } = targetSize(target, image.width, image.height);
    const { type, quality } = target;
    return await (quality === undefined
      ? backend.render(image.src, width, height, type)
      : backend.render(image.src, width, height, type, quality));
  } catch {
    return null;
  } finally {
    backend.release(image.src);
  }
}

export const JPEG_QUALITY = 0.9;
/** Derived images (downscales, the thumbnail) are encoded at full quality. */
export const DERIVED_QUALITY = 1;

/** The quality is always passed: the web view reads a missing one as 1, not as its documented default. */
export async function encodeJpeg(
  backend: ImageBackend,
  src: string,
  width: number,
  height: number,
  quality: number,
): Promise<Blob> {
  return checkedJpeg(await backend.render(src, width, height, "image/jpeg", quality));
}

export async function checkedJpeg(blob: Blob | null): Promise<Blob> {
  if (!blob) throw new Error("Failed to create blob from canvas.");
  const head = new Uint8Array(await blob.slice(0, 2).arrayBuffer());
  if (blob.type !== "image/jpeg" || !startsLikeJpeg(head))
    throw new Error("The web view could not encode a JPEG image.");
  return blob;
}

async function encodePng(backend: ImageBackend, src: string, width: number, height: number): Promise<Blob> {
  const blob = await backend.render(src, width, height, "image/png");
  if (!blob || blob.type !== "image/png") throw new Error("Conversion to PNG failed");
  return blob;
}

export function withExtension(name: string, extension: string): string {
  const dot = name.lastIndexOf(".");
  return `${dot <= 0 ? name : name.slice(0, dot)}.${extension}`;
}

const nameOf = (file: Blob, fallback: string) => (file instanceof File && file.name !== "" ? file.name : fallback);

async function transcoded(backend: ImageBackend, file: Blob, target: TranscodeTarget) {
  try {
    return await backend.transcode(file, target);
  } catch {
    throw new Error("Failed to load image");
  }
}

export async function convertToJpg(backend: ImageBackend, file: Blob, name?: string): Promise<File> {
  const blob = await checkedJpeg(await transcoded(backend, file, { type: "image/jpeg", quality: JPEG_QUALITY }));
  return new File([blob], name ?? withExtension(nameOf(file, "image"), "jpg"), { type: "image/jpeg" });
}

async function pngFile(backend: ImageBackend, file: Blob, target: TranscodeTarget): Promise<File> {
  const blob = await transcoded(backend, file, target);
  if (!blob || blob.type !== "image/png") throw new Error("Conversion to PNG failed");
  return new File([blob], withExtension(nameOf(file, "image"), "png"), { type: "image/png" });
}

export const convertToPng = (backend: ImageBackend, file: Blob): Promise<File> =>
  pngFile(backend, file, { type: "image/png" });

// The first bytes a format is told by: the PNG signature and its header chunk.
const HEAD_BYTES = 33;

async function headOf(file: Blob): Promise<Uint8Array> {
  return new Uint8Array(await file.slice(0, HEAD_BYTES).arrayBuffer());
}

/**
 * The file as a pack icon a package may hold: a PNG whose header gives a size the store takes is
 * kept as it is, without being decoded; anything else is converted, and stretched onto the
 * largest such size when its own is not one.
 */
export async function asPackagedIcon(backend: ImageBackend, file: Blob): Promise<File> {
  const header = readPngHeader(await headOf(file));
  if (!header || !fitsPackagedIcon(header.width, header.height))
    return pngFile(backend, file, { type: "image/png", fit: "packagedIcon" });
  return new File([file], withExtension(nameOf(file, "image"), "png"), { type: "image/png" });
}

/** The file as a JPEG: bytes that already are one are kept as they are; anything else is converted. */
export async function asJpg(backend: ImageBackend, file: Blob): Promise<File> {
  if (!startsLikeJpeg(await headOf(file))) return convertToJpg(backend, file);
  return new File([file], withExtension(nameOf(file, "image"), "jpg"), { type: "image/jpeg" });
}

export async function blobToDataUrl(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = "";
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return `data:${blob.type};base64,${btoa(binary)}`;
}

/** The bytes of a data URL: the text after its first comma, read as standard Base64. */
export function dataURLToArrayBuffer(dataURL: string): ArrayBuffer {
  const binary = atob(dataURL.slice(dataURL.indexOf(",") + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

/**
 * The art stretched onto width x height (no cropping) as a new art shown from a data URL. The
 * type is the one asked, else the source file's; anything but PNG is written as JPEG.
 */
export async function downscaleImage(
  backend: ImageBackend,
  art: Art,
  width: number,
  height: number,
  mimeType?: EncodedType,
): Promise<Art> {
  const type: EncodedType = (mimeType ?? art.file?.type) === "image/png" ? "image/png" : "image/jpeg";
  const blob =
    type === "image/jpeg"
      ? await encodeJpeg(backend, art.url_blob_path, width, height, DERIVED_QUALITY)
      : await encodePng(backend, art.url_blob_path, width, height);
  const name = art.file?.name ?? withExtension("image", type === "image/png" ? "png" : "jpg");
  return {
    url_blob_path: await blobToDataUrl(blob),
    file: new File([blob], name, { type }),
    path: art.path ?? "",
    virtual_path: "",
  };
}

/** The store thumbnail made from the key art at packaging: 800 x 450, JPEG at full quality. */
export async function makeThumbnail(
  backend: ImageBackend,
  keyArt: Art,
  fileName: string,
  targetPath: string,
): Promise<Art> {
  const blob = await encodeJpeg(backend, keyArt.url_blob_path, 800, 450, DERIVED_QUALITY);
  return {
    url_blob_path: await blobToDataUrl(blob),
    file: new File([blob], fileName, { type: "image/jpeg" }),
    path: targetPath,
    virtual_path: "",
  };
}
