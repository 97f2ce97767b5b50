import { describe, expect, it } from "vitest";
import { readCause, skinsLeftOutMessage, type SkinLeftOut } from "./skinsLeftOut";

const tooLarge = (file: string): SkinLeftOut => ({
  file,
  error: `failed to read_file /p/out/Content/skin_pack/${file}: 18874368 bytes is more than 16777216; read it alone`,
});

describe("what the creator is told about skins left out", () => {
  it.each<[string, SkinLeftOut[], ReturnType<typeof skinsLeftOutMessage>]>([
    ["none", [], null],
    [
      "one over the single-read limit",
      [tooLarge("big.png")],
      { key: "pack.errors.import.skinTooLarge", values: { name: "big.png", size: "18.0", limit: "16.0" } },
    ],
    [
      "one that cannot be read, then more",
      [{ file: "locked.png", error: "Permission denied" }, tooLarge("big.png"), tooLarge("bigger.png")],
      {
        key: "pack.errors.import.skinUnreadable",
        values: { name: "locked.png", reason: "Permission denied" },
        more: { key: "pack.errors.import.moreSkinsLeftOut", values: { count: "2" } },
      },
    ],
    [
      "one the pack lists but lacks, by its name and file",
      [{ file: "misaki.png", error: "No such file or directory", name: "美咲" }],
      { key: "pack.errors.import.skinMissing", values: { name: "美咲", file: "misaki.png" } },
    ],
    [
      "one the pack lacks, without a name of its own",
      [{ file: "x.png", error: "No such file or directory" }],
      { key: "pack.errors.import.skinMissing", values: { name: "x.png", file: "x.png" } },
    ],
  ])("%s", (_name, leftOut, expected) => {
    expect(skinsLeftOutMessage(leftOut)).toEqual(expected);
  });

  const SKIN = "/p/out/Content/skin_pack/x.png";
  it.each([
    [
      "the read's call and path go",
      `failed to read_file ${SKIN}: No such file or directory`,
      SKIN,
      "No such file or directory",
    ],
    [
      "a path with a colon and a blank in it",
      "failed to read_file /p/a: b/x.png: Permission denied",
      "/p/a: b/x.png",
      "Permission denied",
    ],
    [
      "a text naming another path stays",
      "failed to read_file /q/x.png: Is a directory",
      SKIN,
      "failed to read_file /q/x.png: Is a directory",
    ],
    ["a text that names no read stays", "the channel closed", SKIN, "the channel closed"],
  ])("the cause of a failed read: %s", (_name, error, path, cause) => {
    expect(readCause(error, path)).toBe(cause);
  });
});
