// One image conversion in a worker of its own: decoded into a bitmap, drawn on a worker canvas at
// the size asked and encoded in the asked type, all away from the page's thread.
import { encode } from "fast-png";
import { targetSize } from "./imageCodec";
import type { TranscodeAnswer, TranscodeRequest } from "./transcodeClient";

// The web view's own PNG encoder took 1.9 s for a 2000-pixel picture, nearly all of it deflating
// at its fixed level; deflating at the fastest level takes about a third of that, for a file
// about an eighth larger.
const PNG_DEFLATE_LEVEL = 1;

/** The canvas's pixels as a PNG: without an alpha channel when every pixel is opaque. */
function pngOf(pixels: ImageData): Blob {
  const { width, height, data } = pixels;
  let opaque = true;
  for (let at = 3; at < data.length && opaque; at += 4) opaque = data[at] === 255;
  const samples = opaque ? new Uint8Array(width * height * 3) : data;
  if (opaque) {
    for (let from = 0, to = 0; from < data.length; from += 4, to += 3) {
      samples[to] = data[from]!;
      samples[to + 1] = data[from + 1]!;
      samples[to + 2] = data[from + 2]!;
    }
  }
  const png = encode(
    { width, height, data: samples, channels: opaque ? 3 : 4, depth: 8 },
    { zlib: { level: PNG_DEFLATE_LEVEL } },
  );
  return new Blob([png as BlobPart], { type: "image/png" });
}

const scope = self as unknown as {
  postMessage: (message: TranscodeAnswer) => void;
  onmessage: ((event: MessageEvent<TranscodeRequest>) => void) | null;
};

export async function transcodeHere({ file, ...target }: TranscodeRequest): Promise<TranscodeAnswer> {
  if (typeof createImageBitmap !== "function" || typeof OffscreenCanvas !== "function") return { kind: "unavailable" };
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    return { kind: "undecodable" };
  }
  try {
    const { width, height } = targetSize(target, bitmap.width, bitmap.height);
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext("2d");
    if (!context) return { kind: "unavailable" };
    context.imageSmoothingQuality = "high";
    context.drawImage(bitmap, 0, 0, width, height);
    const { type, quality } = target;
    if (type === "image/png")
      return { kind: "encoded", blob: pngOf(context.getImageData(0, 0, canvas.width, canvas.height)) };
    // The quality is always passed when there is one: a missing one is read as 1, as on the page.
    const blob = await canvas.convertToBlob(quality === undefined ? { type } : { type, quality });
    return { kind: "encoded", blob };
  } catch {
    return { kind: "encoded", blob: null };
  } finally {
    bitmap.close();
  }
}

scope.onmessage = (event) => {
  void transcodeHere(event.data).then((answer) => scope.postMessage(answer));
};
