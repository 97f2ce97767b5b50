import { describe, expect, it } from "vitest";
import { isInside, joinPath, normalisePath, withForwardSlashes } from "./paths";

describe("joinPath", () => {
  it.each<[string, string[], string]>([
    ["plain parts", ["/a", "b", "c.json"], "/a/b/c.json"],
    ["separators at the seams", ["/a/", "/b//", "c"], "/a/b/c"],
    ["empty parts after the first", ["/a", "", "b", ""], "/a/b"],
    ["the root first", ["/", "a"], "/a"],
    ["a relative start", ["a//", "b"], "a/b"],
    ["an empty start", ["", "a"], "/a"],
    ["a part of separators alone", ["/a", "//", "b"], "/a//b"],
  ])("%s", (_case, parts, joined) => {
    expect(joinPath(...parts)).toBe(joined);
  });
});

describe("normalisePath", () => {
  it.each([
    ["/a/b", "/a/b"],
    ["/a//b///c", "/a/b/c"],
    ["/a/b/", "/a/b"],
    ["/a/./b/.", "/a/b"],
    ["/a/b/../c", "/a/c"],
    ["/a/../../..", "/"],
    ["/../a", "/a"],
    ["/", "/"],
    ["//", "/"],
    ["a/b/..", "a"],
    ["a/..", "."],
    ["a/../../b", "../b"],
    ["../../a/./b/", "../../a/b"],
    ["", "."],
    // On Linux "\" is a character of a name, not a separator.
    ["/a\\..\\b", "/a\\..\\b"],
  ])("%s is %s", (path, normal) => {
    expect(normalisePath(path)).toBe(normal);
  });
});

describe("isInside", () => {
  it.each([
    ["/p/out/a.png", "/p/out", true],
    ["/p/out/Content/skin_pack/a.png", "/p/out", true],
    ["/p/out", "/p/out", false],
    ["/p/out/", "/p/out", false],
    ["/p/out", "/p/out/", false],
    ["/p/out/a", "/p/out/", true],
    ["/p/out//a", "/p/out", true],
    ["/p//out/a", "/p/out//", true],
    ["/p/out/./a", "/p/out", true],
    ["/p/outside/a.png", "/p/out", false],
    ["/p/out2", "/p/out", false],
    ["/p/ou", "/p/out", false],
    ["/p/out/../session.json", "/p/out", false],
    ["/p/out/a/../../out-old/b", "/p/out", false],
    ["/p/out/a/..", "/p/out", false],
    ["/p/x/../out/a", "/p/out", true],
    ["/p/out/a", "/p/x/../out", true],
    ["/a", "/", true],
    ["/", "/", false],
    ["p/out/a", "/p/out", false],
    ["/p/out/a", "p/out", false],
    ["p/out/a", "p/out", true],
    ["a", ".", true],
    ["../a", ".", false],
    ["../../a", "..", false],
    ["../a", "..", true],
    ["/p/out\\..\\x", "/p/out", false],
  ])("%s inside %s: %s", (path, folder, inside) => {
    expect(isInside(path, folder)).toBe(inside);
  });

  it('reads a name written with "\\" separators once its separators are made "/"', () => {
    expect(isInside(withForwardSlashes("C:\\maker\\pack\\..\\..\\secret"), "C:/maker/pack")).toBe(false);
    expect(isInside(withForwardSlashes("\\p\\out\\a.png"), "/p/out")).toBe(true);
  });
});
