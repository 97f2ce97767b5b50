// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { zipSync } from "fflate";
import { FakeShell } from "../shell/fake";
import { READ_RANGE_LIMIT } from "../shell/fs";
import { fileSource } from "./fileSource";
import { READ_PIECE } from "./readPieces";
import { HAS_INFO_ZIP, infoZip } from "./testing/toolArchives";
import { allEntries, findEntry, openZip, readEntry, type ZipArchive } from "./zipReader";

const DOWNLOAD = "/home/user/Downloads";
const MANIFEST = JSON.stringify({ format_version: 2, header: { name: "pack.name" }, modules: [{ type: "resources" }] });
const TREE = { "RP/manifest.json": MANIFEST, "RP/texts/en_US.lang": "pack.name=Café" };
const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

let shell: FakeShell;
let uninstall: () => void;

beforeEach(() => {
  shell = new FakeShell();
  uninstall = shell.install();
});
afterEach(() => uninstall());

function put(path: string, bytes: Uint8Array): void {
  shell.makeDirs(path.slice(0, path.lastIndexOf("/")));
  shell.files.set(path, bytes);
}

async function openOnDisk(path: string): Promise<ZipArchive> {
  const source = await fileSource(path);
  if (!source.ok) throw new Error(source.error);
  const opened = await openZip(source.value);
  if (!opened.ok) throw new Error(opened.error);
  return opened.value;
}

async function readText(archive: ZipArchive, name: string): Promise<string> {
  const read = await readEntry(archive, findEntry(archive, name)!);
  if (!read.ok) throw new Error(read.error);
  return text(read.value);
}

const readCalls = () => shell.callsOf("plugin:fs|read_file");
const wholeReads = () => readCalls().filter((args) => !("length" in args));
const bytesAsked = () => readCalls().reduce((sum, args) => sum + Number(args.length), 0);

// Bytes that deflate cannot shrink, so an archive of them is as large as they are.
function noise(length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  let state = 0x2545f491;
  for (let i = 0; i < length; i++) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    bytes[i] = state >>> 24;
  }
  return bytes;
}

describe("an archive on disk read by ranges", () => {
  const encoded = Object.fromEntries(
    Object.entries(TREE).map(([name, content]) => [name, new TextEncoder().encode(content)]),
  );
  const archives: [string, () => Uint8Array][] = [["made with fflate", () => zipSync(encoded)]];
  if (HAS_INFO_ZIP) archives.push(["made by Info-ZIP with ZIP64 records", () => infoZip(TREE, ["-fz"])]);

  it.each(archives)("%s: entries list and read back, never a whole-file read", async (_name, make) => {
    put(`${DOWNLOAD}/pack.mcpack`, make());
    const archive = await openOnDisk(`${DOWNLOAD}/pack.mcpack`);
    expect(
      allEntries(archive)
        .filter((entry) => !entry.isFolder)
        .map((entry) => entry.path)
        .sort(),
    ).toEqual(Object.keys(TREE).sort());
    for (const [name, content] of Object.entries(TREE)) expect(await readText(archive, name)).toBe(content);
    expect(readCalls().length).toBeGreaterThan(0);
    expect(wholeReads()).toEqual([]);
  });

  it("reads only the end records, the directory and the entries asked for of a large archive", async () => {
    // Stored, so the archive is as large as the world's data.
    const world = new Uint8Array(40 * 1024 * 1024);
    const bytes = zipSync({
      "world/db/000001.ldb": [world, { level: 0 }],
      "world/levelname.txt": new TextEncoder().encode("My World"),
    });
    put(`${DOWNLOAD}/big.mcworld`, bytes);

    const archive = await openOnDisk(`${DOWNLOAD}/big.mcworld`);
    expect(await readText(archive, "world/levelname.txt")).toBe("My World");
    expect(bytesAsked()).toBeLessThan(200 * 1024);
    expect(bytes.length).toBeGreaterThan(40 * 1024 * 1024);
  }, 30_000);

  it("reads a large directory in pieces, none longer than a piece", async () => {
    const files = Object.fromEntries(
      Array.from({ length: 10_000 }, (_, index) => [`RP/textures/blocks/file_${index}.png`, new Uint8Array(1)]),
    );
    put(`${DOWNLOAD}/many.mcpack`, zipSync(files, { level: 0 }));
    const archive = await openOnDisk(`${DOWNLOAD}/many.mcpack`);
    expect(archive.paths).toHaveLength(10_000);
    expect(readCalls().length).toBeGreaterThan(2);
    expect(readCalls().every((args) => Number(args.length) <= READ_PIECE)).toBe(true);
  });

  it("puts an entry longer than one ranged read together from several", async () => {
    const big = noise(READ_RANGE_LIMIT + 5000);
    put(`${DOWNLOAD}/pack.zip`, zipSync({ "RP/textures/atlas.png": [big, { level: 0 }] }));
    const archive = await openOnDisk(`${DOWNLOAD}/pack.zip`);
    const read = await readEntry(archive, findEntry(archive, "RP/textures/atlas.png")!);
    expect(read.ok).toBe(true);
    expect(readCalls().every((args) => Number(args.length) <= READ_RANGE_LIMIT)).toBe(true);
  }, 30_000);
});

describe("ranged reads keep to the scopes", () => {
  it.each([
    [
      "a file outside the permitted folders",
      "/home/user/Desktop/pack.zip",
      /^plugin:fs\|stat not allowed: path `\/home\/user\/Desktop\/pack.zip` is outside the permitted folders$/,
    ],
    ["a climb out of the downloads folder", `${DOWNLOAD}/../Desktop/pack.zip`, /outside the permitted folders/],
    ["a folder", `${DOWNLOAD}/packs`, /is not a file$/],
    ["a missing file", `${DOWNLOAD}/gone.zip`, /No such file or directory/],
  ])("%s is not opened", async (_name, path, error) => {
    put("/home/user/Desktop/pack.zip", zipSync({ "a.txt": new Uint8Array([1]) }));
    shell.makeDirs(`${DOWNLOAD}/packs`);
    const source = await fileSource(path);
    expect(source.ok).toBe(false);
    if (!source.ok) expect(source.error).toMatch(error);
    expect(readCalls()).toEqual([]);
  });

  it.each([
    [
      "outside the scopes",
      { path: "/home/user/Desktop/pack.zip", offset: 0, length: 4 },
      /^plugin:fs\|read_file not allowed: .*outside the permitted folders$/,
    ],
    [
      "longer than one read allows",
      { path: `${DOWNLOAD}/pack.zip`, offset: 0, length: READ_RANGE_LIMIT + 1 },
      /^invalid args `length` for command `read_file`: 16777217 bytes is more than 16777216$/,
    ],
    [
      "at a negative offset",
      { path: `${DOWNLOAD}/pack.zip`, offset: -1, length: 4 },
      /^invalid args `offset` for command `read_file`: expected a whole number of bytes$/,
    ],
    [
      "without a length",
      { path: `${DOWNLOAD}/pack.zip`, offset: 0 },
      /^invalid args `length` for command `read_file`: expected a whole number of bytes$/,
    ],
  ])("the fake refuses a ranged read %s, as the native side does", async (_name, args, error) => {
    put("/home/user/Desktop/pack.zip", new Uint8Array(8));
    put(`${DOWNLOAD}/pack.zip`, new Uint8Array(8));
    await expect(shell.invoke("plugin:fs|read_file", args)).rejects.toMatch(error);
  });
});
