import { describe, expect, it } from "vitest";
import { deflateSync, zipSync } from "fflate";
import { analyzePick } from "./importAnalysis";
import { decodeCp437, decodeEntryName } from "./entryNames";
import { archiveSource } from "./packSource";
import { HAS_INFO_ZIP, HAS_PYTHON, infoZip, pythonZips } from "./testing/toolArchives";
import {
  allEntries,
  bytesSource,
  findEntry,
  openZip,
  readEntry,
  type RandomAccessSource,
  type ZipArchive,
} from "./zipReader";

const MANIFEST = JSON.stringify({ format_version: 2, header: { name: "pack.name" }, modules: [{ type: "resources" }] });
const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

async function open(bytes: Uint8Array): Promise<ZipArchive> {
  const opened = await openZip(bytesSource(bytes));
  if (!opened.ok) throw new Error(opened.error);
  return opened.value;
}

async function contents(archive: ZipArchive): Promise<Record<string, string>> {
  const found: Record<string, string> = {};
  for (const entry of allEntries(archive)) {
    if (entry.isFolder) continue;
    const read = await readEntry(archive, entry);
    if (!read.ok) throw new Error(read.error);
    found[entry.name] = text(read.value);
  }
  return found;
}

/** A source that counts what it hands out, to show what a reader touches. */
function countingSource(bytes: Uint8Array): RandomAccessSource & { readBytes: number; reads: number } {
  const inner = bytesSource(bytes);
  const counted = {
    size: inner.size,
    readBytes: 0,
    reads: 0,
    read: async (offset: number, length: number) => {
      counted.readBytes += length;
      counted.reads += 1;
      return inner.read(offset, length);
    },
  };
  return counted;
}

const TREE = {
  "RP/manifest.json": MANIFEST,
  "RP/texts/en_US.lang": "pack.name=Café",
  "RP/textures/a.txt": "x".repeat(5000),
};

function bigPayload(): string {
  const big = new Uint8Array(4 * 1024 * 1024);
  for (let i = 0; i < big.length; i++) big[i] = (i * 2654435761) >>> 24;
  return Buffer.from(big).toString("base64");
}

const python = HAS_PYTHON
  ? pythonZips({
      deflate: { entries: Object.entries(TREE).map(([name, data]) => ({ name, data })) },
      stored: { entries: Object.entries(TREE).map(([name, data]) => ({ name, data, method: "ZIP_STORED" })) },
      manyEntries: { entries: [{ name: "RP/manifest.json", data: MANIFEST }], filler: 70_000 },
      utf8Name: { entries: [{ name: "Café/b.txt", data: "1" }] },
      backslashes: { entries: [{ name: "pack\\texts\\en_US.lang", data: "1" }] },
      repeated: {
        entries: [
          { name: "RP/a.txt", data: "first" },
          { name: "RP/b.txt", data: "b" },
          { name: "RP\\a.txt", data: "second" },
          { name: "RP/0.txt", data: "0" },
        ],
      },
      bzip2: { entries: [{ name: "RP/manifest.json", data: MANIFEST, method: "ZIP_BZIP2" }] },
      lzma: { entries: [{ name: "RP/manifest.json", data: MANIFEST, method: "ZIP_LZMA" }] },
      world: {
        entries: [
          { name: "world/db/000001.ldb", data: bigPayload(), base64: true, method: "ZIP_STORED" },
          { name: "world/levelname.txt", data: "My World" },
        ],
      },
    })
  : null;

