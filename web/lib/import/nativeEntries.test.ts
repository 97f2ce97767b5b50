// @vitest-environment jsdom
// Archives whose entries the page cannot inflate (bzip2, Zstandard...): those entries are decoded
// by the native reader, one by one, while everything else is still read by ranges; the analysis,
// in its worker or in the page, finds the packs in them.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeShell } from "../shell/fake";
import { analyzeArchiveApart, type AnalysisWorker, type WorkerAnswer, type WorkerRequest } from "./analysisClient";
import { fileSource } from "./fileSource";
import { manifests, zipBytes } from "./testing/packFixtures";
import {
  HAS_BZIP2,
  HAS_PYTHON,
  HAS_ZSTD,
  handZip,
  pythonZips,
  TOOL_CODECS,
  zstdCompress,
} from "./testing/toolArchives";
import { bytesSource, crc32, findEntry, openZip, readEntry, type RandomAccessSource } from "./zipReader";

const DOWNLOAD = "/home/user/Downloads";
const LANG = "pack.name=Rouge\npack.description=Un pack";
const encode = (text: string) => new TextEncoder().encode(text);
const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

let shell: FakeShell;
let uninstall: () => void;

beforeEach(() => {
  shell = new FakeShell();
  for (const [method, decode] of TOOL_CODECS) shell.archiveCodecs.set(method, decode);
  uninstall = shell.install();
});
afterEach(() => uninstall());

function zstdEntry(name: string, content: string) {
  const plain = encode(content);
  return { name, plain, method: 93, stored: zstdCompress(plain), crc32: crc32(plain) };
}

// A resource pack whose manifest and language file use a method the page cannot inflate, and an
// icon that it can.
const ARCHIVES: [string, boolean, () => Uint8Array][] = [
  [
    "bzip2, written by Python's zipfile",
    HAS_PYTHON && HAS_BZIP2,
    () =>
      pythonZips({
        pack: {
          entries: [
            { name: "RP/manifest.json", data: manifests.resource, method: "ZIP_BZIP2" },
            { name: "RP/texts/en_US.lang", data: LANG, method: "ZIP_BZIP2" },
            { name: "RP/pack_icon.png", data: "icon", method: "ZIP_DEFLATED" },
          ],
        },
      }).pack,
  ],
  [
    "Zstandard",
    HAS_ZSTD,
    () =>
      handZip([
        zstdEntry("RP/manifest.json", manifests.resource),
        zstdEntry("RP/texts/en_US.lang", LANG),
        {
          name: "RP/pack_icon.png",
          plain: encode("icon"),
          method: 0,
          stored: encode("icon"),
          crc32: crc32(encode("icon")),
        },
      ]),
  ],
];
const available = ARCHIVES.filter(([, usable]) => usable).map(([name, , make]): [string, () => Uint8Array] => [
  name,
  make,
]);

const PATH = `${DOWNLOAD}/pack.mcpack`;
const entryReads = () => shell.callsOf("plugin:fs|read_file").filter((args) => "entry" in args);

async function onDisk(make: () => Uint8Array): Promise<RandomAccessSource> {
  shell.files.set(PATH, make());
  const source = await fileSource(PATH);
  if (!source.ok) throw new Error(source.error);
  return source.value;
}

// The worker's own module, run against a page end that passes messages by hand, as the browser
// would between the two.
async function bridgedWorker(): Promise<() => AnalysisWorker> {
  const scope = self as unknown as {
    postMessage: (message: WorkerAnswer) => void;
    onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null;
  };
  const worker: AnalysisWorker = {
    postMessage: (message) => queueMicrotask(() => scope.onmessage?.({ data: message } as MessageEvent<WorkerRequest>)),
    onmessage: null,
    onerror: null,
    terminate: () => undefined,
  };
  scope.postMessage = (message) =>
    queueMicrotask(() => worker.onmessage?.({ data: message } as MessageEvent<WorkerAnswer>));
  await import("./analysisWorker");
  return () => worker;
}

const silent = { warn: () => undefined, error: () => undefined };

