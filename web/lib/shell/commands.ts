// The application's own nine commands, typed by their arguments and answers.
import { invoke } from "./bridge";
import { COMMANDS } from "./names";

export interface BedrockWindowsVersions {
  stable: string;
  versions: string[];
}

/**
 * One pack's folder: names under `from` (a whole-component prefix, "/"-separated, "" for every
 * name) land under `to` instead, the longest `from` winning. Neither has a leading or trailing "/".
 */
export interface PackFolder {
  from: string;
  to: string;
}

type ArchiveArgs = {
  filePath: string;
  fileTargetPath: string;
  deleteFile: boolean;
  pathToReplace?: string;
  /** When given, the pack folder names below are not used. */
  packFolders?: PackFolder[];
  /**
   * Entries that are archives themselves (".mcpack", ".zip"): their own entries are unpacked as
   * if they stood under a folder of the entry's name ("Addon/BP.mcpack/manifest.json").
   */
  innerArchives?: string[];
};

export const commands = {
  packagePack: (args: { path: string; finalFilePath: string; excludedFolders?: string[]; excludedFiles?: string[] }) =>
    invoke<boolean>(COMMANDS.packagePack, args),
  /** `onlyPathToReplace` unpacks only the entries under `pathToReplace`; `excludedPaths` leaves out those (after the prefix) beginning with one of them. */
  decompressZipFile: (args: ArchiveArgs & { onlyPathToReplace?: boolean; excludedPaths?: string[] }) =>
    invoke<boolean>(COMMANDS.decompressZipFile, args),
  decompressAddonZipFile: (
    args: ArchiveArgs & {
      bpFolderName?: string;
      rpFolderName?: string;
      bpFolderNames?: string[];
      rpFolderNames?: string[];
    },
  ) => invoke<boolean>(COMMANDS.decompressAddonZipFile, args),
  copyFolder: (args: {
    sourcePath: string;
    targetPath: string;
    pathToReplace?: string;
    /** When given, the pack folder names below are not used. */
    packFolders?: PackFolder[];
    bpFolderName?: string;
    rpFolderName?: string;
    bpFolderNames?: string[];
    rpFolderNames?: string[];
    /** Paths below the source (after the prefix) beginning with one of these are left out. */
    excludedPaths?: string[];
  }) => invoke<boolean>(COMMANDS.copyFolder, args),
  openSomething: (path: string) => invoke<boolean>(COMMANDS.openSomething, { path }),
  bringToFront: () => invoke<null>(COMMANDS.bringToFront).then(() => undefined),
  getSessionUuid: () => invoke<string>(COMMANDS.getSessionUuid),
  getDeviceUniqueId: () => invoke<string>(COMMANDS.getDeviceUniqueId),
  getBedrockWindowsVersions: () => invoke<BedrockWindowsVersions>(COMMANDS.getBedrockWindowsVersions),
};
