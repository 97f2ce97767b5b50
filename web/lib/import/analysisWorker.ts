// The analysis of a picked archive, run in a worker of its own: the directory of a large archive
// and what walking its names leaves behind then live in the worker's heap, which is given back
// whole when the worker ends, instead of waiting in the page's heap while the import runs.
// Bytes are asked of the page, which holds the file service, one piece at a time: a long read
// is put together here, so the page only ever holds the piece it passes on. An entry the page
// cannot inflate is asked of the page as a whole, which has the native reader decode it.
import { failureText } from "@/lib/failureText";
import { analyzeArchive } from "./archiveAnalysis";
import { readInPieces } from "./readPieces";
import type { WorkerAnswer, WorkerRequest } from "./analysisClient";
import type { InnerEntry, RandomAccessSource } from "./zipReader";

const scope = self as unknown as {
  postMessage: (message: WorkerAnswer) => void;
  onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null;
};
const waiting = new Map<number, { resolve: (bytes: Uint8Array) => void; reject: (error: Error) => void }>();
let nextRead = 0;

function ask(
  request:
    | { kind: "read"; offset: number; length: number }
    | { kind: "decode"; name: string }
    | { kind: "listInner"; name: string }
    | { kind: "decodeInner"; within: string; name: string },
): Promise<Uint8Array> {
  const id = nextRead++;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    scope.postMessage({ ...request, id });
  });
}

const readPiece = (offset: number, length: number) => ask({ kind: "read", offset, length });

const log =
  (level: "warn" | "error") =>
  (message: string, ...values: unknown[]) =>
    scope.postMessage({ kind: "log", level, message, values });

scope.onmessage = (event) => {
  const request = event.data;
  if (request.kind === "bytes" || request.kind === "readFailed") {
    const pending = waiting.get(request.id);
    waiting.delete(request.id);
    if (request.kind === "bytes") pending?.resolve(request.bytes);
    else pending?.reject(new Error(request.error));
    return;
  }
  const source: RandomAccessSource = {
    size: request.size,
    read: (offset, length) => readInPieces(readPiece, offset, length),
  };
  if (request.decodes) source.decodeEntry = (name) => ask({ kind: "decode", name });
  if (request.readsInner) {
    source.listInner = (name) =>
      ask({ kind: "listInner", name }).then((bytes) => JSON.parse(new TextDecoder().decode(bytes)) as InnerEntry[]);
    source.decodeInner = (within, name) => ask({ kind: "decodeInner", within, name });
  }
  analyzeArchive(request.path, source, { warn: log("warn"), error: log("error") }, () =>
    scope.postMessage({ kind: "opened" }),
  ).then(
    (answer) => scope.postMessage({ kind: "done", answer }),
    (error: unknown) => scope.postMessage({ kind: "failed", error: failureText(error) }),
  );
};
