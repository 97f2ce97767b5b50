// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import type { Project, SkinRecord } from "@/lib/project/model";
import { STEVE_SKIN } from "@/lib/skins/defaultSkins";
import { APPDATA, setupStore } from "./testStore";

let env: ReturnType<typeof setupStore>;
afterEach(() => env?.uninstall());
const state = () => env.store.getState();
const OUT = `${APPDATA}/Projects/project-1/out`;
const SKINS = `${OUT}/Content/skin_pack`;

function skin(name: string, file = `${SKINS}/custom_${name}.png`, url = `blob:${name}`): SkinRecord {
  return {
    name,
    file_name: `custom_${name}.png`,
    file_path: file,
    url_blob_path: url,
    file: null,
    model: "default",
    price: "paid",
  };
}

async function skinProject(skins: SkinRecord[]): Promise<Project> {
  env = setupStore();
  await state().loadSession();
  const project = (await state().createProject("skin"))!;
  const pack = project.skinPack!;
  const texts = [{ ...pack.texts[0]!, translations: skins.map((entry) => ({ key: entry.name, value: entry.name })) }];
  for (const entry of skins) env.shell.writeText(entry.file_path, "png");
  const withSkins = { ...project, skinPack: { ...pack, skinList: skins, texts, skinResolution: "64x64" as const } };
  state().setProject(withSkins);
  return withSkins;
}
const list = () => state().project!.skinPack!.skinList.map((entry) => entry.name);
const keys = () => state().project!.skinPack!.texts[0]!.translations.map((entry) => entry.key);
const listedInFile = () =>
  (
    JSON.parse(env.shell.readText(`${SKINS}/skins.json`) ?? "null") as { skins: { localization_name: string }[] } | null
  )?.skins.map((entry) => entry.localization_name);

describe("skins.json", () => {
  it("is written for skins only added on the page, whose pack has no folder in the tree yet", async () => {
    await skinProject([]);
    const added = [skin("A", ""), skin("B", "")];
    state().updateProject((open) => ({ ...open, skinPack: { ...open.skinPack!, skinList: added } }));
    expect(env.shell.has(SKINS)).toBe(false);
    await state().refreshSkinsJson();
    expect(listedInFile()).toEqual(["A", "B"]);
    expect(env.notify.error).not.toHaveBeenCalled();
  });
});

