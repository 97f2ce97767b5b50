// Folder paths from the path service; joining and comparing paths needs no service (lib/paths).
import { invoke } from "./bridge";
import { PATH } from "./names";

/** The folders behind the permission scopes "$APPDATA", "$APPLOCALDATA" and "$DOWNLOAD". */
export type BaseDirectory = "AppData" | "AppLocalData" | "Download";

export const resolveDirectory = (directory: BaseDirectory) => invoke<string>(PATH.resolveDirectory, { directory });

export const appDataDir = () => resolveDirectory("AppData");
export const appLocalDataDir = () => resolveDirectory("AppLocalData");
export const downloadDir = () => resolveDirectory("Download");

/** The user's home folder, which reports are scrubbed of. */
export const homeDir = () => invoke<string>(PATH.resolveDirectory, { directory: "Home" });
