// What the title bar offers: its menus with their entries and hints, the keyboard shortcuts and
// the native menu actions, each naming one action of the bar.

export type BarAction =
  | "toggleSettings"
  | "openSettings"
  | "checkUpdates"
  | "quit"
  | "openImport"
  | "toggleImport"
  | "save"
  | "saveInDevBuild"
  | "goToPackaging"
  | "openProjectFolder"
  | "resetProject"
  | "saveUnfinishedPackage"
  | "undo"
  | "redo"
  | "copy"
  | "cut"
  | "paste"
  | "selectAll"
  | "openHelp"
  | "openCommunity"
  | "openSource"
  | "goHome"
  | "minimizeAndShow";

/** What the enabled state of an entry and the reach of a shortcut depend on. */
export interface BarState {
  hasProject: boolean;
  desktopShell: boolean;
  devBuild: boolean;
}

export interface MenuEntry {
  action: BarAction;
  /** Translation keys joined by a blank. */
  label: string[];
  hint?: string;
  enabled?: (state: BarState) => boolean;
}

export type MenuItem = MenuEntry | "separator";

export interface BarMenu {
  id: "main" | "file" | "edit" | "help";
  /** The trigger's text; the main menu shows an icon and is named by its first entry's menu. */
  label?: string;
  items: MenuItem[];
}

export const EDIT_ACTIONS: ReadonlySet<BarAction> = new Set(["undo", "redo", "copy", "cut", "paste", "selectAll"]);

export const MENUS: readonly BarMenu[] = [
  {
    id: "main",
    items: [
      { action: "toggleSettings", label: ["settings.title"], hint: "Ctr+," },
      { action: "checkUpdates", label: ["settings.checkForUpdates"], hint: "Ctrl+U" },
      { action: "quit", label: ["windowBar.files.close"], hint: "Ctr + Q" },
    ],
  },
  {
    id: "file",
    label: "windowBar.files.file",
    items: [
      { action: "openImport", label: ["windowBar.files.import", "windowBar.files.file"], hint: "Ctrl+I" },
      { action: "save", label: ["windowBar.files.save", "windowBar.files.file"], hint: "Ctrl+S" },
      {
        action: "goToPackaging",
        label: ["windowBar.files.export", "windowBar.files.file"],
        hint: "Ctrl+E",
        enabled: (state) => state.hasProject,
      },
      "separator",
      { action: "openProjectFolder", label: ["windowBar.files.openProjectFolder"] },
      "separator",
      { action: "resetProject", label: ["settings.resetProject"] },
      { action: "saveUnfinishedPackage", label: ["windowBar.files.saveUnfinishedPackage"] },
    ],
  },
  {
    id: "edit",
    label: "windowBar.edit.edit",
    items: [
      { action: "undo", label: ["windowBar.edit.undo"], hint: "Ctrl+Z" },
      { action: "redo", label: ["windowBar.edit.redo"], hint: "Ctrl+Y" },
      "separator",
      { action: "copy", label: ["windowBar.edit.copy"], hint: "Ctrl+C" },
      { action: "cut", label: ["windowBar.edit.cut"], hint: "Ctrl+X" },
      { action: "paste", label: ["windowBar.edit.paste"], hint: "Ctrl+V" },
      { action: "selectAll", label: ["windowBar.edit.selectAll"], hint: "Ctrl+A" },
    ],
  },
  {
    id: "help",
    label: "windowBar.help.help",
    items: [
      { action: "openHelp", label: ["windowBar.help.reportBug"] },
      { action: "openCommunity", label: ["windowBar.help.discord"] },
    ],
  },
];

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export interface ShortcutMatch {
  /** Null: the key is the bar's, but it does nothing in this state. */
  action: BarAction | null;
  preventDefault: boolean;
}

/**
 * The bar's meaning of a key pressed with Ctrl (or the command key), or null for a key that is
 * not the bar's: those keep the webview's own meaning (copy, paste, undo...).
 */
export function matchShortcut(press: KeyPress, state: BarState): ShortcutMatch | null {
  if (!press.ctrlKey && !press.metaKey) return null;
  const key = press.key;
  switch (key) {
    case "q":
      return { action: "quit", preventDefault: true };
    case ",":
      return { action: "toggleSettings", preventDefault: true };
    case "i":
    case "I":
      return { action: press.shiftKey ? "openProjectFolder" : "toggleImport", preventDefault: true };
    case "s":
      // Saving by key is for development builds; elsewhere the page keeps Ctrl+S from the webview itself.
      return state.devBuild ? { action: "save", preventDefault: true } : { action: null, preventDefault: false };
    case "e":
      return { action: state.hasProject ? "goToPackaging" : null, preventDefault: true };
    case "u":
      return { action: "checkUpdates", preventDefault: true };
    case "h":
      return state.desktopShell
        ? { action: "minimizeAndShow", preventDefault: true }
        : { action: null, preventDefault: false };
    default:
      return null;
  }
}

/** The native "menu-action" identifiers; any other is ignored. */
export const NATIVE_MENU_ACTIONS: Readonly<Record<string, BarAction>> = {
  import_file: "openImport",
  save_file: "saveInDevBuild",
  export_file: "goToPackaging",
  open_project_folder: "openProjectFolder",
  save_unfinished_package: "saveUnfinishedPackage",
  reset_project: "resetProject",
  report_bug: "openHelp",
  discord: "openCommunity",
  settings: "openSettings",
  home: "goHome",
  about: "openSource",
  quit: "quit",
  check_updates: "checkUpdates",
};
