// Puts an uploaded or imported pack archive into its folder of the package tree. An archive that
// is a file on disk is unpacked natively from where it lies and never deleted (it is the
// creator's own file); one the page holds is written once, unpacked, and its copy removed.
import { PackFileHandle } from "@/lib/import/packReaders";
import type { PageFile } from "@/lib/project/model";
import { commands, fs } from "@/lib/shell";
import { errorText, type Logger, type Tree } from "./tree";

export const isPackFileHandle = (file: PageFile | undefined): file is PackFileHandle =>
  file instanceof PackFileHandle ||
  (typeof file === "object" && file !== null && !(file instanceof Blob) && typeof (file as PackFileHandle).archivePath === "string");

/** True when there was nothing to unpack or every entry arrived; false after a logged failure. */
export async function unpackPackFile(tree: Tree, file: PageFile | undefined, folder: string, logError: Logger, tag: string): Promise<boolean> {
  if (file == null) return true;
  if (isPackFileHandle(file)) {
    try {
      const answer = await commands.decompressZipFile({
        filePath: file.archivePath,
        fileTargetPath: folder,
        deleteFile: false,
        pathToReplace: file.packPath,
        onlyPathToReplace: true,
        excludedPaths: [...file.excludedTexts],
      });
      if (answer === true) return true;
      logError(`${tag} → Failed to unpack ${file.archivePath}`);
    } catch (error) {
      logError(`${tag} → Failed to unpack ${file.archivePath} | ${errorText(error)}`);
    }
    return false;
  }
  // A name of our own: the upload's name could be that of a file the archive holds.
  const temporary = `${folder}/.upload-${crypto.randomUUID()}.zip`;
  try {
    await tree.write(temporary, new Uint8Array(await file.arrayBuffer()));
    const answer = await commands.decompressZipFile({ filePath: temporary, fileTargetPath: folder, deleteFile: true });
    if (answer === true) return true;
    logError(`${tag} → Failed to unpack the uploaded archive`);
  } catch (error) {
    logError(`${tag} → Failed to write or unpack the uploaded archive | ${errorText(error)}`);
  }
  // The command keeps an archive whose entries did not all arrive; this copy is ours to remove.
  await fs.remove(temporary).catch(() => undefined);
  return false;
}
