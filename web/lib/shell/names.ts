// Every native command name the pages use, in one place, so the set can be checked against the
// shell's permission table. Service commands are "plugin:<service>|<command>".

const plugin = <S extends string, C extends string>(service: S, command: C) => `plugin:${service}|${command}` as const;

export const FS = {
  exists: plugin("fs", "exists"),
  mkdir: plugin("fs", "mkdir"),
  readFile: plugin("fs", "read_file"),
  readTextFile: plugin("fs", "read_text_file"),
  writeFile: plugin("fs", "write_file"),
  writeTextFile: plugin("fs", "write_text_file"),
  writeFileAtomically: plugin("fs", "write_file_atomically"),
  create: plugin("fs", "create"),
  remove: plugin("fs", "remove"),
  rename: plugin("fs", "rename"),
  moveTree: plugin("fs", "move_tree"),
  readDir: plugin("fs", "read_dir"),
  stat: plugin("fs", "stat"),
  lstat: plugin("fs", "lstat"),
  copyFile: plugin("fs", "copy_file"),
} as const;

export const PATH = {
  resolveDirectory: plugin("path", "resolve_directory"),
  join: plugin("path", "join"),
} as const;

export const OS = {
  osType: plugin("os", "os_type"),
  locale: plugin("os", "locale"),
  platform: plugin("os", "platform"),
  version: plugin("os", "version"),
  arch: plugin("os", "arch"),
} as const;

export const APP = {
  name: plugin("app", "name"),
  version: plugin("app", "version"),
  identifier: plugin("app", "identifier"),
  shellVersion: plugin("app", "shell_version"),
} as const;

export const WINDOW = {
  minimize: plugin("window", "minimize"),
  toggleMaximize: plugin("window", "toggle_maximize"),
  internalToggleMaximize: plugin("window", "internal_toggle_maximize"),
  isMaximized: plugin("window", "is_maximized"),
  close: plugin("window", "close"),
  isFocused: plugin("window", "is_focused"),
  show: plugin("window", "show"),
  setFullscreen: plugin("window", "set_fullscreen"),
  startDragging: plugin("window", "start_dragging"),
  pageRecovery: plugin("window", "page_recovery"),
  setPageNote: plugin("window", "set_page_note"),
} as const;

export const DIALOG = {
  open: plugin("dialog", "open"),
  save: plugin("dialog", "save"),
  confirm: plugin("dialog", "confirm"),
  message: plugin("dialog", "message"),
} as const;

export const LOG = { log: plugin("log", "log") } as const;
export const PROCESS = { restart: plugin("process", "restart") } as const;
export const OPENER = { open: plugin("shell", "open") } as const;
export const CLIPBOARD = {
  writeText: plugin("clipboard-manager", "write_text"),
  readText: plugin("clipboard-manager", "read_text"),
} as const;
export const UPDATER = {
  check: plugin("updater", "check"),
  downloadAndInstall: plugin("updater", "download_and_install"),
} as const;

/** The application's own commands (not subject to the permission set). */
export const COMMANDS = {
  packagePack: "package_pack",
  decompressZipFile: "decompress_zip_file",
  decompressAddonZipFile: "decompress_addon_zip_file",
  copyFolder: "copy_folder_command",
  openSomething: "open_something",
  bringToFront: "bring_to_front",
  getSessionUuid: "get_session_uuid",
  getDeviceUniqueId: "get_device_unique_id",
  getBedrockWindowsVersions: "get_bedrock_windows_versions",
} as const;

/** Events the pages listen to. */
export const EVENTS = {
  menuAction: "menu-action",
  windowResized: "window-resized",
  /** The window manager asked to close the window; the page answers with its quit flow. */
  closeRequested: "window-close-requested",
  updateProgress: "updater://download-progress",
} as const;
