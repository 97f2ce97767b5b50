// The files the packaging runs of a project wrote into its package tree, kept beside the tree
// with a digest of the bytes each run left there. A run removes only what an earlier run wrote,
// that it no longer writes itself, and that still holds the bytes that run left: a file of the
// same name an import or the creator placed since is theirs, and stays. What lies outside the
// list is never touched.
import { failureText } from "@/lib/failureText";
import { fs } from "@/lib/shell";
import { Tree, type Logger } from "./tree";

export const LEDGER_FILE = "packaged-files.json";

/** Each file an earlier run wrote, relative to "out", with the digest of the bytes it wrote. */
export type Ledger = ReadonlyMap<string, string>;

/** The ledger lies in the project's folder, next to "out", so it never goes into a package. */
export const ledgerPathOf = (out: string): string => {
  const trimmed = out.replace(/\/+$/, "");
  return `${trimmed.slice(0, trimmed.lastIndexOf("/"))}/${LEDGER_FILE}`;
};

/** A path the ledger may name: below "Content", relative, with no step out. */
const isLedgerPath = (path: unknown): path is string =>
  typeof path === "string" &&
  path.startsWith("Content/") &&
  !path.split("/").some((part) => part === ".." || part === "");

/**
 * What earlier runs wrote; nothing when no run has, or the list cannot be read. A list of names
 * without digests, as older versions kept, names no file it may remove.
 */
export async function readLedger(out: string): Promise<Ledger> {
  try {
    const path = ledgerPathOf(out);
    if (!(await fs.exists(path))) return new Map();
    const held: unknown = JSON.parse(await fs.readTextFile(path));
    if (held === null || typeof held !== "object" || Array.isArray(held)) return new Map();
    return new Map(
      Object.entries(held as Record<string, unknown>).filter(
        (entry): entry is [string, string] => isLedgerPath(entry[0]) && typeof entry[1] === "string",
      ),
    );
  } catch {
    return new Map();
  }
}

async function digestOf(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes as BufferSource));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** The digest of a file of the tree, or undefined when it is not there. */
async function digestAt(tree: Tree, relative: string): Promise<string | undefined> {
  const path = tree.at(relative);
  if (!(await tree.exists(path))) return undefined;
  return digestOf(await fs.readFile(path));
}

/** The files this run wrote into "Content", with the digests of what they hold now. */
async function writtenNow(tree: Tree): Promise<Map<string, string>> {
  const entries = new Map<string, string>();
  const written = [...tree.written].filter(isLedgerPath).sort();
  // A few many-file reads for the whole run: a pack of thousands of skins would otherwise cost a
  // call of the channel per file. A file that cannot be read is left out, as one that is gone.
  const reads = await fs.readFiles(written.map((relative) => tree.at(relative))).catch(() => []);
  for (const [index, read] of reads.entries()) {
    if (read.ok) entries.set(written[index]!, await digestOf(read.bytes));
  }
  return entries;
}

async function writeLedger(tree: Tree, entries: ReadonlyMap<string, string>): Promise<void> {
  const sorted = [...entries].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  await fs.writeTextFile(ledgerPathOf(tree.out), JSON.stringify(Object.fromEntries(sorted)));
}

/** Removes the folders a removal left empty, up to the folder of a pack's kind. */
async function pruneEmptyParents(tree: Tree, relative: string): Promise<void> {
  const parts = relative.split("/");
  for (let depth = parts.length - 1; depth > 2; depth--) {
    const folder = tree.at(...parts.slice(0, depth));
    if (!(await tree.exists(folder)) || (await fs.readDir(folder)).length > 0) return;
    await fs.remove(folder, { recursive: true });
  }
}

/**
 * After a run whose writers all succeeded, before its archive is made: removes the files of
 * earlier runs this run did not write and that still hold what those runs wrote, then records
 * what this run wrote. A removal that fails is logged, kept in the list and answered.
 */
export async function settleLedger(tree: Tree, previous: Ledger, logError: Logger): Promise<string[]> {
  const kept = new Map<string, string>();
  const unremoved: string[] = [];
  for (const [relative, digest] of previous) {
    if (tree.written.has(relative)) continue;
    try {
      // A file of that name placed since (or already gone) is not ours to remove.
      if ((await digestAt(tree, relative)) !== digest) continue;
      await tree.remove(tree.at(relative));
      await pruneEmptyParents(tree, relative);
    } catch (error) {
      logError(`[cleaning] [settleLedger] → Failed to remove ${relative} | ${failureText(error)}`);
      kept.set(relative, digest);
      unremoved.push(relative);
    }
  }
  await writeLedger(tree, new Map([...kept, ...(await writtenNow(tree))]));
  return unremoved;
}

/** After a run that failed: nothing is removed, and what it wrote joins what earlier runs wrote. */
export async function keepLedger(tree: Tree, previous: Ledger): Promise<void> {
  await writeLedger(tree, new Map([...previous, ...(await writtenNow(tree))]));
}

/** Whether the file, relative to "out", still holds what an earlier run wrote there. */
export async function wroteByEarlierRun(tree: Tree, previous: Ledger, relative: string): Promise<boolean> {
  const digest = previous.get(relative);
  return digest !== undefined && (await digestAt(tree, relative).catch(() => undefined)) === digest;
}