describe.skipIf(!python || !HAS_INFO_ZIP)("archives made by creators' tools", () => {
  const tree = TREE;
  const made = python!;

  it("finds a repeated path's later entry, as unpacking leaves it, whatever its separators", async () => {
    const archive = await open(made.repeated);
    expect(archive.paths).toEqual(["RP/a.txt", "RP/b.txt", "RP/a.txt", "RP/0.txt"]);
    const found = findEntry(archive, "RP/a.txt")!;
    expect(found.name).toBe("RP\\a.txt");
    const read = await readEntry(archive, found);
    expect(read.ok && text(read.value)).toBe("second");
    expect(findEntry(archive, "RP\\b.txt")?.path).toBe("RP/b.txt");
    expect(findEntry(archive, "RP/0.txt")?.size).toBe(1);
    expect([findEntry(archive, "RP/"), findEntry(archive, "RP/a"), findEntry(archive, "RP/c.txt")]).toEqual([
      undefined,
      undefined,
      undefined,
    ]);
  });

  it.each<[string, () => Uint8Array]>([
    ["Info-ZIP, deflate", () => infoZip(tree)],
    ["Info-ZIP, stored", () => infoZip(tree, ["-0"])],
    ["Info-ZIP, ZIP64 records", () => infoZip(tree, ["-fz"])],
    ["Python, deflate", () => made.deflate],
    ["Python, stored", () => made.stored],
  ])("%s: every file reads back", async (_name, make) => {
    const archive = await open(make());
    expect(await contents(archive)).toEqual(tree);
  });

  it("reads a ZIP64 end record written for more entries than the classic record counts", async () => {
    const archive = await open(made.manyEntries);
    expect(allEntries(archive)).toHaveLength(70_001);
    const read = await readEntry(archive, findEntry(archive, "RP/manifest.json")!);
    expect(read.ok && text(read.value)).toBe(MANIFEST);
    const last = allEntries(archive).at(-1)!;
    expect(last.name).toBe("filler/69999.txt");
  });

  it.each<[string, () => Uint8Array, string]>([
    ["Info-ZIP writes UTF-8 bytes without the flag", () => infoZip({ "Café/a.txt": "1" }), "Café/a.txt"],
    ["Python flags a non-ASCII name as UTF-8", () => made.utf8Name, "Café/b.txt"],
    ["a Windows tool separates with backslashes", () => made.backslashes, "pack\\texts\\en_US.lang"],
  ])("names: %s", async (_name, make, stored) => {
    const archive = await open(make());
    const entry = allEntries(archive).find((candidate) => !candidate.isFolder)!;
    expect(entry.name).toBe(stored);
    expect(entry.path).toBe(stored.replaceAll("\\", "/"));
    expect(findEntry(archive, stored)).toEqual(entry);
  });

  it.each([
    ["bzip2", "bzip2"],
    ["lzma", "lzma"],
  ] as const)("an entry compressed with %s is refused, naming the method", async (key, label) => {
    const archive = await open(made[key]);
    const read = await readEntry(archive, allEntries(archive)[0]!);
    expect(read).toEqual({
      ok: false,
      error: `cannot read RP/manifest.json: the compression method ${label} is not supported`,
    });
  });

  it("touches only the end records, the directory and the entry asked for", async () => {
    const source = countingSource(made.world);
    const opened = await openZip(source);
    if (!opened.ok) throw new Error(opened.error);
    const read = await readEntry(opened.value, findEntry(opened.value, "world/levelname.txt")!);
    expect(read.ok && text(read.value)).toBe("My World");
    expect(source.readBytes).toBeLessThan(100_000);
  });

  // Each read is a round trip through the file service: a directory must never cost one per entry.
  it.each<[string, number, () => Uint8Array]>([
    ["a directory inside the last 64 KiB", 1, () => made.deflate],
    ["a ZIP64 directory of 70,001 entries", 2, () => made.manyEntries],
  ])("opens %s in %d reads, and reads an entry in one more", async (_name, opening, make) => {
    const source = countingSource(make());
    const opened = await openZip(source);
    if (!opened.ok) throw new Error(opened.error);
    expect(source.reads).toBe(opening);
    const read = await readEntry(opened.value, findEntry(opened.value, "RP/manifest.json")!);
    expect(read.ok && text(read.value)).toBe(MANIFEST);
    expect(source.reads).toBe(opening + 1);
  });
});

