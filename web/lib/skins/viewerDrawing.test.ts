import { describe, expect, it } from "vitest";
import { decodedImages, drawOnDemand, latestOnly, type DrawnViewer, type Frames } from "./viewerDrawing";

function fakeViewer() {
  const listeners = new Map<string, Set<() => void>>();
  const on = (type: string, listener: () => void) => {
    if (!listeners.has(type)) listeners.set(type, new Set());
    listeners.get(type)!.add(listener);
  };
  const off = (type: string, listener: () => void) => listeners.get(type)?.delete(listener);
  const viewer: DrawnViewer & { renders: number } = {
    renderPaused: false,
    renders: 0,
    render() {
      this.renders += 1;
    },
    controls: { addEventListener: on, removeEventListener: off },
    canvas: { addEventListener: on, removeEventListener: off },
  };
  const fire = (type: string) => listeners.get(type)?.forEach((listener) => listener());
  return { viewer, fire };
}

function fakeFrames() {
  let queued = new Map<number, () => void>();
  let next = 1;
  const frames: Frames = {
    request: (callback) => {
      queued.set(next, callback);
      return next++;
    },
    cancel: (handle) => void queued.delete(handle),
  };
  const tick = () => {
    const due = queued;
    queued = new Map();
    due.forEach((callback) => callback());
  };
  return { frames, tick, waiting: () => queued.size };
}

describe("drawOnDemand", () => {
  it("stops the viewer's own loop and draws once for the first frame", () => {
    const { viewer } = fakeViewer();
    const { frames, tick } = fakeFrames();
    drawOnDemand(viewer, frames);
    expect(viewer.renderPaused).toBe(true);
    tick();
    tick();
    expect(viewer.renders).toBe(1);
  });

  it("draws once per animation frame however many changes came before it", () => {
    const { viewer, fire } = fakeViewer();
    const { frames, tick } = fakeFrames();
    const drawing = drawOnDemand(viewer, frames);
    tick();
    drawing.redraw();
    drawing.redraw();
    fire("change");
    tick();
    expect(viewer.renders).toBe(2);
    tick();
    expect(viewer.renders).toBe(2);
  });

  it("draws when the creator turns or zooms the character and when the context comes back", () => {
    const { viewer, fire } = fakeViewer();
    const { frames, tick } = fakeFrames();
    drawOnDemand(viewer, frames);
    tick();
    fire("change");
    tick();
    fire("webglcontextrestored");
    tick();
    expect(viewer.renders).toBe(3);
  });

  it("draws nothing after it is stopped, not even a draw already asked for", () => {
    const { viewer, fire } = fakeViewer();
    const { frames, tick, waiting } = fakeFrames();
    const drawing = drawOnDemand(viewer, frames);
    drawing.stop();
    expect(waiting()).toBe(0);
    drawing.redraw();
    fire("change");
    tick();
    expect(viewer.renders).toBe(0);
  });
});

describe("latestOnly", () => {
  it("applies only the load started last, whichever ends first", async () => {
    const show = latestOnly<string>();
    const applied: string[] = [];
    let endFirst!: (value: string) => void;
    const first = show(
      () => new Promise<string>((resolve) => (endFirst = resolve)),
      (value) => applied.push(value),
    );
    const second = show(
      () => Promise.resolve("second"),
      (value) => applied.push(value),
    );
    await second;
    endFirst("first");
    await first;
    expect(applied).toEqual(["second"]);
  });

  it("applies each load that ends before the next one starts", async () => {
    const show = latestOnly<number>();
    const applied: number[] = [];
    for (const value of [1, 2, 3])
      await show(
        () => Promise.resolve(value),
        (shown) => applied.push(shown),
      );
    expect(applied).toEqual([1, 2, 3]);
  });
});

describe("decodedImages", () => {
  function counting(fail: (url: string, attempt: number) => boolean = () => false) {
    const decoded: string[] = [];
    const decode = (url: string) => {
      decoded.push(url);
      const attempt = decoded.filter((seen) => seen === url).length;
      return fail(url, attempt) ? Promise.reject(new Error(`no ${url}`)) : Promise.resolve(`image of ${url}`);
    };
    return { decode, decoded };
  }

  it("decodes an address once however often it is asked for, and answers its image", async () => {
    const { decode, decoded } = counting();
    const images = decodedImages(decode);
    const first = images.get("blob:a");
    expect(images.get("blob:a")).toBe(first);
    await expect(images.get("blob:a")).resolves.toBe("image of blob:a");
    expect(decoded).toEqual(["blob:a"]);
  });

  it("keeps the last used images and decodes again one it let go", async () => {
    const { decode, decoded } = counting();
    const images = decodedImages(decode, 2);
    await images.get("a");
    await images.get("b");
    await images.get("a"); // used again: now "b" is the oldest
    await images.get("c");
    await images.get("a");
    await images.get("b");
    expect(decoded).toEqual(["a", "b", "c", "b"]);
  });

  it("tries a failed decode again when it is next asked for", async () => {
    const { decode, decoded } = counting((url, attempt) => url === "bad" && attempt === 1);
    const images = decodedImages(decode);
    await expect(images.get("bad")).rejects.toThrow("no bad");
    await expect(images.get("bad")).resolves.toBe("image of bad");
    expect(decoded).toEqual(["bad", "bad"]);
  });
});