describe("removing a skin", () => {
  it("keeps the list, its translations and skins.json in step and shows the next skin", async () => {
    const [a, b, c] = [skin("A"), skin("B"), skin("C")];
    await skinProject([a, b, c]);
    state().updateSkin({ ...a });
    await state().updateSkinFile({ ...a }, true);
    expect([list(), keys(), listedInFile()]).toEqual([
      ["B", "C"],
      ["B", "C"],
      ["B", "C"],
    ]);
    expect(env.shell.has(a.file_path)).toBe(false);
    expect(state().skin.name).toBe("B");
  });

  it.each([
    [
      "a named pack gives both its names",
      "My knights",
      { serialize_name: "MyKnights", localization_name: "MyKnights" },
    ],
    ["an unnamed pack leaves both out", "", {}],
  ])("skins.json: %s", async (_name, packName, names) => {
    const [a, b] = [skin("A"), skin("B")];
    const project = await skinProject([a, b]);
    const pack = project.skinPack!;
    state().setProject({ ...project, skinPack: { ...pack, texts: [{ ...pack.texts[0]!, packName }] } });
    await state().updateSkinFile({ ...a }, true);
    const written = JSON.parse(env.shell.readText(`${SKINS}/skins.json`)!) as Record<string, unknown>;
    const { skins, ...rest } = written;
    expect([(skins as unknown[]).length, rest]).toEqual([1, names]);
  });

  it("shows the default skin and clears the resolution when the last skin goes", async () => {
    const only = skin("Only");
    await skinProject([only]);
    await state().updateSkinFile(only, true);
    expect([list(), listedInFile(), state().project!.skinPack!.skinResolution, state().skin.url_blob_path]).toEqual([
      [],
      [],
      null,
      STEVE_SKIN.url_blob_path,
    ]);
  });

  it.each([
    [
      "a skin that is not in the list",
      skin("Ghost", `${SKINS}/custom_A.png`.replace("custom_A", "custom_Ghost")),
      ["A", "B"],
    ],
    ["remove false", null, ["A", "B"]],
  ])("never deletes a file for %s", async (_name, ghost, kept) => {
    const [a, b] = [skin("A"), skin("B")];
    await skinProject([a, b]);
    env.shell.writeText(`${SKINS}/custom_Ghost.png`, "png");
    await state().updateSkinFile(ghost ?? a, ghost !== null);
    expect(list()).toEqual(kept);
    expect([a.file_path, b.file_path, `${SKINS}/custom_Ghost.png`].map((path) => env.shell.has(path))).toEqual([
      true,
      true,
      true,
    ]);
  });

  it.each([
    ["a climb out of the out folder", `${OUT}/../project.json`],
    ["a file of another folder", `${APPDATA}/Sessions/session.json`],
  ])("drops the entry but leaves %s on disk", async (_name, path) => {
    env = setupStore();
    const bad = skin("Bad", path);
    await skinProject([bad, skin("B")]);
    env.shell.writeText(`${APPDATA}/Projects/project-1/project.json`, "{}");
    env.shell.writeText(`${APPDATA}/Sessions/session.json`, "{}");
    await state().updateSkinFile(bad, true);
    expect(list()).toEqual(["B"]);
    expect(
      env.shell.has(`${APPDATA}/Projects/project-1/project.json`) && env.shell.has(`${APPDATA}/Sessions/session.json`),
    ).toBe(true);
  });

  it("removes the skin the user chose when the list was reordered meanwhile", async () => {
    const [a, b, c] = [skin("A"), skin("B"), skin("C")];
    await skinProject([a, b, c]);
    const removal = state().updateSkinFile({ ...b }, true);
    // A drag lands while the file is being removed: it moves the list as the page shows it.
    const project = state().project!;
    const shown = project.skinPack!.skinList;
    state().setProject({
      ...project,
      skinPack: {
        ...project.skinPack!,
        skinList: [...shown].reverse(),
        texts: [
          {
            ...project.skinPack!.texts[0]!,
            translations: [...shown].reverse().map((entry) => ({ key: entry.name, value: entry.name })),
          },
        ],
      },
    });
    await removal;
    expect([list(), keys()]).toEqual([
      ["C", "A"],
      ["C", "A"],
    ]);
  });
});

describe("changing a skin", () => {
  it("replaces only the first entry with the same image address and names its translation", async () => {
    await skinProject([
      skin("A"),
      skin("Twin", `${SKINS}/t1.png`, "blob:twin"),
      skin("Twin2", `${SKINS}/t2.png`, "blob:twin"),
    ]);
    state().updateSkin({ ...skin("Twin", `${SKINS}/t1.png`, "blob:twin"), name: " Night Rider ", price: "free" });
    expect(list()).toEqual(["A", "Night Rider", "Twin2"]);
    expect(state().project!.skinPack!.texts[0]!.translations[1]).toEqual({ key: "Night_Rider", value: "Night Rider" });
    expect(Object.keys(state().project!.skinPack!.skinList[1]!).sort()).toEqual(Object.keys(skin("x")).sort());
  });

  it("publishes no new project for a skin shown as it is stored, and one as soon as anything differs", async () => {
    await skinProject([skin("A"), skin("B")]);
    state().updateSkin({ ...skin("B") });
    const named = state().project!;
    state().updateSkin({ ...skin("B") });
    expect(state().project).toBe(named);
    expect(state().skin).toEqual(skin("B"));
    state().updateSkin({ ...skin("B"), price: "free" });
    expect(state().project).not.toBe(named);
    expect(state().project!.skinPack!.skinList[1]!.price).toBe("free");
  });

  it("still names the translation of a stored skin whose translation does not carry its name yet", async () => {
    await skinProject([skin("A"), skin("B")]);
    state().setProject({
      ...state().project!,
      skinPack: {
        ...state().project!.skinPack!,
        texts: [
          {
            ...state().project!.skinPack!.texts[0]!,
            translations: [
              { key: "A", value: "A" },
              { key: "skin.P.b", value: "B" },
            ],
          },
        ],
      },
    });
    state().updateSkin({ ...skin("B") });
    expect(keys()).toEqual(["A", "B"]);
  });

  it.each([
    ["an empty image address matches no entry", { ...skin("New", "", ""), name: "New" }, ["A", "B"]],
    ["a name taking another skin's key gets a number", { ...skin("B"), name: "a" }, ["A", "a 2"]],
  ])("%s", async (_name, change, names) => {
    await skinProject([skin("A"), skin("B")]);
    state().updateSkin(change);
    expect(list()).toEqual(names);
  });
});