describe("decoding stored names", () => {
  it.each<[string, number[], number, string]>([
    ["ASCII", [0x61, 0x2f, 0x62], 0, "a/b"],
    ["UTF-8 flagged", [0x43, 0x61, 0x66, 0xc3, 0xa9], 0x800, "Café"],
    ["valid UTF-8 without the flag", [0x43, 0x61, 0x66, 0xc3, 0xa9], 0, "Café"],
    ["code page 437 bytes", [0x43, 0x61, 0x66, 0x82, 0x2f, 0x81, 0xe1], 0, "Café/üß"],
    ["a leading byte-order mark stays part of the name", [0xef, 0xbb, 0xbf, 0x61], 0x800, "\ufeffa"],
  ])("%s", (_name, bytes, flags, expected) => {
    expect(decodeEntryName(Uint8Array.from(bytes), flags)).toBe(expected);
  });
});

// A Unicode Path extra field (0x7075, version 1) naming `text`, for the stored bytes whose CRC-32 it carries.
function unicodePathField(text: string, crcOfStored: number, version = 1): Uint8Array {
  const utf8 = new TextEncoder().encode(text);
  const field = new Uint8Array(9 + utf8.length);
  const view = new DataView(field.buffer);
  view.setUint16(0, 0x7075, true);
  view.setUint16(2, 5 + utf8.length, true);
  field[4] = version;
  view.setUint32(5, crcOfStored, true);
  field.set(utf8, 9);
  return field;
}

describe("names in the Unicode Path extra field", () => {
  // "Кот/m.json" as a Windows tool stores it: the system's code page (866), no UTF-8 flag, so
  // only the field tells what the name is; read as code page 437 it is something else.
  const stored = Uint8Array.from([0x8a, 0xae, 0xe2, ...new TextEncoder().encode("/m.json")]);
  const asCp437 = decodeCp437(stored);
  const payload = new TextEncoder().encode("{}");
  const crc = crcOf(stored);
  const otherField = Uint8Array.from([0x55, 0x54, 0x01, 0x00, 0x00]);

  it.each<[string, { flags?: number; centralExtra: Uint8Array }, string]>([
    ["the field names the entry", { centralExtra: unicodePathField("Кот/m.json", crc) }, "Кот/m.json"],
    [
      "after another extra field",
      { centralExtra: Uint8Array.from([...otherField, ...unicodePathField("Кот/m.json", crc)]) },
      "Кот/m.json",
    ],
    [
      "a field whose CRC is not the stored name's is left out",
      { centralExtra: unicodePathField("Кот/m.json", crc ^ 1) },
      asCp437,
    ],
    ["a version other than 1 is left out", { centralExtra: unicodePathField("Кот/m.json", crc, 2) }, asCp437],
    [
      "a name flagged as UTF-8 keeps its stored form",
      { flags: 0x800, centralExtra: unicodePathField("Other/m.json", crcOf(new TextEncoder().encode("Café/m.json"))) },
      "Café/m.json",
    ],
  ])("%s", async (_name, options, expected) => {
    const name = options.flags ? new TextEncoder().encode("Café/m.json") : stored;
    const archive = await open(handMade(payload, { ...options, name }));
    expect(archive.paths).toEqual([expected]);
    expect(findEntry(archive, expected)?.name).toBe(expected);
  });

  it("names the entry by the field even where the stored bytes are ASCII, as the native reader does", async () => {
    const ascii = new TextEncoder().encode("Cafe/m.json");
    const archive = await open(
      handMade(payload, { name: ascii, centralExtra: unicodePathField("Café/m.json", crcOf(ascii)) }),
    );
    expect(archive.paths).toEqual(["Café/m.json"]);
  });
});

describe("a name given by a Unicode Path field that another entry has", () => {
  it("refuses the pick, naming both: the second manifest would replace the pack's own", async () => {
    const stored = new TextEncoder().encode("RP/x.json");
    const naming = unicodePathField("RP/manifest.json", crcOf(stored)).subarray(4);
    const archive = await open(
      zipSync({
        "RP/manifest.json": new TextEncoder().encode(MANIFEST),
        "RP/x.json": [new TextEncoder().encode('{"format_version":2}'), { extra: { 0x7075: naming } }],
      }),
    );
    expect(archive.paths).toEqual(["RP/manifest.json", "RP/manifest.json"]);
    const outcome = await analyzePick(archiveSource(archive, "/picks/RP.mcpack"), archive.paths);
    expect(outcome).toEqual({
      ok: false,
      failure: { kind: "sameTarget", first: "RP/manifest.json", second: "RP/manifest.json" },
    });
  });
});

