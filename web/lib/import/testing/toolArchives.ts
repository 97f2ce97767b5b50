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
    for (const key of Object.keys(archives) as K[]) made[key] = new Uint8Array(readFileSync(join(folder, `${key}.zip`)));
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
