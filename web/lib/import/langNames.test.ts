// @vitest-environment jsdom
// The names of a picked archive's language files: the native reader answers only the lines that
// hold a name key, and the records come out as the page's own read of each whole file makes them.
import { afterEach, beforeEach, expect, it } from "vitest";
import { zipSync } from "fflate";
import { FakeShell } from "../shell/fake";
import { fileSource } from "./fileSource";
import { readTextFiles, SILENT_READER_LOG, type ReaderLog } from "./langFiles";
import { archiveSource, type PackSource } from "./packSource";
import { openZip } from "./zipReader";

const DOWNLOAD = "/home/user/Downloads";
const encode = (text: string) => new TextEncoder().encode(text);

// Each judged by the rules of the whole-file read: the last line whose key is the name wins, a
// key inside a line or a comment does not count, the value keeps its own "=".
const LANGS: Record<string, string | Uint8Array> = {
  "plain.lang": "tile.stone.name=Stone\npack.name=Red\npack.description=A red pack\n",
  "bom.lang": "\uFEFFpack.name=With a mark\r\npack.description=Lines end in CRLF\r\n",
  "repeated.lang":
    "pack.name=First\n## pack.name=In a comment\nxpack.name=Part of a key\n  pack.name  =  Last, = kept  \n",
  "indented.lang": "\t pack.description\t= Tabbed\npack.description.extra=Not the key\n",
  "unnamed.lang": "tile.a.name=A\ntile.b.name=B",
  "last-line.lang": "tile.a.name=A\npack.name=Unterminated",
  "commented.lang": "pack.name=\u5316\u5b66\t#\npack.description=Lab work \t#\tfrom the game\r\n",
  "broken.lang": Uint8Array.from([
    ...encode("pack.name=Caf"),
    0xc3,
    0x0a,
    ...encode("pack.description=\u00e9t\u00e9 "),
    0xff,
    0x0a,
  ]),
};

let shell: FakeShell;
let uninstall: () => void;

beforeEach(() => {
  shell = new FakeShell();
  uninstall = shell.install();
});
afterEach(() => uninstall());

async function pickedArchive(): Promise<PackSource> {
  const files = Object.fromEntries(
    Object.entries(LANGS).map(([name, content]) => [
      `RP/texts/${name}`,
      typeof content === "string" ? encode(content) : content,
    ]),
  );
  const path = `${DOWNLOAD}/big.mcpack`;
  shell.makeDirs(DOWNLOAD);
  shell.files.set(path, zipSync(files));
  const opened = await fileSource(path);
  if (!opened.ok) throw new Error(opened.error);
  const archive = await openZip(opened.value);
  if (!archive.ok) throw new Error(archive.error);
  return archiveSource(archive.value, path);
}

const NAMES = [...Object.keys(LANGS).map((name) => `texts/${name}`), "texts/missing.lang"];

it("reads the names from the lines the native reader picks out, as the whole files give them", async () => {
  const source = await pickedArchive();
  expect(source.readLines).toBeDefined();
  // The same archive read by the page alone, entry by entry.
  const { readLines: _, ...pageOnly } = source;
  const expected = await readTextFiles(pageOnly, NAMES, "RP", false, SILENT_READER_LOG);
  shell.calls.length = 0;
  const errors: string[] = [];
  const log: ReaderLog = { ...SILENT_READER_LOG, error: (message) => void errors.push(message) };

  const texts = await readTextFiles(source, NAMES, "RP", false, log);

  expect(texts).toEqual(expected);
  expect(texts.map((text) => [text.packTextLanguage, text.packName, text.packDescription])).toEqual([
    ["plain.lang", "Red", "A red pack"],
    ["bom.lang", "With a mark", "Lines end in CRLF"],
    ["repeated.lang", "Last, = kept", ""],
    ["indented.lang", "", "Tabbed"],
    ["unnamed.lang", "", ""],
    ["last-line.lang", "Unterminated", ""],
    ["commented.lang", "\u5316\u5b66", "Lab work"],
    ["broken.lang", "Caf\uFFFD", "\u00e9t\u00e9 \uFFFD"],
  ]);
  // A file the archive does not hold is skipped without an error, as before.
  expect(errors).toEqual([]);
  const reads = shell.callsOf("plugin:fs|read_file");
  expect(reads.every((args) => Array.isArray(args.linesContaining) && !("length" in args))).toBe(true);
  expect(reads).toHaveLength(Object.keys(LANGS).length);
});

it("keeps every pair of a skin pack's files, read by the page", async () => {
  const source = await pickedArchive();
  const texts = await readTextFiles(source, ["texts/plain.lang"], "RP", true, SILENT_READER_LOG);
  expect(texts[0]!.translations).toEqual([{ key: "tile.stone.name", value: "Stone" }]);
  expect(shell.callsOf("plugin:fs|read_file").some((args) => "linesContaining" in args)).toBe(false);
});

it("logs a file the native reader refuses and goes on with the others", async () => {
  const source = await pickedArchive();
  shell.archiveCodecs.delete(8);
  const errors: string[] = [];
  const texts = await readTextFiles(source, ["texts/plain.lang"], "RP", false, {
    ...SILENT_READER_LOG,
    error: (message) => void errors.push(message),
  });
  expect(texts).toEqual([]);
  expect(errors).toEqual(["[ERROR] [importer] [readTextFiles] → Error reading text file texts/plain.lang"]);
});
