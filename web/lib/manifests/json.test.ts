import { describe, expect, it } from "vitest";
import { JSON_DEPTH_LIMIT, parsePackJson } from "./json";

describe("parsePackJson", () => {
  it.each<[string, string, unknown]>([
    ["line comments", '{\n  // the header\n  "a": 1 // one\n}', { a: 1 }],
    ["block comments, also between tokens", '{"a":/* x */1,/*\n many\n lines */"b":[2]}', { a: 1, b: [2] }],
    [
      "comment marks inside texts",
      '{"url": "https://example.com/a//b", "note": "/* not a comment */"}',
      { url: "https://example.com/a//b", note: "/* not a comment */" },
    ],
    ["escaped quotes inside texts", '{"a": "say \\"//hi\\"" // end\n}', { a: 'say "//hi"' }],
    ["a comment at the very end", "[1] //", [1]],
  ])("reads %s", (_name, text, value) => {
    expect(parsePackJson(text)).toEqual({ ok: true, value });
  });

  it.each<[string, string, "notJson" | "tooDeep"]>([
    ["a comment left open", '{"a": 1 /* no end', "notJson"],
    ["broken JSON", '{"a": ', "notJson"],
    ["one level past the limit", `${"[".repeat(JSON_DEPTH_LIMIT + 1)}${"]".repeat(JSON_DEPTH_LIMIT + 1)}`, "tooDeep"],
    ["20,000 levels of objects", `${'{"a":'.repeat(20000)}1${"}".repeat(20000)}`, "tooDeep"],
  ])("refuses %s", (_name, text, reason) => {
    expect(parsePackJson(text)).toMatchObject({ ok: false, reason });
  });

  it("takes nesting up to the limit, and brackets inside texts do not count", () => {
    const deepest = `${"[".repeat(JSON_DEPTH_LIMIT)}${"]".repeat(JSON_DEPTH_LIMIT)}`;
    expect(parsePackJson(deepest).ok).toBe(true);
    expect(parsePackJson(JSON.stringify({ a: "[".repeat(1000) })).ok).toBe(true);
  });
});
