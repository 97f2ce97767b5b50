// Moves the staged files of an import into the package tree: an add-on's packs into the world's
// own folders when the project holds a world, the files of the artwork it replaces out, and then
// the staged tree in, file by file where the package tree already holds folders of the same name.
import { failureText } from "@/lib/errors";
import { isInside, joinPath } from "@/lib/paths";
import type { ArtRecord } from "@/lib/project/model";
import { fs } from "@/lib/shell";
import type { ImportLog } from "./importRun";

/**
 * Moves everything below `from` into `to`, replacing files of the same name; folders meet.
 * Answers true when `to` did not exist and `from` itself was renamed into its place.
 */
export async function moveTree(from: string, to: string): Promise<boolean> {
  if (!(await fs.exists(to))) {
    await fs.rename(from, to);
    return true;
  }
  for (const entry of await fs.readDir(from)) {
    const source = joinPath(from, entry.name);
    const target = joinPath(to, entry.name);
    if (entry.isDirectory && !entry.isSymlink && (await fs.exists(target))) {
      const info = await fs.stat(target);
      if (info.isDirectory) {
        await moveTree(source, target);
        continue;
      }
    }
    if (await fs.exists(target)) await fs.remove(target, { recursive: true });
    await fs.rename(source, target);
  }
  return false;
}

/** Removes the old file of every art the import replaces, if it lies in the package tree. */
export async function removeReplacedArts(
  replaced: readonly { kind: string; art: ArtRecord }[],
  outPath: string,
  log: ImportLog,
): Promise<void> {
  for (const { kind, art } of replaced) {
    const local =
      typeof art.local_path === "string" && art.local_path
        ? art.local_path
        : art.path
          ? joinPath(outPath, art.path)
          : "";
    if (!local || !isInside(local, outPath)) continue;
    try {
      if (await fs.exists(local)) await fs.remove(local);
    } catch (failure) {
      log.warn(`[merge] [mergeArts] → Failed to delete ${kind} | `, failureText(failure));
    }
  }
}

export interface StagedFiles {
  /** The staging folder the unpack or copy filled. */
  staging: string;
  /** Folders moved within the staged files first, relative to the staging folder, from and to. */
  moves: readonly [from: string, to: string][];
  /** The arts of the open project the import replaces. */
  replacedArts: readonly { kind: string; art: ArtRecord }[];
}

/** Puts the staged files into the package tree at `outPath`; a file that cannot be moved rejects. */
export async function moveIntoPackageTree(staged: StagedFiles, outPath: string, log: ImportLog): Promise<void> {
  const { staging } = staged;
  for (const [from, to] of staged.moves) {
    const moved = joinPath(staging, from);
    if (!(await fs.exists(moved))) continue;
    await fs.mkdir(joinPath(staging, to), { recursive: true });
    await moveTree(moved, joinPath(staging, to));
    if (await fs.exists(moved)) await fs.remove(moved, { recursive: true });
  }
  await removeReplacedArts(staged.replacedArts, outPath, log);
  const movedWhole = await moveTree(staging, outPath);
  log.info("|IMPORT| [unpack] → Moved into the package tree", outPath);
  if (!movedWhole && (await fs.exists(staging))) await fs.remove(staging, { recursive: true });
}
