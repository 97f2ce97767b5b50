import { describe, expect, it } from "vitest";
import { changePackText, isInsideFolder, safeUniqueFileName, uniqueSkinName } from "./editing";
import { newProject, type Project, type TextRecord } from "./model";

const text = (packName = ""): TextRecord => ({
  packTextLanguage: "en_US.lang",
  packName,
  packDescription: "",
  translations: [],
});

const german = (): TextRecord => ({ ...text(), packTextLanguage: "de_DE.lang" });

function worldProject(defaultLangIndex: number): Project {
  const project = newProject("p", "world", 0);
  const world = project.worldPack!;
  return {
    ...project,
    worldPack: {
      // The English record is the default one; the other is German.
      world: {
        ...world.world,
        texts: defaultLangIndex === 0 ? [text(), german()] : [german(), text()],
        defaultLangIndex,
      },
      behaviorPack: { ...world.world, texts: [text()], defaultLangIndex: 0 },
      resourcePack: { ...world.world, texts: [text()], defaultLangIndex: 0 },
    },
  };
}

describe("pack texts by kind", () => {
  it.each([
    ["the world in its first language names its packs", 0, ["Sky", "", "Sky Behavior Pack", "Sky Resource Pack"]],
    ["the world in another language names only itself", 1, ["", "Sky", "", ""]],
  ])("%s", (_name, defaultLangIndex, [first, second, behavior, resource]) => {
    const before = worldProject(defaultLangIndex);
    const change = changePackText(before, "WORLD", "packName", "Sky");
    if (!change.ok) throw new Error("refused");
    const world = change.project.worldPack!;
    expect([
      world.world.texts[0]!.packName,
      world.world.texts[1]!.packName,
      world.behaviorPack?.texts[0]!.packName,
      world.resourcePack?.texts[0]!.packName,
    ]).toEqual([first, second, behavior, resource]);
    expect(before.worldPack!.world.texts[defaultLangIndex]!.packName).toBe("");
  });

  it("copies a world description from its first language to its packs without a suffix", () => {
    const change = changePackText(worldProject(0), "WORLD", "packDescription", "Floating isles");
    if (!change.ok) throw new Error("refused");
    expect(change.project.worldPack!.behaviorPack!.texts[0]!.packDescription).toBe("Floating isles");
    expect(change.project.worldPack!.resourcePack!.texts[0]!.packDescription).toBe("Floating isles");
  });

  it.each([
    ["an unknown kind", newProject("p", "skin", 0), "BANANA", { ok: false, invalidKind: true }],
    ["a kind whose pack is absent", newProject("p", "skin", 0), "WORLD", { ok: false, invalidKind: true }],
    [
      "a pack without its index",
      {
        ...newProject("p", "skin", 0),
        skinPack: { ...newProject("p", "skin", 0).skinPack!, defaultLangIndex: undefined as unknown as number },
      },
      "SKIN",
      { ok: false, invalidKind: false, message: "defaultLangIndex is required" },
    ],
  ])("refuses %s", (_name, project, kind, answer) => {
    expect(changePackText(project, kind, "packName", "X")).toEqual(answer);
  });
});

describe("file names", () => {
  it.each([
    ["a plain name stays", "key art.png", [], "key art.png"],
    ["a climb out of the folder", "../../etc/passwd.png", [], "_etc_passwd.png"],
    ["back slashes", "..\\..\\x.png", [], "_x.png"],
    ["control characters", "a\u0000b\nc.png", [], "a_b_c.png"],
    ["a name of dots only", "...", [], "file"],
    ["an empty name", "", [], "file"],
    ["a name already used, without case", "Skin.PNG", ["skin.png"], "Skin_2.PNG"],
    ["the next free number", "skin.png", ["skin.png", "SKIN_2.png"], "skin_3.png"],
  ])("%s", (_name, wanted, taken, safe) => {
    const name = safeUniqueFileName(wanted, taken);
    expect(name).toBe(safe);
    // eslint-disable-next-line no-control-regex
    expect(name).not.toMatch(/[/\\\u0000-\u001f]|^\.\.?$/);
  });

  it.each([
    ["a free name stays", "Knight", ["Archer"], "Knight"],
    ["a name giving another skin's key gets a number", "knight", ["Knight"], "knight 2"],
    ["a name without a usable character", "!!!", [], "Skin"],
    ["a name in another script stays as it is", "桜井ひな", ["美咲", "桜井ひな"], "桜井ひな"],
    ["a name in another script taking another's key", "ひな Ver.2", ["みく Ver.2"], "ひな Ver.2 2"],
    ["path signs are no part of a name", "../Knight", [], "Knight"],
  ])("skin names: %s", (_name, wanted, others, unique) => {
    expect(
      uniqueSkinName(
        wanted,
        others.map((name) => ({ name })),
      ),
    ).toBe(unique);
  });

  it.each([
    ["/p/out/Content/skin_pack/a.png", true],
    ["/p/out/Content/../../session.json", false],
    ["/p/out", false],
    ["/p/out/", false],
    ["/p/outside/a.png", false],
    ["/skins/steve_skin.png", false],
    ["", false],
  ])("%s is inside the out folder: %s", (path, inside) => {
    expect(isInsideFolder(path, "/p/out")).toBe(inside);
  });
});
