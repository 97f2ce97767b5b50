// Removing what an earlier run left in the package tree and the project no longer holds. Only
// files and folders the writers make are ever removed: a world's own files ("level.dat", "db/")
// that an import placed stay while the project has a world.
import type { Project, TextRecord } from "@/lib/project/model";
import { langFileName } from "@/lib/manifests/texts";
import { errorText, TOP_FOLDERS, type Logger, type Tree } from "./tree";

/** Removes every entry of "out" but the three top folders; a failure raises the error flag. */
export async function clearUnnecesaryDirectories(tree: Tree, logError: Logger, setPackagingError: (value: boolean) => void): Promise<void> {
  let entries;
  try {
    entries = await tree.list(tree.out);
  } catch (error) {
    logError(`[cleaning] [clearUnnecesaryDirectories] → Failed to list the package tree | ${errorText(error)}`);
    setPackagingError(true);
    return;
  }
  for (const entry of entries) {
    if (entry.isDirectory && (TOP_FOLDERS as readonly string[]).includes(entry.name)) continue;
    try {
      await tree.remove(tree.at(entry.name));
    } catch (error) {
      logError(`[cleaning] [clearUnnecesaryDirectories] → Failed to remove non-whitelisted items | ${errorText(error)}`);
      setPackagingError(true);
    }
  }
}

const lower = (name: string) => name.toLowerCase();

/** Removes the files of `folder` with one of `extensions` (any case) that are not in `keep`. */
export async function removeFilesNotIn(tree: Tree, folder: string, extensions: readonly string[], keep: readonly string[]): Promise<void> {
  const kept = new Set(keep.map(lower));
  for (const entry of await tree.list(folder)) {
    if (!entry.isFile) continue;
    const name = lower(entry.name);
    if (extensions.some((extension) => name.endsWith(extension)) && !kept.has(name)) await tree.remove(`${folder}/${entry.name}`);
  }
}

/** The language files of a "texts" folder that are no longer among the pack's texts. */
export const removeStaleLangFiles = (tree: Tree, textsFolder: string, texts: readonly TextRecord[]) =>
  removeFilesNotIn(tree, textsFolder, [".lang"], texts.map(langFileName).filter((name): name is string => name !== undefined));

/** Removes the folders of `parent` other than `keep`; nothing when `keep` is empty (the files then lie in `parent` itself). */
export async function removeFoldersBut(tree: Tree, parent: string, keep: string): Promise<void> {
  if (keep === "") return;
  for (const entry of await tree.list(parent)) {
    if (entry.isDirectory && entry.name !== keep) await tree.remove(`${parent}/${entry.name}`);
  }
}

/**
 * The folders of "Content" that belong to a kind of pack the project does not hold any more. What
 * lies in a folder the project still uses is the writers' business.
 */
export async function removeFoldersOfRemovedPacks(tree: Tree, project: Project): Promise<void> {
  const holds = {
    skin_pack: project.skinPack != null,
    world_template: project.worldPack != null || project.dynamicWorldPack != null,
    resource_packs: project.texturePack != null || project.addonPack != null,
    behavior_packs: project.addonPack != null,
  };
  for (const [folder, held] of Object.entries(holds)) if (!held) await tree.remove(tree.at("Content", folder));
}
