import { describe, expect, it } from "vitest";
import { skinsLeftOutMessage, type SkinLeftOut } from "./skinsLeftOut";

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
      [{ file: "gone.png", error: "No such file or directory" }, tooLarge("big.png"), tooLarge("bigger.png")],
      {
        key: "pack.errors.import.skinUnreadable",
        values: { name: "gone.png", reason: "No such file or directory" },
        more: { key: "pack.errors.import.moreSkinsLeftOut", values: { count: "2" } },
      },
    ],
  ])("%s", (_name, leftOut, expected) => {
    expect(skinsLeftOutMessage(leftOut)).toEqual(expected);
  });
});
