// @vitest-environment jsdom
// Whole-file conversions run in a worker, off the page's thread; the page's own canvas is used
// only where the web view gives workers none.
import { decode } from "fast-png";
import { afterEach, describe, expect, it, vi } from "vitest";
import { canvasBackend } from "./canvasBackend";
import { convertToJpg } from "./imageCodec";
import { transcodeApart, type TranscodeAnswer, type TranscodeRequest, type TranscodeWorker } from "./transcodeClient";
import { transcodeHere } from "./transcodeWorker";

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const JPEG = () => new Blob([new Uint8Array([0xff, 0xd8, 0xff, 0xe0])], { type: "image/jpeg" });
const picked = new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], "icon.png", { type: "image/png" });

/** A worker that answers each request with `answer` (or fails), and says what it was sent. */
function fakeWorker(answer: TranscodeAnswer | "fails", sent: TranscodeRequest[] = []) {
  const seen = { terminated: false };
  const worker: TranscodeWorker = {
    onmessage: null,
    onerror: null,
    postMessage(message) {
      sent.push(message);
      queueMicrotask(() => {
        if (answer === "fails") worker.onerror?.(new ErrorEvent("error", { message: "worker script failed" }));
        else worker.onmessage?.(new MessageEvent("message", { data: answer }));
      });
    },
    terminate: () => void (seen.terminated = true),
  };
  return { worker, sent, seen };
}

describe("a conversion in a worker of its own", () => {
  it.each<[string, TranscodeAnswer | "fails" | null, TranscodeAnswer]>([
    ["answers what the worker encoded", { kind: "encoded", blob: null }, { kind: "encoded", blob: null }],
    ["answers a file the worker could not decode", { kind: "undecodable" }, { kind: "undecodable" }],
    ["leaves it to the page when the worker fails", "fails", { kind: "unavailable" }],
    ["leaves it to the page when no worker starts", null, { kind: "unavailable" }],
  ])("%s", async (_name, workerAnswer, expected) => {
    const fake = workerAnswer === null ? null : fakeWorker(workerAnswer);
    const request: TranscodeRequest = { file: picked, type: "image/jpeg", quality: 0.9 };
    expect(await transcodeApart(request, () => fake?.worker ?? null)).toEqual(expected);
    if (fake) expect([fake.sent, fake.seen.terminated]).toEqual([[request], true]);
  });
});

describe("the canvas backend's conversions", () => {
  /** The page's workers, as the web view would start them, each answering `answer`; answers what they were sent. */
  function workersAnswer(answer: TranscodeAnswer | "fails"): TranscodeRequest[] {
    const sent: TranscodeRequest[] = [];
    vi.stubGlobal("Worker", function startedWorker() {
      return fakeWorker(answer, sent).worker;
    });
    return sent;
  }

  it("converts in the worker, never drawing on the page", async () => {
    const sent = workersAnswer({ kind: "encoded", blob: JPEG() });
    const onThePage = [
      vi.spyOn(canvasBackend, "load"),
      vi.spyOn(canvasBackend, "render"),
      vi.spyOn(document, "createElement"),
    ];
    const file = await convertToJpg(canvasBackend, picked);
    expect([file.name, file.type, file.size]).toEqual(["icon.jpg", "image/jpeg", 4]);
    expect(sent).toEqual([{ file: picked, type: "image/jpeg", quality: 0.9 }]);
    for (const spy of onThePage) expect(spy).not.toHaveBeenCalled();
  });

  it("fails a file the worker cannot decode, without trying the page", async () => {
    workersAnswer({ kind: "undecodable" });
    const load = vi.spyOn(canvasBackend, "load");
    await expect(convertToJpg(canvasBackend, picked)).rejects.toThrow("Failed to load image");
    expect(load).not.toHaveBeenCalled();
  });

  it.each<[string, TranscodeAnswer | "fails"]>([
    ["gives workers no canvas", { kind: "unavailable" }],
    ["cannot run the worker", "fails"],
  ])("converts on the page where the web view %s", async (_name, answer) => {
    workersAnswer(answer);
    vi.spyOn(canvasBackend, "load").mockResolvedValue({ width: 64, height: 32, src: "blob:decoded" });
    const render = vi.spyOn(canvasBackend, "render").mockResolvedValue(JPEG());
    const release = vi.spyOn(canvasBackend, "release");
    const file = await convertToJpg(canvasBackend, picked);
    expect([file.type, render.mock.calls, release.mock.calls]).toEqual([
      "image/jpeg",
      [["blob:decoded", 64, 32, "image/jpeg", 0.9]],
      [["blob:decoded"]],
    ]);
  });
});