it("keeps the name an imported skin has, known by its pack's key, whatever the other skins are named", async () => {
  const imported = (name: string, key: string) => ({
    ...skin(key),
    name,
    skins_json_entry: { localization_name: key },
  });
  await skinProject([imported("みく Ver.2", "miku"), imported("りん Ver.2", "rin"), skin("Red"), skin("Blue")]);
  const at = (index: number) => state().project!.skinPack!.skinList[index]!;
  state().updateSkin({ ...at(1), name: "Red" });
  state().updateSkin({ ...at(0), price: "free" });
  // A skin of the page's own, named in another script, as another skin is.
  state().updateSkin({ ...at(3), name: "みく Ver.2" });
  expect(list()).toEqual(["みく Ver.2", "Red", "Red", "みく Ver.2"]);
});

describe("removing a loaded pack", () => {
  it.each([
    ["a texture pack path climbing out", "../../..", `${APPDATA}/Projects`, true],
    ["the texture pack's own folder", "Content/resource_packs/mine", `${OUT}/Content/resource_packs/mine`, false],
  ])("resetTexture with %s", async (_name, filePath, folder, stays) => {
    env = setupStore();
    await state().loadSession();
    const project = (await state().createProject("texture"))!;
    state().setProject({ ...project, texturePack: { ...project.texturePack!, filePath } });
    env.shell.writeText(`${folder}/keep.txt`, "x");
    expect(await state().resetTexture()).toBe(true);
    expect(env.shell.has(`${folder}/keep.txt`)).toBe(stays);
    expect(state().project!.texturePack!.manifest.header.version).toEqual([]);
  });

  it("removes an add-on's default resource folder and keeps its behavior packs", async () => {
    env = setupStore();
    await state().loadSession();
    const project = (await state().createProject("add_on"))!;
    state().setProject({
      ...project,
      addonPack: { ...project.addonPack!, resourcePack: { ...project.addonPack!.resourcePack, filePath: "" } },
    });
    env.shell.writeText(`${OUT}/Content/resource_packs/r/manifest.json`, "{}");
    env.shell.writeText(`${OUT}/Content/behavior_packs/b/manifest.json`, "{}");
    expect(await state().resetWorld("RESOURCE_PACK")).toBe(true);
    expect([
      env.shell.has(`${OUT}/Content/resource_packs/r/manifest.json`),
      env.shell.has(`${OUT}/Content/behavior_packs/b/manifest.json`),
    ]).toEqual([false, true]);
    expect(state().project!.addonPack!.resourcePack).toBeUndefined();
  });

  it("keeps an empty world record after the world goes, with its icons cleared", async () => {
    env = setupStore();
    await state().loadSession();
    await state().createProject("dynamic_world");
    expect(await state().resetWorld("DYNAMIC_WORLD")).toBe(true);
    const { dynamicWorldPack, arts } = state().project!;
    expect([dynamicWorldPack, arts.worldIcon, arts.resourcePackIcon, arts.behaviorPackIcon]).toEqual([
      {},
      null,
      null,
      null,
    ]);
  });
});

describe("reading an image file", () => {
  it.each([
    ["a JPEG keeps its own type", `${APPDATA}/pics/shot.jpg`, [0xff, 0xd8, 0xff, 0xe0], "shot.jpg", "image/jpeg"],
    ["a PNG named .PNG", `${APPDATA}/pics/ICON.PNG`, [0x89, 0x50, 0x4e, 0x47], "ICON.PNG", "image/png"],
    [
      "a PSD by its first bytes",
      `${APPDATA}/pics/layers.png`,
      [0x38, 0x42, 0x50, 0x53],
      "layers.png",
      "image/vnd.adobe.photoshop",
    ],
  ])("%s", async (_name, path, bytes, name, type) => {
    env = setupStore();
    env.shell.writeText(path, "");
    env.shell.files.set(path, new Uint8Array(bytes));
    const file = await state().importImageFile(path);
    expect([file?.name, file?.type]).toEqual([name, type]);
  });

  it("answers null for a missing file", async () => {
    env = setupStore();
    expect(await state().importImageFile(`${APPDATA}/nowhere.png`)).toBeNull();
    expect(env.logger.error).toHaveBeenCalled();
  });
});
