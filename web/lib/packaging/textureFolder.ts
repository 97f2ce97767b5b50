// The one folder of "Content/resource_packs" that holds the texture pack: the folder an import
// placed it in, else, for a pack made on the texture page, the folder named after the package.
import type { PackContent } from "@/lib/project/model";
import { ImportType } from "@/lib/project/packTypes";
import { fs } from "@/lib/shell";
import { wroteByEarlierRun, type Ledger } from "./ledger";
import { safeSegment, type Tree } from "./tree";

const IMPORTED_TEXTURE_FOLDER = /^Content\/resource_packs\/([^/]+)\/?$/;

/**
 * The folder an import placed the texture pack in, or undefined for a pack no import placed. The
 * pack's textures are there, so its manifest, texts and icon go there too, whatever the package
 * is named: written beside it, they would make a second pack with the same UUIDs.
 */
export function importedTextureFolder(pack: PackContent): string | undefined {
  if (pack.importType === ImportType.UNKNOWN) return undefined;
  const folder = IMPORTED_TEXTURE_FOLDER.exec(pack.filePath ?? "")?.[1];
  return folder !== undefined && safeSegment(folder) === folder ? folder : undefined;
}

/** The texture pack's folder name in "Content/resource_packs". */
export function textureFolderName(pack: PackContent, packageName: string): string {
  return importedTextureFolder(pack) ?? (safeSegment(packageName) || "unfinishedTexturePack");
}

/**
 * A pack made on the texture page follows its package's name: a folder of
 * "Content/resource_packs" whose manifest an earlier run wrote for this very pack (same header
 * UUID, bytes untouched since) under another name was written before the project was renamed, and
 * takes the new name, so the textures in it stay with the pack. When the new folder is already
 * there, or the folder is an import's, it stays as it is: what an earlier run wrote in it is the
 * ledger's to remove. An imported pack keeps the folder it came in.
 */
export async function settleRenamedTextureFolder(
  tree: Tree,
  pack: PackContent,
  name: string,
  earlierRuns: Ledger,
): Promise<void> {
  const uuid = pack.manifest.header?.uuid;
  const parent = tree.at("Content", "resource_packs");
  if (importedTextureFolder(pack) !== undefined || !uuid || (await tree.exists(`${parent}/${name}`))) return;
  for (const entry of await tree.list(parent)) {
    if (!entry.isDirectory || entry.name === name) continue;
    const manifest = `${parent}/${entry.name}/manifest.json`;
    if (!(await wroteByEarlierRun(tree, earlierRuns, tree.relative(manifest)))) continue;
    let held: unknown;
    try {
      held = JSON.parse(await fs.readTextFile(manifest));
    } catch {
      continue;
    }
    if ((held as { header?: { uuid?: unknown } } | null)?.header?.uuid !== uuid) continue;
    await fs.rename(`${parent}/${entry.name}`, `${parent}/${name}`);
    return;
  }
}