describe("the worker's conversion", () => {
  /** The worker's canvas: remembers what it drew and how it was asked to encode; its pixels are `rgba`. */
  function workerCanvas(rgba: number[] = [], context = true) {
    const seen: { size?: [number, number]; drawn?: unknown; asked?: unknown; closed?: boolean } = {};
    const bitmap = { width: rgba.length / 4 || 2000, height: 1, close: () => void (seen.closed = true) };
    vi.stubGlobal("createImageBitmap", async (file: Blob) => {
      if (file.size === 0) throw new Error("undecodable");
      return bitmap;
    });
    vi.stubGlobal(
      "OffscreenCanvas",
      class {
        constructor(
          readonly width: number,
          readonly height: number,
        ) {
          seen.size = [width, height];
        }
        getContext() {
          return context
            ? {
                drawImage: (...args: unknown[]) => void (seen.drawn = args),
                getImageData: (_x: number, _y: number, width: number, height: number) => ({
                  width,
                  height,
                  data: Uint8ClampedArray.from(rgba),
                }),
              }
            : null;
        }
        async convertToBlob(options: unknown) {
          seen.asked = options;
          return JPEG();
        }
      },
    );
    return { seen, bitmap };
  }

  it("draws the bitmap at its own size and encodes a JPEG with the asked quality", async () => {
    const { seen, bitmap } = workerCanvas();
    const answer = await transcodeHere({ file: picked, type: "image/jpeg", quality: 0.9 });
    expect(answer).toEqual({ kind: "encoded", blob: JPEG() });
    expect(seen).toEqual({
      size: [2000, 1],
      drawn: [bitmap, 0, 0, 2000, 1],
      asked: { type: "image/jpeg", quality: 0.9 },
      closed: true,
    });
  });

  it("draws a pack icon that no package may hold stretched onto the largest that one may", async () => {
    const { seen, bitmap } = workerCanvas();
    await transcodeHere({ file: picked, type: "image/jpeg", fit: "packagedIcon" });
    expect([seen.size, seen.drawn]).toEqual([
      [256, 256],
      [bitmap, 0, 0, 256, 256],
    ]);
  });

  it.each([
    ["an opaque picture without an alpha channel", [10, 20, 30, 255, 40, 50, 60, 255], 3, [10, 20, 30, 40, 50, 60]],
    [
      "a picture with transparency with its alpha",
      [10, 20, 30, 255, 40, 50, 60, 0],
      4,
      [10, 20, 30, 255, 40, 50, 60, 0],
    ],
  ])("encodes %s as a PNG of the canvas's pixels", async (_name, rgba, channels, samples) => {
    workerCanvas(rgba);
    const answer = await transcodeHere({ file: picked, type: "image/png" });
    if (answer.kind !== "encoded" || !answer.blob) throw new Error(`no PNG: ${answer.kind}`);
    const png = decode(new Uint8Array(await answer.blob.arrayBuffer()));
    expect([answer.blob.type, png.width, png.height, png.channels, [...png.data]]).toEqual([
      "image/png",
      2,
      1,
      channels,
      samples,
    ]);
  });

  it.each<[string, () => void, TranscodeRequest, TranscodeAnswer]>([
    [
      "answers a file it cannot decode",
      () => workerCanvas(),
      { file: new Blob([]), type: "image/png" },
      { kind: "undecodable" },
    ],
    [
      "leaves it to the page without a worker canvas",
      () => vi.stubGlobal("OffscreenCanvas", undefined),
      { file: picked, type: "image/png" },
      { kind: "unavailable" },
    ],
    [
      "leaves it to the page when the worker canvas cannot draw",
      () => workerCanvas([], false),
      { file: picked, type: "image/png" },
      { kind: "unavailable" },
    ],
  ])("%s", async (_name, prepare, request, expected) => {
    prepare();
    expect(await transcodeHere(request)).toEqual(expected);
  });
});
