// What a run looks up in the package tree before it writes: an imported world, the output's place.
import type { Project } from "@/lib/project/model";
import { isInsideFolder } from "@/lib/project/editing";
import { outFolderOf } from "./tree";
import { fs } from "@/lib/shell";

/** Whether an import put a world ("Content/world_template/level.dat") into the project's tree. */
export async function levelDatInTree(project: Project, outPath?: string): Promise<boolean> {
  try {
    return await fs.exists(`${await outFolderOf(project, outPath)}/Content/world_template/level.dat`);
  } catch {
    return false;
  }
}

/**
 * Whether a chosen output file lies in the project's own tree (or is the tree): zipping the tree
 * into itself would write the archive into what it is reading.
 */
export async function isInsidePackageTree(project: Project, path: string, outPath?: string): Promise<boolean> {
  const out = await outFolderOf(project, outPath);
  const normal = path.replace(/\\/g, "/").replace(/\/+$/, "");
  return normal === out || isInsideFolder(normal, out);
}
