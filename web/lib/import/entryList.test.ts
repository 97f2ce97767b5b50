import { describe, expect, it } from "vitest";
import { climbsOut, makeEntryList } from "./entryList";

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
    expect(makeEntryList(["b\\c.txt", "__MACOSX/._a", "A.txt", "x/._y", "a.txt", "d/.DS_Store"])).toEqual({ ok: true, names: ["A.txt", "a.txt", "b/c.txt"] });
    expect(makeEntryList(["z/../1", "a\\..\\2", "ok"])).toEqual({ ok: false, badEntry: "a/../2" });
  });
});
