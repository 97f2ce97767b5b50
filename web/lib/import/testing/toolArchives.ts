// Test helper: archives made by Python's zipfile and by Info-ZIP zip in a temporary folder, the
// way creators' tools make them. Tests that need a tool are skipped where it is missing.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

function hasTool(command: string, args: string[]): boolean {
  try {
    execFileSync(command, args, { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

export const HAS_PYTHON = hasTool("python3", ["-c", "import zipfile"]);
export const HAS_INFO_ZIP = hasTool("zip", ["-v"]);

export type TreeFiles = Record<string, string | Uint8Array>;

export function withTempFolder<T>(work: (folder: string) => T): T {
  const folder = mkdtempSync(join(tmpdir(), "vellumark-zip-"));
  try {
    return work(folder);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

export interface PythonEntry {
  name: string;
  /** Text or base64 of the bytes. */
  data?: string;
  base64?: boolean;
  /** zipfile's method constant name: ZIP_STORED, ZIP_DEFLATED, ZIP_BZIP2, ZIP_LZMA. */
  method?: string;
}

const PYTHON_WRITER = `
import base64, json, os, sys, zipfile
plan = json.load(sys.stdin)
for key, archive_plan in plan["archives"].items():
    with zipfile.ZipFile(os.path.join(plan["folder"], key + ".zip"), "w") as archive:
        for entry in archive_plan["entries"]:
            data = entry.get("data", "")
            data = base64.b64decode(data) if entry.get("base64") else data.encode("utf-8")
            method = getattr(zipfile, entry.get("method", "ZIP_DEFLATED"))
            archive.writestr(zipfile.ZipInfo(entry["name"], (2024, 1, 2, 3, 4, 6)), data, compress_type=method)
        for index in range(archive_plan.get("filler", 0)):
            archive.writestr(zipfile.ZipInfo("filler/%05d.txt" % index), b"", compress_type=zipfile.ZIP_STORED)
`;

export interface PythonArchive {
  entries: PythonEntry[];
  /** Empty stored entries appended after the named ones. */
  filler?: number;
}

/**
 * Archives written by Python's zipfile, entries in the order given. All are made by one
 * interpreter, since starting one can take seconds.
 */
export function pythonZips<K extends string>(archives: Record<K, PythonArchive>): Record<K, Uint8Array> {
  return withTempFolder((folder) => {
    execFileSync("python3", ["-c", PYTHON_WRITER], { input: JSON.stringify({ folder, archives }), maxBuffer: 1 << 30 });
    const made = {} as Record<K, Uint8Array>;
    for (const key of Object.keys(archives) as K[])
      made[key] = new Uint8Array(readFileSync(join(folder, `${key}.zip`)));
    return made;
  });
}

/** An archive written by Info-ZIP zip -r from a tree of files (extra options such as -fz or -0). */
export function infoZip(files: TreeFiles, options: string[] = []): Uint8Array {
  return withTempFolder((folder) => {
    const tree = join(folder, "tree");
    for (const [name, data] of Object.entries(files)) {
      const path = join(tree, name);
      mkdirSync(dirname(path), { recursive: true });
      writeFileSync(path, data);
    }
    const out = join(folder, "made.zip");
    execFileSync("zip", ["-q", "-r", ...options, out, "."], { cwd: tree, env: { ...process.env, LC_ALL: "C.UTF-8" } });
    return new Uint8Array(readFileSync(out));
  });
}

export const HAS_BZIP2 = hasTool("bzip2", ["--help"]);
export const HAS_ZSTD = hasTool("zstd", ["--version"]);

const runTool = (command: string, args: string[], input: Uint8Array) =>
  new Uint8Array(execFileSync(command, args, { input, maxBuffer: 1 << 30 }));

/**
 * Decoders for the fake's native entry read, by compression method, made of the command-line
 * tools: the fake then decodes what the native reader decodes, with an implementation of its own.
 */
export const TOOL_CODECS: [method: number, decode: (stored: Uint8Array) => Uint8Array][] = [
  [12, (stored) => runTool("bzip2", ["-d", "-c"], stored)],
  [93, (stored) => runTool("zstd", ["-d", "-c", "-q"], stored)],
];

export const zstdCompress = (plain: Uint8Array) => runTool("zstd", ["-c", "-q", "-3"], plain);

export interface HandEntry {
  name: string;
  plain: Uint8Array;
  method: number;
  /** The bytes the entry stores, compressed by `method`. */
  stored: Uint8Array;
  crc32: number;
}

/** A zip archive written field by field, for methods no tool at hand writes into a zip (Zstandard). */
export function handZip(entries: HandEntry[]): Uint8Array {
  const parts: number[] = [];
  const central: number[] = [];
  const put = (out: number[], value: number, bytes: number) => {
    for (let i = 0; i < bytes; i++) out.push(Math.floor(value / 2 ** (8 * i)) & 0xff);
  };
  for (const entry of entries) {
    const name = new TextEncoder().encode(entry.name);
    const offset = parts.length;
    for (const [out, signature] of [
      [parts, 0x04034b50],
      [central, 0x02014b50],
    ] as const) {
      put(out, signature, 4);
      if (out === central) put(out, 63, 2);
      put(out, 63, 2);
      put(out, 0x800, 2);
      put(out, entry.method, 2);
      put(out, 0, 4);
      put(out, entry.crc32, 4);
      put(out, entry.stored.length, 4);
      put(out, entry.plain.length, 4);
      put(out, name.length, 2);
      put(out, 0, 2);
      if (out === central) {
        put(out, 0, 2 + 2 + 2 + 4);
        put(out, offset, 4);
      }
      out.push(...name);
    }
    parts.push(...entry.stored);
  }
  const directoryOffset = parts.length;
  parts.push(...central);
  put(parts, 0x06054b50, 4);
  put(parts, 0, 4);
  put(parts, entries.length, 2);
  put(parts, entries.length, 2);
  put(parts, central.length, 4);
  put(parts, directoryOffset, 4);
  put(parts, 0, 2);
  return Uint8Array.from(parts);
}
