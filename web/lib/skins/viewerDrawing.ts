// When the 3D skin viewer draws. Most creators' machines have no GPU for the web view, so a frame
// of the character is drawn on the processor, on the page's main thread, and costs tens of
// milliseconds (more on a busy machine). Drawn on every animation frame, as the viewer does by
// itself, it held the page for as long as it was open and a click waited behind the frames in
// line. So the viewer draws once per change of what it shows, at most once per animation frame.

type Listener = () => void;

export interface DrawnViewer {
  renderPaused: boolean;
  render(): void;
  controls: {
    addEventListener(type: "change", listener: Listener): void;
    removeEventListener(type: "change", listener: Listener): void;
  };
  canvas: {
    addEventListener(type: "webglcontextrestored", listener: Listener): void;
    removeEventListener(type: "webglcontextrestored", listener: Listener): void;
  };
}

export interface Frames {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

const animationFrames: Frames = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

export interface OnDemandDrawing {
  /** Draws the viewer in the next animation frame; calls before it is drawn add nothing. */
  redraw: () => void;
  /** No draw after this: the viewer is being disposed. */
  stop: () => void;
}

/** Stops the viewer's own loop and draws it when asked, or when the creator turns or zooms it. */
export function drawOnDemand(viewer: DrawnViewer, frames: Frames = animationFrames): OnDemandDrawing {
  viewer.renderPaused = true;
  let pending: number | null = null;
  let stopped = false;
  const redraw = () => {
    if (stopped || pending !== null) return;
    pending = frames.request(() => {
      pending = null;
      if (!stopped) viewer.render();
    });
  };
  viewer.controls.addEventListener("change", redraw);
  viewer.canvas.addEventListener("webglcontextrestored", redraw);
  redraw();
  return {
    redraw,
    stop: () => {
      stopped = true;
      if (pending !== null) frames.cancel(pending);
      pending = null;
      viewer.controls.removeEventListener("change", redraw);
      viewer.canvas.removeEventListener("webglcontextrestored", redraw);
    },
  };
}

/**
 * Of the loads started, only the last one started is applied when it ends: a texture decoded late
 * for an earlier click must not replace the one clicked after it.
 */
export function latestOnly<T>(): (load: () => Promise<T>, apply: (value: T) => void) => Promise<void> {
  let latest = 0;
  return async (load, apply) => {
    const ticket = ++latest;
    const value = await load();
    if (ticket === latest) apply(value);
  };
}

export interface DecodedImages<T> {
  /** The image behind the address, decoded once and kept while it is among the last used. */
  get: (url: string) => Promise<T>;
}

/**
 * Decoded skin textures, so that a skin the creator points at, or one in view, is decoded before it
 * is clicked: a decode ended after the click's frame was painted costs the click a second painted
 * frame, each tens of milliseconds on the processor. Skins are small (64 or 128 pixels square), so a
 * few dozen cost little memory. A decode that fails is forgotten, to be tried again when asked.
 */
export function decodedImages<T>(decode: (url: string) => Promise<T>, kept = 64): DecodedImages<T> {
  const images = new Map<string, Promise<T>>();
  return {
    get: (url) => {
      let image = images.get(url);
      if (image) {
        // Kept in order of use: the least recently used goes first.
        images.delete(url);
        images.set(url, image);
        return image;
      }
      try {
        image = decode(url);
      } catch (failure) {
        image = Promise.reject(failure);
      }
      images.set(url, image);
      image.catch(() => {
        if (images.get(url) === image) images.delete(url);
      });
      while (images.size > kept) images.delete(images.keys().next().value!);
      return image;
    },
  };
}