describe.runIf(available.length > 0)("entries the page cannot inflate", () => {
  it.each(available)("%s: decoded by the native read, the rest still read by ranges", async (_name, make) => {
    const opened = await openZip(await onDisk(make));
    if (!opened.ok) throw new Error(opened.error);
    for (const [name, content] of [
      ["RP/manifest.json", manifests.resource],
      ["RP/texts/en_US.lang", LANG],
      ["RP/pack_icon.png", "icon"],
    ]) {
      const read = await readEntry(opened.value, findEntry(opened.value, name!)!);
      expect(read.ok && text(read.value)).toBe(content);
    }
    expect(entryReads()).toEqual([
      { path: PATH, entry: "RP/manifest.json" },
      { path: PATH, entry: "RP/texts/en_US.lang" },
    ]);
  });

  it.each(available)("%s: the analysis finds the resource pack, in its worker and in the page", async (_name, make) => {
    const source = await onDisk(make);
    const startWorker = await bridgedWorker();
    for (const start of [startWorker, () => null]) {
      const answer = await analyzeArchiveApart(PATH, source, silent, () => undefined, start);
      if (!answer.ok) throw new Error(answer.key);
      expect(answer.outcome.ok && answer.outcome.packAnalysis).toMatchObject({
        isTexturePack: true,
        hasResourcePack: true,
      });
      expect(answer.readerEntries.map((entry) => entry.path)).toEqual(
        expect.arrayContaining(["RP/manifest.json", "RP/texts/en_US.lang"]),
      );
    }
    expect(entryReads().length).toBeGreaterThan(0);
  });

  it.each(available)("%s: without a native reader the entry is refused by its method", async (_name, make) => {
    const opened = await openZip(bytesSource(make()));
    if (!opened.ok) throw new Error(opened.error);
    const read = await readEntry(opened.value, findEntry(opened.value, "RP/manifest.json")!);
    expect(read).toEqual({
      ok: false,
      error: expect.stringMatching(
        /^cannot read RP\/manifest\.json: the compression method (bzip2|zstd) is not supported$/,
      ),
    });
  });

  it("says why the native read failed, naming the entry", async () => {
    const plain = encode(manifests.resource);
    const damaged = handZip([{ name: "RP/manifest.json", plain, method: 93, stored: plain, crc32: crc32(plain) }]);
    const opened = await openZip(await onDisk(() => damaged));
    if (!opened.ok) throw new Error(opened.error);
    // Decodes to less than the directory says.
    shell.archiveCodecs.set(93, () => encode("{}"));
    const read = await readEntry(opened.value, findEntry(opened.value, "RP/manifest.json")!);
    expect(read).toEqual({
      ok: false,
      error: expect.stringMatching(
        /^cannot read RP\/manifest\.json: failed to read_file .*pack\.mcpack: cannot read RP\/manifest\.json: /,
      ),
    });
  });
});

describe("an archive of the packs' own archives", () => {
  it("lists and reads the packs inside natively, in the worker and in the page alike", async () => {
    shell.files.set(
      PATH,
      zipBytes([
        ["Night/Mobs.mcpack", zipBytes([["manifest.json", manifests.behavior]])],
        ["Night/Looks.mcpack", zipBytes([["manifest.json", manifests.resource]])],
        // An archive a pack ships as a file: no manifest in it, so it stays a file.
        ["Night/extras/old.zip", zipBytes([["notes.txt", "x"]])],
        ["Night/extras/damaged.zip", "no archive at all"],
        ["Night/broken.txt", "not a pack"],
      ]),
    );
    const source = await onDisk(() => shell.files.get(PATH)!);
    const startWorker = await bridgedWorker();
    for (const start of [startWorker, () => null]) {
      const answer = await analyzeArchiveApart(PATH, source, silent, () => undefined, start);
      if (!answer.ok) throw new Error(answer.key);
      expect(answer.innerArchives).toEqual(["Night/Mobs.mcpack", "Night/Looks.mcpack"]);
      expect(answer.outcome.ok && answer.outcome.packAnalysis).toMatchObject({
        isAddonPack: true,
        behaviorPack: { path: "Content/behavior_packs/Mobs/", manifest: "Night/Mobs.mcpack/manifest.json" },
        resourcePack: { path: "Content/resource_packs/Looks/", manifest: "Night/Looks.mcpack/manifest.json" },
      });
    }
  });

  // The unpack would put both into the one folder "Mobs.mcpack" and refuses them; so does the pick.
  it("refuses the pick, naming both, when a pack's archive stands beside a folder of its name", async () => {
    shell.files.set(
      PATH,
      zipBytes([
        ["Mobs.mcpack", zipBytes([["manifest.json", manifests.behavior]])],
        ["Mobs.mcpack/manifest.json", manifests.resource],
        ["Mobs.mcpack/pack_icon.png", "icon"],
      ]),
    );
    const answer = await analyzeArchiveApart(PATH, await onDisk(() => shell.files.get(PATH)!), silent);
    expect(answer).toEqual({
      ok: false,
      key: "failureCauses.sameTarget",
      values: { first: "Mobs.mcpack", second: "Mobs.mcpack/manifest.json" },
    });
  });

  it("refuses the pick, naming the inner archive, when one cannot be listed", async () => {
    shell.files.set(PATH, zipBytes([["Mobs.mcpack", "this is no archive"]]));
    const answer = await analyzeArchiveApart(PATH, await onDisk(() => shell.files.get(PATH)!), silent);
    expect(answer).toMatchObject({
      ok: false,
      key: "pack.errors.import.unreadableArchive",
      values: { reason: expect.stringMatching(/^Mobs\.mcpack: /) as unknown as string },
    });
  });
});
