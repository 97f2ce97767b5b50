// The page side of the command channel: the only way from the pages to the native side.
export { invoke, listen, unlisten, convertFileSrc, isDesktopShell, ShellError } from "./bridge";
export type { ShellBridge, ShellEvent, ShellEventHandler, ShellArgs, ShellBody } from "./bridge";
export * as fs from "./fs";
export type { DirEntry, FileInfo } from "./fs";
export { resolveDirectory, appDataDir, appLocalDataDir, downloadDir, homeDir } from "./path";
export type { BaseDirectory } from "./path";
export {
  appWindow,
  os,
  app,
  nativeLog,
  dialog,
  openUrl,
  writeClipboardText,
  readClipboardText,
  relaunch,
} from "./services";
export { updater } from "./updater";
export type { UpdateRecord, DownloadEvent } from "./updater";
export type { NativeLogLevel, DialogFilter, LeftCall, PageRecovery } from "./services";
export { commands } from "./commands";
export type { BedrockWindowsVersions } from "./commands";
export * from "./names";