describe("entries the native reader decodes", () => {
  it("are asked for by their name in the one form both sides compare, whatever the separators stored", async () => {
    const asked: string[] = [];
    const bytes = handMade(new TextEncoder().encode(MANIFEST), {
      method: 12,
      name: new TextEncoder().encode("RP\\manifest.json"),
    });
    const source: RandomAccessSource = {
      ...bytesSource(bytes),
      decodeEntry: async (name) => (asked.push(name), new TextEncoder().encode(MANIFEST)),
      entryLines: async (name) => (asked.push(name), new Uint8Array(0)),
    };
    const opened = await openZip(source);
    if (!opened.ok) throw new Error(opened.error);
    const read = await archiveSource(opened.value, "/picks/RP.zip").read("RP/manifest.json");
    expect(read.ok).toBe(true);
    await archiveSource(opened.value, "/picks/RP.zip").readLines!("RP/manifest.json", ["pack.name"]);
    expect(asked).toEqual(["RP/manifest.json", "RP/manifest.json"]);
  });
});

// A small archive built byte by byte, so that each hostile change below is exact.
function handMade(
  payload: Uint8Array,
  options: {
    method?: number;
    flags?: number;
    size?: number;
    localExtra?: number;
    name?: Uint8Array;
    centralExtra?: Uint8Array;
  } = {},
): Uint8Array {
  const name = options.name ?? new TextEncoder().encode("p/manifest.json");
  const centralExtra = options.centralExtra ?? new Uint8Array(0);
  const method = options.method ?? 8;
  const data = method === 8 ? deflateSync(payload) : payload;
  const crc = crcOf(payload);
  const size = options.size ?? payload.length;
  // An unknown extra field of only zeros in the local header; the directory's copy has none.
  const extra = options.localExtra ?? 0;
  const local = new Uint8Array(30 + name.length + extra + data.length);
  const lv = new DataView(local.buffer);
  lv.setUint32(0, 0x04034b50, true);
  lv.setUint16(6, options.flags ?? 0, true);
  lv.setUint16(8, method, true);
  lv.setUint32(14, crc, true);
  lv.setUint32(18, data.length, true);
  lv.setUint32(22, size, true);
  lv.setUint16(26, name.length, true);
  lv.setUint16(28, extra, true);
  local.set(name, 30);
  local.set(data, 30 + name.length + extra);
  const central = new Uint8Array(46 + name.length + centralExtra.length);
  const cv = new DataView(central.buffer);
  cv.setUint32(0, 0x02014b50, true);
  cv.setUint16(8, options.flags ?? 0, true);
  cv.setUint16(10, method, true);
  cv.setUint32(16, crc, true);
  cv.setUint32(20, data.length, true);
  cv.setUint32(24, size, true);
  cv.setUint16(28, name.length, true);
  cv.setUint16(30, centralExtra.length, true);
  central.set(name, 46);
  central.set(centralExtra, 46 + name.length);
  const end = new Uint8Array(22);
  const ev = new DataView(end.buffer);
  ev.setUint32(0, 0x06054b50, true);
  ev.setUint16(8, 1, true);
  ev.setUint16(10, 1, true);
  ev.setUint32(12, central.length, true);
  ev.setUint32(16, local.length, true);
  const all = new Uint8Array(local.length + central.length + end.length);
  all.set(local, 0);
  all.set(central, local.length);
  all.set(end, local.length + central.length);
  return all;
}

