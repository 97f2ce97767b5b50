// Puts a pack's archive into its folder of the package tree. A pack an import placed is already
// there, whatever became of the archive it was picked from; an archive the page holds (uploaded
// on a pack page) is written once, unpacked, and its copy removed.
import { failureText } from "@/lib/failureText";
import { PackFilesInTree, type PageFile } from "@/lib/project/model";
import { commands, fs } from "@/lib/shell";
import { type Logger, type Tree } from "./tree";

/** True when there was nothing to unpack or every entry arrived; false after a logged failure. */
export async function unpackPackFile(
  tree: Tree,
  file: PageFile | undefined,
  folder: string,
  logError: Logger,
  tag: string,
): Promise<boolean> {
  if (file == null) return true;
  if (file instanceof PackFilesInTree || !(file instanceof Blob)) {
    if ((await tree.list(folder)).length > 0) return true;
    logError(`${tag} → The imported pack's files are not in ${folder}`);
    return false;
  }
  // A name of our own: the upload's name could be that of a file the archive holds.
  const temporary = `${folder}/.upload-${crypto.randomUUID()}.zip`;
  try {
    await tree.write(temporary, new Uint8Array(await file.arrayBuffer()));
    tree.written.delete(tree.relative(temporary));
    const answer = await commands.decompressZipFile({ filePath: temporary, fileTargetPath: folder, deleteFile: true });
    if (answer === true) return true;
    logError(`${tag} → Failed to unpack the uploaded archive`);
  } catch (error) {
    logError(`${tag} → Failed to write or unpack the uploaded archive | ${failureText(error)}`);
  }
  // The command keeps an archive whose entries did not all arrive; this copy is ours to remove.
  await fs.remove(temporary).catch(() => undefined);
  return false;
}
