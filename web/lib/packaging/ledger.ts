// The files the packaging runs of a project wrote into its package tree, kept beside the tree.
// A run removes only what an earlier run wrote and it no longer writes itself, which the project
// has let go of; what an import placed or the creator put into "Content" is never in the list.
import { failureText } from "@/lib/failureText";
import { fs } from "@/lib/shell";
import { Tree, type Logger } from "./tree";

export const LEDGER_FILE = "packaged-files.json";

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

/** What earlier runs wrote; nothing when no run has, or the list cannot be read. */
export async function readLedger(out: string): Promise<string[]> {
  try {
    const path = ledgerPathOf(out);
    if (!(await fs.exists(path))) return [];
    const held: unknown = JSON.parse(await fs.readTextFile(path));
    return Array.isArray(held) ? held.filter(isLedgerPath) : [];
  } catch {
    return [];
  }
}

const inContent = (written: Iterable<string>) => [...written].filter(isLedgerPath).sort();

async function writeLedger(tree: Tree, paths: string[]): Promise<void> {
  await fs.writeTextFile(ledgerPathOf(tree.out), JSON.stringify(paths));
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
 * After a run whose writers all succeeded: removes the files of earlier runs this run did not
 * write, then records what this run wrote. A removal that fails is logged and kept in the list.
 */
export async function settleLedger(tree: Tree, previous: readonly string[], logError: Logger): Promise<void> {
  const kept: string[] = [];
  for (const relative of previous) {
    if (tree.written.has(relative)) continue;
    try {
      await tree.remove(tree.at(relative));
      await pruneEmptyParents(tree, relative);
    } catch (error) {
      logError(`[cleaning] [settleLedger] → Failed to remove ${relative} | ${failureText(error)}`);
      kept.push(relative);
    }
  }
  await writeLedger(tree, inContent(new Set([...tree.written, ...kept])));
}

/** After a run that failed: nothing is removed, and what it wrote joins what earlier runs wrote. */
export async function keepLedger(tree: Tree, previous: readonly string[]): Promise<void> {
  await writeLedger(tree, inContent(new Set([...previous, ...tree.written])));
}
