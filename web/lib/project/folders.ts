// Where projects live on disk: "Projects" under the roaming application data folder, one folder
// per project uuid, its package tree in "out".
import { joinPath } from "@/lib/paths";
import { appDataDir } from "@/lib/shell";

export const projectsFolder = async (): Promise<string> => joinPath(await appDataDir(), "Projects");

export const projectFolder = async (uuid: string): Promise<string> => joinPath(await projectsFolder(), uuid);

export const projectOutFolder = async (uuid: string): Promise<string> => joinPath(await projectFolder(uuid), "out");
