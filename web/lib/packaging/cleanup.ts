// Removing stray entries: what lies beside the three top folders of "out". What a run wrote into
// "Content" and no longer writes is the ledger's to remove (ledger.ts); nothing an import placed
// is touched.
import { failureText } from "@/lib/failureText";
import { TOP_FOLDERS, Tree, type Logger } from "./tree";

/** The message of a clean-up that failed, whichever writer ran it. */
export const CLEAN_UP_FAILED = "pack.errors.packaging.failedToCleanUp";

/** Removes every entry of "out" but the three top folders; a failure raises the error flag, naming the clean-up. */
export async function clearUnnecesaryDirectories(
  outPath: string,
  logError: Logger,
  setPackagingError: (value: boolean, message?: string) => void,
): Promise<void> {
  const tree = new Tree(outPath);
  let entries;
  try {
    entries = await tree.list(tree.out);
  } catch (error) {
    logError(`[cleaning] [clearUnnecesaryDirectories] → Failed to list the package tree | ${failureText(error)}`);
    setPackagingError(true, CLEAN_UP_FAILED);
    return;
  }
  for (const entry of entries) {
    if (entry.isDirectory && (TOP_FOLDERS as readonly string[]).includes(entry.name)) continue;
    try {
      await tree.remove(tree.at(entry.name));
    } catch (error) {
      logError(
        `[cleaning] [clearUnnecesaryDirectories] → Failed to remove non-whitelisted items | ${failureText(error)}`,
      );
      setPackagingError(true, CLEAN_UP_FAILED);
    }
  }
}
