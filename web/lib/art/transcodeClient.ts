// Runs one image conversion in a worker (transcodeWorker.ts), where decoding a large image and
// encoding it again do not hold the page's thread: the window keeps answering while it runs.
import type { TranscodeTarget } from "./imageCodec";

export interface TranscodeRequest extends TranscodeTarget {
  file: Blob;
}

/** "unavailable": the worker cannot decode or draw here (no worker canvas); the page must do it. */
export type TranscodeAnswer =
  { kind: "encoded"; blob: Blob | null } | { kind: "undecodable" } | { kind: "unavailable" };

export interface TranscodeWorker {
  postMessage(message: TranscodeRequest): void;
  onmessage: ((event: MessageEvent<TranscodeAnswer>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  terminate(): void;
}

function startWorker(): TranscodeWorker | null {
  if (typeof Worker === "undefined") return null;
  try {
    return new Worker(new URL("./transcodeWorker.ts", import.meta.url), {
      type: "module",
    }) as unknown as TranscodeWorker;
  } catch {
    return null;
  }
}

/** The conversion as a worker of its own answers it; a worker that cannot start or that fails answers "unavailable". */
export function transcodeApart(
  request: TranscodeRequest,
  start: () => TranscodeWorker | null = startWorker,
): Promise<TranscodeAnswer> {
  const worker = start();
  if (!worker) return Promise.resolve({ kind: "unavailable" });
  return new Promise((resolve) => {
    const finish = (answer: TranscodeAnswer) => {
      worker.onmessage = null;
      worker.onerror = null;
      worker.terminate();
      resolve(answer);
    };
    worker.onmessage = (event) => finish(event.data);
    worker.onerror = (event) => {
      event.preventDefault?.();
      finish({ kind: "unavailable" });
    };
    worker.postMessage(request);
  });
}
