import { describe, expect, it } from "vitest";
import type { SkinRecord, TextRecord } from "@/lib/project/model";
import {
  freeSkinRefused,
  judgeSkinSize,
  listScrollOffset,
  moveSkin,
  newSkinNames,
  packNameError,
  pageKeyAction,
  parsePackVersion,
  rowsInView,
  shownRows,
  skinAfterDelete,
  skinNameError,
  skinNameFromFile,
  sortPickedFiles,
  steppedIndex,
  versionError,
  versionText,
  withNewTranslations,
} from "./skinPage";
import { STEVE_SKIN } from "./defaultSkins";

function skin(name: string, extra: Partial<SkinRecord> = {}): SkinRecord {
  return {
    name,
    file_name: `${name}.png`,
    file_path: `out/${name}.png`,
    url_blob_path: `blob:${name}`,
    file: null,
    model: "default",
    price: "paid",
    ...extra,
  };
}

const text = (language: string, keys: string[]): TextRecord => ({
  packTextLanguage: language,
  packName: "",
  packDescription: "",
  translations: keys.map((key) => ({ key, value: key })),
});

describe("picked files", () => {
  const file = (name: string, type = "image/png") => ({ name, type });

  it.each([
    ["PNGs and JPEGs", [file("a.png"), file("b.jpg", "image/jpeg"), file("c.PNG")], ["a.png"], ["b.jpg", "c.PNG"]],
    ["a name without a dot", [file("png")], [], ["png"]],
    ["a double extension", [file("skin.jpg.png")], ["skin.jpg.png"], []],
    ["the older JPEG type", [file("x.jpg", "image/jpg")], [], ["x.jpg"]],
  ])("%s: only exact .png files are skins, the rest is named as skipped", (_name, files, importable, skipped) => {
    const sorting = sortPickedFiles(files);
    expect(sorting.ok && sorting.importable.map((entry) => entry.name)).toEqual(importable);
    expect(sorting.ok && sorting.skipped.map((entry) => entry.name)).toEqual(skipped);
  });

  it.each([
    ["a GIF", "image/gif"],
    ["an untyped file", ""],
  ])("a pick holding %s is refused whole", (_name, type) => {
    expect(sortPickedFiles([file("a.png"), file("b.gif", type)])).toEqual({ ok: false });
  });
});

describe("skin sizes", () => {
  it.each([
    ["first 64 skin fixes the pack", 64, 64, null, { ok: true, resolution: "64x64" }],
    ["first 128 skin fixes the pack", 128, 128, null, { ok: true, resolution: "128x128" }],
    ["128 into a 64 pack", 128, 128, "64x64", { ok: false, correctSize: "64x64" }],
    ["64 into a 128 pack", 64, 64, "128x128", { ok: false, correctSize: "128x128" }],
    ["32 into a 128 pack", 32, 32, "128x128", { ok: false, correctSize: "64x64" }],
    ["not square", 64, 32, null, { ok: false, correctSize: "64x64" }],
  ] as const)("%s", (_name, width, height, pack, verdict) => {
    expect(judgeSkinSize(width, height, pack)).toEqual(verdict);
  });
});

describe("names of new skins", () => {
  it.each([
    ["custom_Red_Knight.png", "Red Knight"],
    ["customSlim_Blue.png", "Blue"],
    ["x.png.png", "x"],
  ])("%s is shown as %s", (file, name) => {
    expect(skinNameFromFile(file)).toBe(name);
  });

  it.each([
    ["a plain name", "custom_Red_Knight.png", [], { name: "Red Knight", file_name: "Red Knight.png" }],
    ["a name already used", "Blue.png", [skin("Blue")], { name: "Blue 2", file_name: "Blue 2.png" }],
    [
      "a file already used under another case",
      "blue.png",
      [{ name: "Other", file_name: "BLUE.png" }],
      { name: "blue", file_name: "blue_2.png" },
    ],
    ["a name that leads out of the folder", "../../evil.png", [], { name: "evil", file_name: "evil.png" }],
    ["a backslash path", "..\\..\\evil.png", [], { name: "evil", file_name: "evil.png" }],
    ["control characters", "a\u0000b\u001f.png", [], { name: "a b", file_name: "a b.png" }],
    ["a name with no key", "***.png", [], { name: "Skin", file_name: "Skin.png" }],
    ["a name with no key twice", "!!.png", [skin("Skin")], { name: "Skin 2", file_name: "Skin 2.png" }],
  ])("%s", (_name, file, others, expected) => {
    const names = newSkinNames(file, others);
    expect(names).toEqual(expected);
    // eslint-disable-next-line no-control-regex
    expect(names.file_name).not.toMatch(/[/\\\u0000-\u001f]|\.\./);
  });

  it("gives each new skin a translation keyed by its name in every language", () => {
    const texts = withNewTranslations([text("en_US.lang", ["Old"]), text("es_ES.lang", [])], ["Red Knight", "Blue.2"]);
    expect(texts.map((entry) => entry.translations)).toEqual([
      [
        { key: "Old", value: "Old" },
        { key: "RedKnight", value: "Red Knight" },
        { key: "Blue.2", value: "Blue.2" },
      ],
      [
        { key: "RedKnight", value: "Red Knight" },
        { key: "Blue.2", value: "Blue.2" },
      ],
    ]);
  });
});

