// @vitest-environment jsdom
// The fake's reads of an archive inside an archive answer as the native file service does, so
// that the page's import tests can read the packs of an ".mcaddon" made of ".mcpack" files.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { zipBytes } from "../import/testing/packFixtures";
import { FakeShell } from "./fake";
import { listInnerArchive, readArchiveEntry, readArchiveEntryLines } from "./fs";

const PATH = "/home/user/Downloads/addon.mcaddon";
const LANG = "pack.name=Rouge\npack.description=Un pack\nother=x";
const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

let shell: FakeShell;
let uninstall: () => void;

beforeEach(() => {
  shell = new FakeShell();
  uninstall = shell.install();
  const inner = zipBytes([
    ["texts/", ""],
    ["manifest.json", '{"format_version": 2}'],
    ["texts/en_US.lang", LANG],
    ["__MACOSX/._manifest.json", "x"],
  ]);
  shell.files.set(
    PATH,
    zipBytes([
      ["Addon/BP.mcpack", inner],
      ["Addon/", ""],
      ["readme.txt", "hello"],
    ]),
  );
});
afterEach(() => uninstall());

describe("inner archives", () => {
  it("lists the inner archive's directory in its order, markers kept", async () => {
    await expect(listInnerArchive(PATH, "Addon/BP.mcpack")).resolves.toEqual([
      { name: "texts/", size: 0, folder: true },
      { name: "manifest.json", size: 21, folder: false },
      { name: "texts/en_US.lang", size: LANG.length, folder: false },
      { name: "__MACOSX/._manifest.json", size: 1, folder: false },
    ]);
  });

  it("reads an entry of the inner archive, whole or by its lines", async () => {
    expect(text(await readArchiveEntry(PATH, "manifest.json", "Addon/BP.mcpack"))).toBe('{"format_version": 2}');
    expect(text(await readArchiveEntryLines(PATH, "texts/en_US.lang", ["pack.name"], "Addon/BP.mcpack"))).toBe(
      "pack.name=Rouge\n",
    );
    expect(shell.callsOf("plugin:fs|read_file").at(-1)).toMatchObject({ within: "Addon/BP.mcpack" });
  });

  it.each([
    [
      "an inner archive that is missing",
      () => listInnerArchive(PATH, "Addon/RP.mcpack"),
      "Addon/RP.mcpack is not in the archive",
    ],
    ["an inner archive that is a folder", () => listInnerArchive(PATH, "Addon/"), "Addon/ is a folder"],
    [
      "an inner archive that is no archive",
      () => readArchiveEntry(PATH, "x", "readme.txt"),
      "cannot read readme.txt: it is not a readable archive: ",
    ],
    [
      "an entry missing from the inner archive",
      () => readArchiveEntry(PATH, "pack_icon.png", "Addon/BP.mcpack"),
      "pack_icon.png is not in the archive",
    ],
    ["a folder of the inner archive", () => readArchiveEntry(PATH, "texts/", "Addon/BP.mcpack"), "texts/ is a folder"],
  ])("refuses %s with the native text", async (_, read, reason) => {
    await expect(read()).rejects.toThrow(`failed to read_file ${PATH}: ${reason}`);
  });

  it("refuses a listing that also names an inner archive to read within", async () => {
    await expect(
      shell.invoke("plugin:fs|read_file", {
        path: PATH,
        entry: "Addon/BP.mcpack",
        within: "Addon/BP.mcpack",
        list: true,
      }),
    ).rejects.toMatch("invalid args `within` for command `read_file`");
  });
});
