// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { makePng } from "@/lib/skins/pngFixtures";
import { APPDATA, setupStore } from "@/stores/testStore";
import { importSkinFiles } from "./importSkins";

let env: ReturnType<typeof setupStore>;
afterEach(() => env?.uninstall());
const state = () => env.store.getState();
const SKINS = `${APPDATA}/Projects/project-1/out/Content/skin_pack`;

/** A skin of the given size, opaque everywhere except where `clear` says. */
function skinPng(size: number, clear: (x: number, y: number) => boolean = () => false): Uint8Array {
  return makePng({
    width: size,
    height: size,
    colourType: 6,
    depth: 8,
    samples: (x, y) => [x % 256, y % 256, 90, clear(x, y) ? 0 : 255],
  });
}

const pngFile = (name: string, bytes: Uint8Array = skinPng(64), type = "image/png") =>
  new File([bytes as BlobPart], name, { type });

async function skinProject(resolution: "64x64" | "128x128" | null = null) {
  env = setupStore();
  await state().loadSession();
  await state().changeLanguage("en", false);
  const project = (await state().createProject("skin"))!;
  state().setProject({ ...project, skinPack: { ...project.skinPack!, skinResolution: resolution } });
}

const names = () => state().project!.skinPack!.skinList.map((skin) => skin.name);
const toasts = (kind: "error" | "info") => env.notify[kind].mock.calls.map((call) => call[0]);

describe("importing skins", () => {
  it("adds the PNGs of a pick, skips other extensions with one notice, and writes each file as picked", async () => {
    await skinProject();
    const red = skinPng(64);
    const added = await importSkinFiles(
      [pngFile("custom_Red_Knight.png", red), pngFile("Blue.png"), pngFile("x.PNG")],
      state,
    );
    expect(added.map((skin) => skin.name)).toEqual(["Red Knight", "Blue"]);
    expect(names()).toEqual(["Red Knight", "Blue"]);
    const pack = state().project!.skinPack!;
    expect(pack.skinResolution).toBe("64x64");
    expect(pack.skinList.map((skin) => skin.file_path)).toEqual([`${SKINS}/Red Knight.png`, `${SKINS}/Blue.png`]);
    expect(env.shell.files.get(`${SKINS}/Red Knight.png`)).toEqual(red);
    expect(pack.texts[0]!.translations).toEqual([
      { key: "Red_Knight", value: "Red Knight" },
      { key: "Blue", value: "Blue" },
    ]);
    expect(toasts("info")).toEqual(["Only .png files become skins; skipped: x.PNG"]);
    expect(toasts("error")).toEqual([]);
    expect(state().skin.name).toBe("Blue");
    expect(
      JSON.parse(env.shell.readText(`${APPDATA}/Projects/project-1/project.json`)!).skinPack.skinList,
    ).toHaveLength(2);
  });

  it.each([
    ["a 128 skin into a 64 pack", "64x64", 128, "Image must be 64x64"],
    ["a 64 skin into a 128 pack", "128x128", 64, "Image must be 128x128"],
    ["a 32 skin into a 128 pack", "128x128", 32, "Image must be 64x64"],
    ["a 32 skin into a new pack", null, 32, "Image must be 64x64"],
  ] as const)("refuses %s with its size", async (_name, resolution, size, message) => {
    await skinProject(resolution);
    await importSkinFiles([pngFile("Wrong.png", skinPng(size))], state);
    expect(names()).toEqual([]);
    expect(toasts("error")).toEqual([message]);
    expect(env.notify.error.mock.calls[0]![1]).toMatchObject({ id: "skin-image-too-small", closeButton: true });
    expect(state().project!.skinPack!.skinResolution).toBe(resolution);
    expect(env.shell.has(`${SKINS}/Wrong.png`)).toBe(false);
  });

  it("reads the model from the arm pixel", async () => {
    await skinProject();
    await importSkinFiles(
      [
        pngFile(
          "Thin.png",
          skinPng(64, (x, y) => x === 55 && y === 22),
        ),
        pngFile("Wide.png"),
      ],
      state,
    );
    expect(state().project!.skinPack!.skinList.map((skin) => skin.model)).toEqual(["slim", "default"]);
  });

  it("refuses a whole pick that holds a file of another type", async () => {
    await skinProject();
    await importSkinFiles([pngFile("Good.png"), pngFile("anim.gif", skinPng(64), "image/gif")], state);
    expect(names()).toEqual([]);
    expect(toasts("error")).toEqual(["Image must be a .png | .jpg | jpeg file"]);
    expect(env.shell.listTree(SKINS)).toEqual([]);
  });

  it("gives skins whose names meet a unique name and a file of their own", async () => {
    await skinProject();
    await importSkinFiles(
      [
        pngFile(
          "Blue.png",
          skinPng(64, (x) => x === 0),
        ),
      ],
      state,
    );
    const second = skinPng(64);
    await importSkinFiles([pngFile("Blue.png", second), pngFile("custom_Blue.png")], state);
    const list = state().project!.skinPack!.skinList;
    expect(list.map((skin) => skin.name)).toEqual(["Blue", "Blue 2", "Blue 3"]);
    expect(new Set(list.map((skin) => skin.file_path)).size).toBe(3);
    expect(env.shell.files.get(`${SKINS}/Blue 2.png`)).toEqual(second);
    expect(state().project!.skinPack!.texts[0]!.translations.map((entry) => entry.key)).toEqual([
      "Blue",
      "Blue_2",
      "Blue_3",
    ]);
  });

  it("keeps every skin file inside the skin folder whatever the picked name says", async () => {
    await skinProject();
    await importSkinFiles([pngFile("../../../evil.png"), pngFile("..\\up.png"), pngFile("\u0001.png")], state);
    const paths = state().project!.skinPack!.skinList.map((skin) => skin.file_path);
    expect(paths).toHaveLength(3);
    for (const path of paths)
      expect(path.startsWith(`${SKINS}/`) && !path.slice(SKINS.length + 1).includes("/") && !path.includes("..")).toBe(
        true,
      );
  });

  it("logs an image that does not decode and imports the rest of the pick", async () => {
    await skinProject();
    await importSkinFiles([pngFile("Broken.png", new TextEncoder().encode("not a png")), pngFile("Fine.png")], state);
    expect(names()).toEqual(["Fine"]);
    expect(
      env.logger.error.mock.calls.some((call: unknown[]) =>
        String(call[0]).includes("[uploadImages] [onUploadMultipleSkinFiles] → Error loading image | "),
      ),
    ).toBe(true);
  });

  it("says the feature is not available without a skin pack", async () => {
    env = setupStore();
    await state().changeLanguage("en", false);
    expect(await importSkinFiles([pngFile("A.png")], state)).toEqual([]);
    expect(toasts("error")).toEqual(["This feature is not available yet"]);
  });
});