describe("moving a skin", () => {
  const list = [skin("A"), skin("B"), skin("C")];
  it.each([
    ["first to the end", 0, 2, ["B", "C", "A"]],
    ["last to the start", 2, 0, ["C", "A", "B"]],
    ["to its own place", 1, 1, ["A", "B", "C"]],
    ["from outside the list", 5, 0, ["A", "B", "C"]],
  ])("%s moves the translations of full languages with it", (_name, from, to, order) => {
    const texts = [
      text("en_US.lang", ["A", "B", "C"]),
      text("fr_FR.lang", ["A", "B", "C", "extra"]),
      text("es_ES.lang", ["A"]),
    ];
    const moved = moveSkin(list, texts, from, to);
    expect(moved.skinList.map((entry) => entry.name)).toEqual(order);
    expect(moved.texts[0]!.translations.map((entry) => entry.key)).toEqual(order);
    expect(moved.texts[1]!.translations.map((entry) => entry.key).slice(0, 3)).toEqual(order);
    expect(moved.texts[2]!.translations.map((entry) => entry.key)).toEqual(["A"]);
    expect(list.map((entry) => entry.name)).toEqual(["A", "B", "C"]);
  });
});

describe("free skins", () => {
  const free = (name: string) => skin(name, { price: "free" });
  it.each([
    ["a third free skin", [free("A"), free("B"), skin("C")], "C", "free", true],
    ["a second free skin", [free("A"), skin("B")], "B", "free", false],
    ["one of two free skins back to paid", [free("A"), free("B")], "A", "paid", false],
    ["a free skin staying free", [free("A"), free("B")], "B", "free", false],
  ] as const)("%s", (_name, list, shown, price, refused) => {
    expect(freeSkinRefused(list, skin(shown), price)).toBe(refused);
  });

  it("refuses a third free skin among skins not packaged yet, which have no file to tell them apart", () => {
    const unpackaged = (name: string, price: SkinRecord["price"]) => skin(name, { price, file_path: "" });
    const list = [unpackaged("A", "free"), unpackaged("B", "free"), unpackaged("C", "paid")];
    expect(freeSkinRefused(list, list[2]!, "free")).toBe(true);
    expect(freeSkinRefused(list, list[1]!, "free")).toBe(false);
  });
});

describe("after a delete", () => {
  const list = [skin("A"), skin("B")];
  it.each([
    ["the neighbour takes the place", list, 0, "A"],
    ["past the end shows the last", list, 2, "B"],
    ["an empty list shows the default skin", [], 0, STEVE_SKIN.name],
  ])("%s", (_name, remaining, index, shown) => {
    expect(skinAfterDelete(remaining, index).name).toBe(shown);
  });
});

describe("the list offset", () => {
  it.each([
    [3, 1000, 200, 120],
    [30, 1000, 200, 800],
    [0, 100, 200, 0],
  ])("skin %i of a list %i high showing %i scrolls to %i", (index, scrollHeight, clientHeight, offset) => {
    expect(listScrollOffset(index, scrollHeight, clientHeight)).toBe(offset);
  });
});

