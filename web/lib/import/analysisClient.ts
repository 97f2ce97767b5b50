// Runs the analysis of a picked archive in a worker (analysisWorker.ts) and answers what it found;
// the page serves the worker's ranged reads and the entries the worker leaves to the native reader. Where no worker can be started the analysis runs
// here, with the same answer.
import { failureText } from "@/lib/failureText";
import type { ArchiveAnalysis } from "./archiveAnalysis";
import { analyzeArchive } from "./archiveAnalysis";
import type { AnalysisLog } from "./manifestProbe";
import type { RandomAccessSource } from "./zipReader";

export type WorkerRequest =
  | { kind: "analyze"; path: string; size: number; decodes: boolean; readsInner: boolean }
  | { kind: "bytes"; id: number; bytes: Uint8Array }
  | { kind: "readFailed"; id: number; error: string };

export type WorkerAnswer =
  | { kind: "read"; id: number; offset: number; length: number }
  | { kind: "decode"; id: number; name: string }
  | { kind: "listInner"; id: number; name: string }
  | { kind: "decodeInner"; id: number; within: string; name: string }
  | { kind: "log"; level: "warn" | "error"; message: string; values: unknown[] }
  | { kind: "opened" }
  | { kind: "done"; answer: ArchiveAnalysis }
  | { kind: "failed"; error: string };

export interface AnalysisWorker {
  postMessage(message: WorkerRequest, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent<WorkerAnswer>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  terminate(): void;
}

function startWorker(): AnalysisWorker | null {
  if (typeof Worker === "undefined") return null;
  try {
    return new Worker(new URL("./analysisWorker.ts", import.meta.url), { type: "module" }) as unknown as AnalysisWorker;
  } catch {
    return null;
  }
}

// The bytes go over without a copy when they fill their buffer, as a ranged read's answer does.
function sendBytes(worker: AnalysisWorker, id: number, bytes: Uint8Array): void {
  const whole =
    bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength && bytes.buffer instanceof ArrayBuffer;
  const sent = whole ? bytes : bytes.slice();
  worker.postMessage({ kind: "bytes", id, bytes: sent }, [sent.buffer as ArrayBuffer]);
}

export function analyzeArchiveApart(
  filePath: string,
  bytes: RandomAccessSource,
  log: AnalysisLog,
  onOpened: () => void = () => {},
  start: () => AnalysisWorker | null = startWorker,
): Promise<ArchiveAnalysis> {
  const worker = start();
  if (!worker) return analyzeArchive(filePath, bytes, log, onOpened);
  return new Promise((resolve, reject) => {
    let opened = false;
    const finish = (settle: () => void) => {
      worker.onmessage = null;
      worker.onerror = null;
      worker.terminate();
      settle();
    };
    const answerRead = (id: number, read: Promise<Uint8Array>) =>
      read.then(
        (got) => sendBytes(worker, id, got),
        (error: unknown) => worker.postMessage({ kind: "readFailed", id, error: failureText(error) }),
      );
    worker.onmessage = (event) => {
      const answer = event.data;
      if (answer.kind === "read") {
        answerRead(answer.id, bytes.read(answer.offset, answer.length));
      } else if (answer.kind === "decode") {
        answerRead(
          answer.id,
          bytes.decodeEntry
            ? bytes.decodeEntry(answer.name)
            : Promise.reject(new Error(`${answer.name} cannot be decoded here`)),
        );
      } else if (answer.kind === "listInner" || answer.kind === "decodeInner") {
        // A listing goes over as the bytes of its JSON text, like any other answer.
        const read =
          answer.kind === "listInner"
            ? bytes.listInner
              ? bytes.listInner(answer.name).then((listed) => new TextEncoder().encode(JSON.stringify(listed)))
              : Promise.reject(new Error(`${answer.name} cannot be listed here`))
            : bytes.decodeInner
              ? bytes.decodeInner(answer.within, answer.name)
              : Promise.reject(new Error(`${answer.within}/${answer.name} cannot be read here`));
        answerRead(answer.id, read);
      } else if (answer.kind === "log") {
        log[answer.level](answer.message, ...answer.values);
      } else if (answer.kind === "opened") {
        opened = true;
        onOpened();
      } else if (answer.kind === "done") {
        finish(() => resolve(answer.answer));
      } else {
        finish(() => reject(new Error(answer.error)));
      }
    };
    // A worker that could not load its script: the analysis runs here instead.
    worker.onerror = () => {
      if (opened) return finish(() => reject(new Error("the analysis stopped")));
      finish(() => resolve(analyzeArchive(filePath, bytes, log, onOpened)));
    };
    worker.postMessage({
      kind: "analyze",
      path: filePath,
      size: bytes.size,
      decodes: bytes.decodeEntry !== undefined,
      readsInner: bytes.listInner !== undefined && bytes.decodeInner !== undefined,
    });
  });
}
