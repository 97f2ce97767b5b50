// The smaller services: window, operating system, application, log, dialogs, links, process.
import { invoke } from "./bridge";
import { APP, CLIPBOARD, DIALOG, LOG, OPENER, OS, PROCESS, WINDOW } from "./names";

export const appWindow = {
  minimize: () => invoke<null>(WINDOW.minimize).then(() => undefined),
  toggleMaximize: () => invoke<null>(WINDOW.toggleMaximize).then(() => undefined),
  isMaximized: () => invoke<boolean>(WINDOW.isMaximized),
  close: () => invoke<null>(WINDOW.close).then(() => undefined),
  setFullscreen: (value: boolean) => invoke<null>(WINDOW.setFullscreen, { value }).then(() => undefined),
  startDragging: () => invoke<null>(WINDOW.startDragging).then(() => undefined),
};

export const os = {
  type: () => invoke<string>(OS.osType),
  /** BCP-47 form such as "es-ES"; null when the system names none. */
  locale: () => invoke<string | null>(OS.locale),
  platform: () => invoke<string>(OS.platform),
  version: () => invoke<string>(OS.version),
  arch: () => invoke<string>(OS.arch),
};

export const app = {
  name: () => invoke<string>(APP.name),
  version: () => invoke<string>(APP.version),
  identifier: () => invoke<string>(APP.identifier),
};

/** Levels of the log service: 1 trace, 2 debug, 3 info, 4 warn, 5 error. */
export type NativeLogLevel = 1 | 2 | 3 | 4 | 5;

export const nativeLog = (level: NativeLogLevel, message: string) =>
  invoke<null>(LOG.log, { level, message }).then(() => undefined);

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export const dialog = {
  open: (options: { directory?: boolean; multiple?: boolean; filters?: DialogFilter[]; defaultPath?: string; title?: string }) =>
    invoke<string | string[] | null>(DIALOG.open, { options }),
  save: (options: { defaultPath?: string; filters?: DialogFilter[]; title?: string }) =>
    invoke<string | null>(DIALOG.save, { options }),
  confirm: (message: string, options: { title?: string; kind?: "info" | "warning" | "error" } = {}) =>
    invoke<boolean>(DIALOG.confirm, { message, ...options }),
};

export const openUrl = (url: string) => invoke<null>(OPENER.open, { path: url }).then(() => undefined);
export const writeClipboardText = (text: string) => invoke<null>(CLIPBOARD.writeText, { text }).then(() => undefined);
export const relaunch = () => invoke<null>(PROCESS.restart).then(() => undefined);