function crcOf(bytes: Uint8Array): number {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

describe("damaged and hostile archives", () => {
  const payload = new TextEncoder().encode(MANIFEST);

  it("reads the hand-made archive it starts from", async () => {
    const archive = await open(handMade(payload));
    const read = await readEntry(archive, allEntries(archive)[0]!);
    expect(read.ok && text(read.value)).toBe(MANIFEST);
  });

  const endAt = (bytes: Uint8Array) => bytes.length - 22;
  it.each<[string, (bytes: Uint8Array) => Uint8Array, string]>([
    [
      "not an archive",
      () => new TextEncoder().encode("just some text that is not a zip archive"),
      "no end of central directory record",
    ],
    ["too short", () => new Uint8Array(10), "the file is too short to be a zip archive"],
    [
      "directory past the end",
      (b) => {
        new DataView(b.buffer).setUint32(endAt(b) + 16, b.length, true);
        return b;
      },
      "the central directory lies outside the archive",
    ],
    [
      "count larger than the directory",
      (b) => {
        new DataView(b.buffer).setUint16(endAt(b) + 10, 500, true);
        return b;
      },
      "the central directory is too small for its entry count",
    ],
  ])("opening: %s", async (_name, damage, error) => {
    expect(await openZip(bytesSource(damage(handMade(payload))))).toEqual({ ok: false, error });
  });

  it.each<[string, Uint8Array, string]>([
    [
      "a flipped data byte",
      (() => {
        const b = handMade(payload, { method: 0 });
        b[30 + 15 + 3]! ^= 1;
        return b;
      })(),
      "the CRC-32 check failed",
    ],
    ["more data than declared", handMade(payload, { size: 10 }), "its size differs from the directory's"],
    [
      "less data than declared",
      handMade(payload, { size: payload.length + 5 }),
      "its size differs from the directory's",
    ],
    ["an encrypted entry", handMade(payload, { flags: 1 }), "the entry is encrypted"],
    ["an unknown method", handMade(payload, { method: 99 }), "the compression method aes is not supported"],
  ])("reading: %s", async (_name, bytes, error) => {
    const archive = await open(bytes);
    expect(await readEntry(archive, allEntries(archive)[0]!)).toEqual({
      ok: false,
      error: `cannot read p/manifest.json: ${error}`,
    });
  });

  it.each([0, 1000, 5000])("reads an entry whose local header carries %i bytes of extra field", async (localExtra) => {
    for (const method of [0, 8]) {
      const archive = await open(handMade(payload, { method, localExtra }));
      const read = await readEntry(archive, allEntries(archive)[0]!);
      expect(read.ok && text(read.value)).toBe(MANIFEST);
    }
  });

  it("refuses an entry larger than the limit before reading its data", async () => {
    const source = countingSource(handMade(payload));
    const opened = await openZip(source);
    if (!opened.ok) throw new Error(opened.error);
    const before = source.readBytes;
    const read = await readEntry(opened.value, allEntries(opened.value)[0]!, 16);
    expect(read.ok).toBe(false);
    expect(source.readBytes).toBe(before);
  });
});

describe("any damage to an archive", () => {
  // A fixed seed: the same damaged archives on every run.
  function random(seed: number) {
    let state = seed;
    return (limit: number) => {
      state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
      return state % limit;
    };
  }

  it("gives an answer, never a thrown error, and reads nothing outside the archive", async () => {
    const intact = handMade(new TextEncoder().encode(MANIFEST.repeat(20)));
    const next = random(7);
    for (let round = 0; round < 400; round++) {
      const bytes = intact.slice(0, round % 50 === 49 ? next(intact.length) : intact.length);
      for (let flips = 1 + next(4); flips > 0; flips--) bytes[next(bytes.length)] = next(256);
      const inner = bytesSource(bytes);
      const source: RandomAccessSource = {
        size: inner.size,
        read: async (offset, length) => {
          if (offset < 0 || length < 0 || offset + length > bytes.length)
            throw new Error(`read outside: ${offset}+${length}`);
          return inner.read(offset, length);
        },
      };
      const opened = await openZip(source);
      if (!opened.ok) {
        expect(opened.error).not.toMatch(/read outside/);
        continue;
      }
      for (const entry of allEntries(opened.value)) {
        const read = await readEntry(opened.value, entry);
        expect(typeof read.ok).toBe("boolean");
        if (!read.ok) expect(read.error).not.toMatch(/read outside/);
      }
    }
  });
});
