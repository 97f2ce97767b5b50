// The smaller services: window, operating system, application, log, dialogs, links, process.
import { invoke, ShellError } from "./bridge";
import { APP, CLIPBOARD, DIALOG, LOG, OPENER, OS, PROCESS, WINDOW } from "./names";

/** A call of a kept command that the page before this one left in flight, and how it ended. */
export interface LeftCall {
  name: string;
  args: Record<string, unknown>;
  /** What it answered, once it has. */
  answer?: unknown;
  /** Why it failed, once it has. */
  error?: string;
  /** Set while it still runs. */
  running?: true;
}

/** What the window kept from its page before this one. */
export interface PageRecovery {
  /** The page before this one ended because its web process died. */
  reloadedAfterDeath: boolean;
  /** The notes that page kept of its work, by key. */
  notes: Record<string, unknown>;
  calls: LeftCall[];
}

export const appWindow = {
  minimize: () => invoke<null>(WINDOW.minimize).then(() => undefined),
  toggleMaximize: () => invoke<null>(WINDOW.toggleMaximize).then(() => undefined),
  isMaximized: () => invoke<boolean>(WINDOW.isMaximized),
  close: () => invoke<null>(WINDOW.close).then(() => undefined),
  isFocused: () => invoke<boolean>(WINDOW.isFocused),
  show: () => invoke<null>(WINDOW.show).then(() => undefined),
  setFullscreen: (value: boolean) => invoke<null>(WINDOW.setFullscreen, { value }).then(() => undefined),
  startDragging: () => invoke<null>(WINDOW.startDragging).then(() => undefined),
  /**
   * What the page before this one left; handed over once, but for the calls still running. With
   * `wait`, answers once none of them runs any more.
   */
  pageRecovery: (wait = false) => invoke<PageRecovery>(WINDOW.pageRecovery, { wait }),
  /** Keeps a note of this page's work with the window, for the page loaded after it; null removes it. */
  setPageNote: (key: string, note: unknown) =>
    invoke<null>(WINDOW.setPageNote, { key, note: note ?? null }).then(() => undefined),
};

/** The facts that the operating-system service's page script publishes on every page. */
export interface ShellOsFacts {
  eol: string;
  os_type: string;
  platform: string;
  family: string;
  version: string;
  arch: string;
  exe_extension: string;
}

declare global {
  interface Window {
    __SHELL_OS__?: ShellOsFacts;
  }
}

// Answered from the page's record, without a call to the native side.
async function osFact<K extends keyof ShellOsFacts>(key: K): Promise<ShellOsFacts[K]> {
  const facts = typeof window === "undefined" ? undefined : window.__SHELL_OS__;
  if (!facts) throw new ShellError("not running inside the desktop shell");
  return facts[key];
}

export const os = {
  type: () => osFact("os_type"),
  /** BCP-47 form such as "es-ES"; null when the system names none. */
  locale: () => invoke<string | null>(OS.locale),
  platform: () => osFact("platform"),
  version: () => osFact("version"),
  arch: () => osFact("arch"),
  family: () => osFact("family"),
  eol: () => osFact("eol"),
  exeExtension: () => osFact("exe_extension"),
};

export const app = {
  name: () => invoke<string>(APP.name),
  version: () => invoke<string>(APP.version),
  identifier: () => invoke<string>(APP.identifier),
  shellVersion: () => invoke<string>(APP.shellVersion),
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
  /** A picked file becomes readable by the file-system service; a picked folder with `recursive` brings everything below it. */
  open: (options: {
    directory?: boolean;
    multiple?: boolean;
    recursive?: boolean;
    filters?: DialogFilter[];
    defaultPath?: string;
    title?: string;
  }) => invoke<string | string[] | null>(DIALOG.open, { options }),
  save: (options: { defaultPath?: string; filters?: DialogFilter[]; title?: string }) =>
    invoke<string | null>(DIALOG.save, { options }),
  confirm: (
    message: string,
    options: {
      title?: string;
      kind?: "info" | "warning" | "error";
      okButtonLabel?: string;
      cancelButtonLabel?: string;
    } = {},
  ) => invoke<boolean>(DIALOG.confirm, { message, ...options }),
};

export const openUrl = (url: string) => invoke<null>(OPENER.open, { path: url }).then(() => undefined);
export const writeClipboardText = (text: string) => invoke<null>(CLIPBOARD.writeText, { text }).then(() => undefined);
export const readClipboardText = () => invoke<string>(CLIPBOARD.readText);
export const relaunch = () => invoke<null>(PROCESS.restart).then(() => undefined);
