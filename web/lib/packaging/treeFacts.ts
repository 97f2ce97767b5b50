// What the world check needs to know of the package tree, looked up before the checks run.
import type { Project } from "@/lib/project/model";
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
