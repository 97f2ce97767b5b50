import { describe, expect, it } from "vitest";
import type { TextRecord } from "@/lib/project/model";
import { mergeLangFile, type LangFileForm, type NamedLines } from "./langMerge";

const BOM = "\uFEFF";
const text = (translations: TextRecord["translations"] = []): TextRecord => ({
  packTextLanguage: "en_US.lang",
  packName: " Castle ",
  packDescription: "A big one",
  translations,
});

describe("a pack's language file written over the one it brought", () => {
  it.each<[string, string | undefined, LangFileForm, TextRecord, string]>([
    [
      "no file: the name and description alone",
      undefined,
      "pack",
      text(),
      "pack.name=Castle\npack.description=A big one\n",
    ],
    [
      "no file, a texture pack: no final line end",
      undefined,
      "texture",
      text(),
      "pack.name=Castle\npack.description=A big one",
    ],
    ["an empty file counts as none", `${BOM}\n`, "texture", text(), "pack.name=Castle\npack.description=A big one"],
    [
      "every pair kept in its place, the name and description set where they stand",
      "## blocks\nblock.stone=Stone\npack.name=Old\nitem.sword=Sword=Blade\n\npack.description=Old one\n",
      "texture",
      text(),
      "## blocks\nblock.stone=Stone\npack.name=Castle\nitem.sword=Sword=Blade\n\npack.description=A big one\n",
    ],
    [
      "a file without a name gets both at the top, in its own line ends, after its byte-order mark",
      `${BOM}block.stone=Stone\r\nblock.dirt=Dirt\r\n`,
      "pack",
      text(),
      `${BOM}pack.name=Castle\r\npack.description=A big one\r\nblock.stone=Stone\r\nblock.dirt=Dirt\r\n`,
    ],
    [
      "a held pair replaces the file's value, one the file lacks goes at the end",
      "pack.name=Old\r\nskin.a=Old A\r\nblock.stone=Stone",
      "pack",
      text([
        { key: "skin.a", value: "New A" },
        { key: "skin.b", value: "B" },
      ]),
      "pack.name=Castle\r\npack.description=A big one\r\nskin.a=New A\r\nblock.stone=Stone\r\nskin.b=B\r\n",
    ],
    [
      "a key with spaces around it is still the name; a missing description goes under it",
      "  pack.name = Old\nx=y\n",
      "pack",
      text(),
      "pack.name=Castle\npack.description=A big one\nx=y\n",
    ],
    [
      "a description with line breaks keeps one line, the breaks written as the game reads them",
      "pack.name=Old\npack.description=Old one\n",
      "pack",
      { ...text(), packDescription: "First line\nSecond line\r\nThird, already \\n escaped\n" },
      "pack.name=Castle\npack.description=First line\\nSecond line\\nThird, already \\n escaped\n",
    ],
    [
      "no file, a texture pack whose description has a line break",
      undefined,
      "texture",
      { ...text(), packDescription: "By me\nfor you" },
      "pack.name=Castle\npack.description=By me\\nfor you",
    ],
  ])("%s", (_name, existing, form, record, expected) => {
    expect(mergeLangFile(existing, record, form)).toBe(expected);
  });

  it.each<[string, string | undefined, LangFileForm, NamedLines, string]>([
    [
      "a pack named in its manifest: the file's own name line and comment stay",
      "pack.name=\u5316\u5b66\t#\ntile.stone.name=Stone\t#\n",
      "texture",
      { name: false, description: true },
      "pack.name=\u5316\u5b66\t#\npack.description=A big one\ntile.stone.name=Stone\t#\n",
    ],
    [
      "named and described in its manifest: the file as it was",
      "## the game's words\npack.name=Other\ntile.stone.name=Stone",
      "pack",
      { name: false, description: false },
      "## the game's words\npack.name=Other\ntile.stone.name=Stone",
    ],
    [
      "no file, nothing the files give: nothing to write",
      undefined,
      "texture",
      { name: false, description: false },
      "",
    ],
    [
      "no file, only the description from the files",
      undefined,
      "pack",
      { name: false, description: true },
      "pack.description=A big one\n",
    ],
  ])("%s", (_name, existing, form, named, expected) => {
    expect(mergeLangFile(existing, text(), form, named)).toBe(expected);
  });

  it("keeps every pair of a large file and changes only the name line", () => {
    const pairs = Array.from({ length: 5000 }, (_, index) => `tile.block_${index}.name=Block ${index}`);
    const existing = ["pack.name=Vanilla", ...pairs, ""].join("\n");
    expect(mergeLangFile(existing, text(), "texture")).toBe(
      ["pack.name=Castle", "pack.description=A big one", ...pairs, ""].join("\n"),
    );
  });
});