describe("the rows drawn", () => {
  it.each([
    ["a short list whole, wherever it is scrolled", 200, 4000, 400, -1, 0, 200],
    ["a long list at its top: the view and 30 rows beyond", 10000, 0, 400, -1, 0, 40],
    ["scrolled into the middle: 30 rows either side of the view", 10000, 40000, 400, -1, 970, 1040],
    ["scrolled to the end", 10000, 399600, 400, -1, 9960, 10000],
    ["before it is measured: a window's height", 10000, 0, 0, -1, 0, 60],
    ["with a dragged row above the view", 10000, 40000, 400, 5, 5, 1040],
    ["with a dragged row below the view", 10000, 0, 400, 700, 0, 701],
  ])("%s", (_case, count, top, height, dragged, start, end) => {
    expect(shownRows(count, top, height, dragged)).toEqual({ start, end });
  });
});

describe("the rows in view", () => {
  it.each([
    ["at the top: the rows the view shows", 20, 0, 400, 0, 10],
    ["scrolled part of a row: both rows cut by the edges", 20, 60, 400, 1, 12],
    ["a list shorter than its view", 3, 0, 400, 0, 3],
    ["not measured yet: none", 20, 0, 0, 0, 0],
  ])("%s", (_case, count, top, height, start, end) => {
    expect(rowsInView(count, top, height)).toEqual({ start, end });
  });
});

describe("form checks", () => {
  it.each([
    ["", "pack.errors.nameRequired"],
    ["Red Knight", undefined],
    ["Red Knight ", undefined],
    ["Red  Knight", "pack.errors.skinNameInvalid"],
    [" Red", "pack.errors.skinNameInvalid"],
    ["Ünïcode", "pack.errors.skinNameInvalid"],
  ])("character name %j", (name, error) => {
    expect(skinNameError(name)).toBe(error);
  });

  it.each([
    ["ab", "pack.errors.packNameInvalid"],
    ["abc", undefined],
    ["x".repeat(30), undefined],
    ["x".repeat(31), "pack.errors.packNameInvalid"],
  ])("pack name %j", (name, error) => {
    expect(packNameError(name)).toBe(error);
  });

  it.each([
    ["", "pack.errors.versionRequired", null],
    ["1.0.0", undefined, [1, 0, 0]],
    ["1..0", "pack.errors.versionInvalid", null],
    ["1.0.", "pack.errors.versionInvalid", null],
    ["1.2", "pack.errors.versionInvalid", [1, 2]],
    ["v1,2,3", "pack.errors.versionInvalid", [1, 2, 3]],
  ])("version %j: its message and what the manifest takes", (typed, error, stored) => {
    expect(versionError(typed)).toBe(error);
    expect(parsePackVersion(typed)).toEqual(stored);
  });

  it.each([
    [[1, 20, 3], "1.20.3"],
    [[], "1.0.0"],
    ["2,1,0", "2.1.0"],
    [undefined, "1.0.0"],
  ])("the held version %j is shown as %s", (held, shown) => {
    expect(versionText(held)).toBe(shown);
  });
});

describe("page keys", () => {
  const quiet = { dragging: false, inTextField: false, dialogOpen: false, renaming: false };
  it.each([
    ["Enter", quiet, "toggleRename"],
    ["ArrowUp", quiet, "previous"],
    ["ArrowDown", quiet, "next"],
    ["Space", quiet, null],
    ["ArrowDown", { ...quiet, renaming: true }, null],
    ["Enter", { ...quiet, renaming: true }, "toggleRename"],
    ["Enter", { ...quiet, dragging: true }, null],
    ["ArrowDown", { ...quiet, dragging: true }, null],
    ["Enter", { ...quiet, inTextField: true }, null],
    ["ArrowUp", { ...quiet, inTextField: true }, null],
    ["Enter", { ...quiet, dialogOpen: true }, null],
    ["ArrowDown", { ...quiet, dialogOpen: true }, null],
  ] as const)("%s with %j", (key, context, action) => {
    expect(pageKeyAction({ key, ...context })).toBe(action);
  });

  it.each([
    [0, 3, "previous", null],
    [2, 3, "next", null],
    [1, 3, "next", 2],
    [1, 3, "previous", 0],
    [-1, 3, "next", 0],
    [-1, 0, "next", null],
  ] as const)("from %i of %i, %s shows %j", (current, length, action, next) => {
    expect(steppedIndex(current, length, action)).toBe(next);
  });
});
