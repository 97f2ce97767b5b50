// Moves the staged files of an import into the package tree: an add-on's packs into the world's
// own folders when the project holds a world, then the staged tree in, in one native move that
// puts each file in place by a rename. At no moment is a file of the tree missing: each is the
// old one or the new one, and what is not moved yet is still staged.
import { failureText } from "@/lib/errors";
import { isInside, joinPath } from "@/lib/paths";
import type { ArtRecord } from "@/lib/project/model";
import { fs } from "@/lib/shell";
import { DISPLACED_FOLDER_PREFIX, MOVING_FOLDER, STAGING_FOLDER } from "./importFolders";
import type { ImportLog } from "./importRun";

export interface StagedFiles {
  /** The project's folder, which holds the staging folder the unpack or copy filled. */
  projectFolder: string;
  /** Folders moved within the staged files first, relative to the staging folder, from and to. */
  moves: readonly [from: string, to: string][];
  /** The arts of the open project the import replaces. */
  replacedArts: readonly { kind: string; art: ArtRecord }[];
}

/** The old file of an art the import replaces, in the package tree: what goes once the project no longer names it. */
export interface StaleArtFile {
  kind: string;
  path: string;
}

/**
 * Moves `from` into the package tree, the entries it replaces into a displaced folder of its own,
 * which is removed afterwards without being waited for: freeing the old files' data takes longer
 * than the whole move, and nothing needs them.
 */
async function moveReplacing(from: string, outPath: string, projectFolder: string, log: ImportLog) {
  const unique = `${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}`;
  const displaced = joinPath(projectFolder, DISPLACED_FOLDER_PREFIX + unique);
  const moved = await fs.moveTree(from, outPath, displaced);
  if (moved.displaced > 0)
    void fs
      .remove(displaced, { recursive: true })
      .catch((failure: unknown) =>
        log.warn("|IMPORT| [unpack] → Removing the replaced files failed", displaced, failureText(failure)),
      );
  return moved;
}

/**
 * Finishes a move into the package tree that a kill or a failure stopped: the staged files were
 * all there, and those not yet moved still wait in the moving folder. Answers whether there was one.
 */
export async function finishInterruptedMove(projectFolder: string, outPath: string, log: ImportLog): Promise<boolean> {
  const moving = joinPath(projectFolder, MOVING_FOLDER);
  if (!(await fs.exists(moving))) return false;
  try {
    await moveReplacing(moving, outPath, projectFolder, log);
  } catch (failure) {
    // A page reloaded while its move still ran asks for it again: the native side lets the second
    // wait for the first, which leaves nothing to move.
    if (!(await fs.exists(moving))) return false;
    throw failure;
  }
  return true;
}

/** Where the replaced arts' files lie in the package tree, those the staged tree does not write over. */
async function staleArtFiles(staged: StagedFiles, staging: string, outPath: string): Promise<StaleArtFile[]> {
  const stale: StaleArtFile[] = [];
  for (const { kind, art } of staged.replacedArts) {
    const local =
      typeof art.local_path === "string" && art.local_path
        ? art.local_path
        : art.path
          ? joinPath(outPath, art.path)
          : "";
    if (!local || !isInside(local, outPath)) continue;
    // A new file of the same name takes the old one's place in the move itself.
    const relative = local.slice(outPath.replace(/\/+$/, "").length + 1);
    if (await fs.exists(joinPath(staging, relative))) continue;
    stale.push({ kind, path: local });
  }
  return stale;
}

/** Removes the old files of replaced arts; a failure is logged, never the import's. */
export async function removeStaleArtFiles(stale: readonly StaleArtFile[], log: ImportLog): Promise<void> {
  for (const { kind, path } of stale) {
    try {
      if (await fs.exists(path)) await fs.remove(path);
    } catch (failure) {
      log.warn(`[merge] [mergeArts] → Failed to delete ${kind} | `, failureText(failure));
    }
  }
}

/**
 * Puts the staged files into the package tree at `outPath`. Once the staged tree is whole it is
 * renamed to the moving folder, which a start finishes moving wherever a kill stopped it; a
 * staging folder a kill leaves is an unpack that never ended. Answers the old files of the
 * replaced arts, which stay until the project that no longer names them is saved.
 */
export async function moveIntoPackageTree(
  staged: StagedFiles,
  outPath: string,
  log: ImportLog,
): Promise<StaleArtFile[]> {
  const staging = joinPath(staged.projectFolder, STAGING_FOLDER);
  for (const [from, to] of staged.moves) {
    const moved = joinPath(staging, from);
    if (!(await fs.exists(moved))) continue;
    const target = joinPath(staging, to);
    await fs.mkdir(target.slice(0, target.lastIndexOf("/")), { recursive: true });
    await fs.moveTree(moved, target);
  }
  const stale = await staleArtFiles(staged, staging, outPath);
  // An earlier move stopped part way goes first: its files are older than this import's.
  if (await finishInterruptedMove(staged.projectFolder, outPath, log))
    log.warn("|IMPORT| [unpack] → Finished moving an earlier import into the package tree", outPath);
  const moving = joinPath(staged.projectFolder, MOVING_FOLDER);
  await fs.rename(staging, moving);
  const moved = await moveReplacing(moving, outPath, staged.projectFolder, log);
  log.info("|IMPORT| [unpack] → Moved into the package tree", outPath, moved);
  return stale;
}
