import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { skin as skinRecord } from "@/lib/packaging/fixtures";
import { newProject, type SkinRecord } from "@/lib/project/model";
import { FakeShell } from "@/lib/shell/fake";
import { STEVE_SKIN } from "@/lib/skins/defaultSkins";
import { useAppStore } from "@/stores/appStore";
import { APPDATA, fakeNotify } from "@/stores/testStore";

// The page with a 3D viewer: the DOM here has no WebGL, so the probe is answered and the viewer
// is a stand-in that records what it is given to draw, and what the store showed at that moment.
const viewers = vi.hoisted(() => {
  HTMLCanvasElement.prototype.getContext = (() => ({})) as never;
  HTMLImageElement.prototype.decode = () => Promise.resolve();
  return [] as { loads: { texture: string; model: string; storeShowed: string }[]; renders: number }[];
});

vi.mock("skinview3d", () => {
  const layer = () => ({ visible: true, traverse: (visit: (node: unknown) => void) => visit({ material: {} }) });
  const part = () => ({ position: { x: 0, y: 0, z: 0 }, rotation: { z: 0 }, innerLayer: layer(), outerLayer: layer() });
  class SkinViewer {
    canvas: HTMLCanvasElement;
    playerObject = {
      rotation: { y: 0 },
      skin: { head: part(), body: part(), leftArm: part(), rightArm: part(), leftLeg: part(), rightLeg: part() },
    };
    fxaaPass = { enabled: true };
    controls = { addEventListener() {}, removeEventListener() {} };
    renderPaused = false;
    disposed = false;
    zoom = 0.9;
    background: unknown = null;
    record = { loads: [] as { texture: string; model: string; storeShowed: string }[], renders: 0 };
    constructor(options: { canvas: HTMLCanvasElement }) {
      this.canvas = options.canvas;
      viewers.push(this.record);
    }
    loadSkin(image: HTMLImageElement, options: { model: string }) {
      this.record.loads.push({
        texture: image.getAttribute("src")!,
        model: options.model,
        storeShowed: useAppStore.getState().skin.name,
      });
    }
    render() {
      this.record.renders += 1;
    }
    setSize() {}
    resetCameraPose() {}
    dispose() {
      this.disposed = true;
    }
  }
  return { SkinViewer };
});

const { SkinPackPage } = await import("./SkinPackPage");

const SKINS = `${APPDATA}/Projects/p/out/Content/skin_pack`;
const initial = useAppStore.getState();
let uninstall: () => void;
const state = () => useAppStore.getState();

const skin = (name: string): SkinRecord =>
  skinRecord(name, { file_path: `${SKINS}/${name}.png`, url_blob_path: `blob:${name}` });

async function showPage(names: string[]) {
  const project = newProject("p", "skin", 0);
  const skins = names.map(skin);
  useAppStore.setState({
    project: {
      ...project,
      skinPack: {
        ...project.skinPack!,
        skinResolution: "64x64",
        skinList: skins,
        texts: [
          {
            ...project.skinPack!.texts[0]!,
            translations: skins.map((entry) => ({ key: entry.name, value: entry.name })),
          },
        ],
      },
    },
    skin: { ...STEVE_SKIN },
  });
  await act(async () => {
    render(<SkinPackPage />);
  });
  await waitFor(() => expect(viewers.at(-1)?.loads.at(-1)?.texture).toBe("blob:A"));
  return viewers.at(-1)!;
}

const row = (name: string) => [...document.querySelectorAll(".skin-row")].find((entry) => entry.textContent === name)!;

beforeEach(async () => {
  viewers.length = 0;
  const shell = new FakeShell();
  uninstall = shell.install();
  useAppStore.setState(initial, true);
  useAppStore.setState({
    notify: fakeNotify(),
    saveAllData: vi.fn(async () => {}),
    saveProject: vi.fn(async () => {}),
  });
  await act(async () => {
    await state().changeLanguage("en", false);
  });
});
afterEach(() => {
  cleanup();
  uninstall();
});

describe("the skin-pack page with its viewer", () => {
  it("draws a clicked skin before the store shows it, and the store and its row follow", async () => {
    const viewer = await showPage(["A", "B", "C"]);
    await act(async () => {
      fireEvent.click(row("B"));
    });
    expect(viewer.loads.at(-1)).toEqual({ texture: "blob:B", model: "default", storeShowed: "A" });
    await waitFor(() => expect(state().skin.name).toBe("B"));
    expect(document.querySelector(".skin-row--selected")!.textContent).toBe("B");
    // The store catching up loads nothing again.
    expect(viewer.loads.filter((load) => load.texture === "blob:B")).toHaveLength(1);
  });

  it("steps on from the skin asked for with arrows pressed before the store follows", async () => {
    const viewer = await showPage(["A", "B", "C", "D"]);
    await act(async () => {
      fireEvent.keyDown(window, { key: "ArrowDown", code: "ArrowDown" });
      fireEvent.keyDown(window, { key: "ArrowDown", code: "ArrowDown" });
    });
    await waitFor(() => expect(state().skin.name).toBe("C"));
    expect(viewer.loads.at(-1)?.texture).toBe("blob:C");
  });

  it("edits the skin clicked, not the one shown before it, when the model is switched at once", async () => {
    await showPage(["A", "B"]);
    await act(async () => {
      fireEvent.click(row("B"));
      fireEvent.click(screen.getByRole("radio", { name: "Alex" }));
    });
    await waitFor(() => expect(state().skin.name).toBe("B"));
    expect(state().project!.skinPack!.skinList.map((entry) => entry.model)).toEqual(["default", "slim"]);
  });
});
