// One image conversion in a worker of its own: decoded into a bitmap, drawn at its own size on a
// worker canvas and encoded in the asked type, all away from the page's thread.
import type { TranscodeAnswer, TranscodeRequest } from "./transcodeClient";

const scope = self as unknown as {
  postMessage: (message: TranscodeAnswer) => void;
  onmessage: ((event: MessageEvent<TranscodeRequest>) => void) | null;
};

export async function transcodeHere({ file, type, quality }: TranscodeRequest): Promise<TranscodeAnswer> {
  if (typeof createImageBitmap !== "function" || typeof OffscreenCanvas !== "function") return { kind: "unavailable" };
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    return { kind: "undecodable" };
  }
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    if (!context) return { kind: "unavailable" };
    context.drawImage(bitmap, 0, 0);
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
