import { describe, expect, it } from "vitest";
import { climbsOut, folderNames, makeEntryList } from "./entryList";

describe("climbsOut", () => {
  it.each<[string, boolean]>([
    ["..", true],
    ["../x", true],
    ["a/..", true],
    ["a/../b", true],
    ["a\\..\\b", true],
    ["/abs/file", true],
    ["C:file", true],
    ["z:\\file", true],
    ["1:file", false],
    ["@:file", false],
    ["[:file", false],
    [":file", false],
    ["a:", true],
    ["a/\0b", true],
    ["a/.../b", false],
    ["a..b/c", false],
    ["a/..b", false],
    ["b../c", false],
    ["a/b..", false],
    ["a/./b", false],
    ["plain/name.png", false],
  ])("%j climbs out: %s", (name, climbs) => {
    expect(climbsOut(name)).toBe(climbs);
  });
});

describe("makeEntryList", () => {
  it("turns separators, leaves out macOS metadata, sorts bytewise and names the first climbing entry", () => {
    expect(makeEntryList(["b\\c.txt", "__MACOSX/._a", "A.txt", "x/._y", "a.txt", "d/.DS_Store"])).toEqual({
      ok: true,
      names: ["A.txt", "a.txt", "b/c.txt"],
    });
    expect(makeEntryList(["z/../1", "a\\..\\2", "ok"])).toEqual({
      ok: false,
      badEntry: "a/../2",
      problem: "unsafeEntry",
    });
  });

  // A name the disk cannot take would import and then never package; it is refused up front.
  it.each<[string, string, boolean]>([
    ["a path of about 4,900 bytes", `${"deep/".repeat(980)}x.png`, true],
    ["a segment of 256 bytes", `pack/${"n".repeat(256)}.png`.replace(".png", ""), true],
    ["a segment of 255 bytes", `pack/${"n".repeat(255)}`, false],
    ["a segment of 86 three-byte characters (258 bytes)", `pack/${"€".repeat(86)}`, true],
    ["a segment of 85 three-byte characters (255 bytes)", `pack/${"€".repeat(85)}`, false],
    ["a long path of short segments under the limit", `${"abcdefghi/".repeat(300)}x`, false],
  ])("%s: refused %s", (_name, name, refused) => {
    const list = makeEntryList([name, "manifest.json"]);
    expect(list).toEqual(
      refused
        ? { ok: false, badEntry: name, problem: "longEntry" }
        : { ok: true, names: expect.any(Array) as unknown as string[] },
    );
  });
});

describe("two names that would be written to one place", () => {
  it.each<[string, string[], { first: string; second: string } | null]>([
    [
      "one name twice",
      ["RP/manifest.json", "RP/texts/en_US.lang", "RP/manifest.json"],
      {
        first: "RP/manifest.json",
        second: "RP/manifest.json",
      },
    ],
    ["one name twice, once with backslashes", ["RP\\a.png", "RP/a.png"], { first: "RP/a.png", second: "RP/a.png" }],
    [
      "a file where a folder is needed",
      ["RP/textures", "RP/textures/a.png"],
      {
        first: "RP/textures",
        second: "RP/textures/a.png",
      },
    ],
    // "Mobs.mcpack-old" sorts between "Mobs.mcpack" and "Mobs.mcpack/...".
    [
      "a file and its folder apart in the sorted list",
      ["Mobs.mcpack", "Mobs.mcpack-old", "Mobs.mcpack/x.json"],
      {
        first: "Mobs.mcpack",
        second: "Mobs.mcpack/x.json",
      },
    ],
    ["a file and a folder entry of its name", ["RP/x", "RP/x/"], { first: "RP/x", second: "RP/x/" }],
    ["a folder entry listed twice, and once with a backslash", ["RP/", "RP/", "RP\\", "RP/a.png"], null],
    ["names that only begin alike", ["RP/a", "RP/a.png", "RP/ab/c.png", "RP/a b/c.png"], null],
  ])("%s", (_name, names, same) => {
    expect(makeEntryList(names)).toEqual(
      same
        ? { ok: false, badEntry: same.first, otherEntry: same.second, problem: "sameTarget" }
        : { ok: true, names: expect.any(Array) as unknown as string[] },
    );
  });
});

describe("folderNames", () => {
  const file = (name: string) => ({ name, isDirectory: false, isFile: true, isSymlink: false });
  const link = (name: string, target: string | null | undefined, isDirectory = false) => ({
    name,
    isDirectory,
    isFile: !isDirectory && !!target,
    isSymlink: true,
    target,
  });

  it("keeps files and links into the pick, and leaves out links that lead out of it or nowhere", () => {
    const listing = [
      file("manifest.json"),
      { name: "texts", isDirectory: true, isFile: false, isSymlink: false },
      link("texts/en_US.lang", "/home/maker/Downloads/secrets.txt"),
      link("texts/fr_FR.lang", "/home/maker/packs/Pick/shared/fr_FR.lang"),
      link("texts/de_DE.lang", "/home/maker/packs/Pick-other/de_DE.lang"),
      link("texts/es_ES.lang", null),
      link("texts/it_IT.lang", undefined),
      link("linked", "/home/maker/packs/Pick/texts", true),
    ];
    expect(folderNames(listing, "/home/maker/packs/Pick/")).toEqual(["manifest.json", "texts/fr_FR.lang"]);
  });
});
