import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newProject } from "@/lib/project/model";
import { FakeShell } from "@/lib/shell/fake";
import { useAppStore } from "@/stores/appStore";
import { useStepsStore } from "@/stores/stepsStore";
import { useModals, type ModalRegistry } from "./modalContext";
import { ModalProvider } from "./ModalProvider";
import { WindowBar } from "./WindowBar";
import { matchShortcut, type BarState } from "./windowBar/menus";

const navigation = vi.hoisted(() => ({ push: vi.fn(), replace: vi.fn() }));
vi.mock("next/navigation", () => ({
  usePathname: () => "/",
  useRouter: () => ({ push: navigation.push, replace: navigation.replace, prefetch: vi.fn() }),
}));

const initial = useAppStore.getState();
let shell: FakeShell;
let uninstall: () => void;
let registry: ModalRegistry;

function Registry() {
  registry = useModals();
  return null;
}

async function mountBar() {
  render(
    <ModalProvider>
      <Registry />
      <WindowBar />
      <input aria-label="name" defaultValue="" />
    </ModalProvider>,
  );
  await act(async () => undefined);
}

async function openMenu(name: string) {
  const trigger = screen.getByRole("menuitem", { name });
  await act(async () => {
    fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false, pointerType: "mouse" });
  });
  return screen.getByRole("menu");
}

const saveAllData = vi.fn(async () => undefined);
const packageProject = vi.fn(async () => true);
const notifyError = vi.fn();

beforeEach(async () => {
  useAppStore.setState(initial, true);
  await act(async () => {
    await useAppStore.getState().changeLanguage("en", false);
  });
  saveAllData.mockReset().mockResolvedValue(undefined);
  packageProject.mockReset().mockResolvedValue(true);
  notifyError.mockReset();
  useAppStore.setState({
    saveAllData,
    packageProject,
    // The check at start has run: these tests are about the bar itself.
    checkNewVersion: true,
    notify: { ...initial.notify, error: notifyError, info: vi.fn(), success: vi.fn(), loading: vi.fn() },
  });
  useStepsStore.getState().setSidebarSteps("skin");
  navigation.push.mockReset();
  shell = new FakeShell();
  shell.on("plugin:window|is_maximized", () => false);
  shell.on("plugin:window|close", () => null);
  shell.on("plugin:window|toggle_maximize", () => null);
  shell.on("plugin:window|minimize", () => null);
  shell.on("open_something", () => true);
  uninstall = shell.install();
});

afterEach(() => {
  cleanup();
  uninstall();
});

const HOME: BarState = { hasProject: false, desktopShell: true, devBuild: false };
const PROJECT: BarState = { hasProject: true, desktopShell: true, devBuild: false };

describe("the menus", () => {
  // entry, its menu, hint, the command or effect it has, enabled on the home page / in a project.
  const ENTRIES: [string, string, string | null, string, boolean, boolean][] = [
    ["main menu", "Settings", "Ctr+,", "settings dialog", true, true],
    ["main menu", "Check for Updates", "Ctrl+U", "plugin:updater|check", true, true],
    ["main menu", "Close", "Ctr + Q", "plugin:window|close", true, true],
    ["File", "Import File", "Ctrl+I", "import dialog", true, true],
    ["File", "Save File", "Ctrl+S", "saveAllData", true, true],
    ["File", "Export File", "Ctrl+E", "packaging step", false, true],
    ["File", "Open Project Folder", null, "open_something", true, true],
    ["File", "Save Unfinished Package", null, "packageProject", true, true],
    ["Edit", "Undo", "Ctrl+Z", "history", true, true],
    ["Edit", "Copy", "Ctrl+C", "clipboard", true, true],
    ["Help", "Report Bug", null, "plugin:shell|open", true, true],
    ["Help", "Discord", null, "plugin:shell|open", true, true],
  ];

  it.each(ENTRIES)(
    "%s > %s shows %s and is enabled as its page allows",
    async (menu, entry, hint, _effect, onHome, inProject) => {
      for (const [project, enabled] of [
        [false, onHome],
        [true, inProject],
      ] as const) {
        useAppStore.setState({ project: project ? newProject("p", "skin", 0) : null });
        await mountBar();
        const opened = await openMenu(menu);
        const item = [...opened.querySelectorAll('[role="menuitem"]')].find((node) =>
          node.textContent?.startsWith(entry),
        );
        expect(item, entry).toBeTruthy();
        expect(item!.querySelector(".bar-menu__hint")?.textContent ?? null).toBe(hint);
        expect(item!.hasAttribute("data-disabled")).toBe(!enabled);
        cleanup();
      }
    },
  );

  const choose = async (menu: string, entry: string) => {
    await openMenu(menu);
    await act(async () => {
      fireEvent.click(screen.getByRole("menuitem", { name: new RegExp(`^${entry}`) }));
    });
    await act(async () => undefined);
  };

  it.each([
    ["main menu", "Check for Updates", () => expect(shell.callsOf("plugin:updater|check")).toHaveLength(1)],
    ["File", "Save File", () => expect(saveAllData).toHaveBeenCalledTimes(1)],
    ["File", "Save Unfinished Package", () => expect(packageProject).toHaveBeenCalledWith(true)],
    ["File", "Export File", () => expect(navigation.push).toHaveBeenCalledWith("/project/package/")],
    [
      "File",
      "Open Project Folder",
      () => expect(shell.callsOf("open_something")[0]!.path).toMatch(/\/Projects\/[^/]+\/out\/$/),
    ],
    ["Help", "Report Bug", () => expect(shell.callsOf("plugin:shell|open")[0]!.path).toMatch(/\/kb\/vellumark\/$/)],
    ["Help", "Discord", () => expect(shell.callsOf("plugin:shell|open")[0]!.path).toMatch(/\/invite\/tarnwick\/$/)],
  ] as const)("%s > %s runs its action with a project open", async (menu, entry, check) => {
    shell.on("plugin:updater|check", () => null);
    shell.on("plugin:shell|open", () => null);
    useAppStore.setState({ project: newProject("p", "skin", 0) });
    await mountBar();
    await choose(menu, entry);
    await waitFor(check);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("File > Save on a full disk says so in the creator's words, not the system's", async () => {
    saveAllData.mockRejectedValue(
      new Error("failed to write_text_file /data/Sessions/s/.session.json.1.tmp: No space left on device"),
    );
    useAppStore.setState({ project: newProject("p", "skin", 0) });
    await mountBar();
    await choose("File", "Save File");
    await waitFor(() =>
      expect(notifyError).toHaveBeenCalledWith(
        "Your project could not be saved: There is not enough free space on the disk. Free some space and try again.",
        expect.objectContaining({ id: "save-failed" }),
      ),
    );
  });

  it("toggles the settings and the import dialog from the menu and the keyboard", async () => {
    await mountBar();
    await choose("main menu", "Settings");
    expect(registry.isSettingsModalOpen).toBe(true);
    await act(async () => {
      fireEvent.keyDown(document, { key: ",", ctrlKey: true });
    });
    expect(registry.isSettingsModalOpen).toBe(false);
    await act(async () => {
      fireEvent.keyDown(document, { key: "i", ctrlKey: true });
    });
    expect(registry.isImportModalOpen).toBe(true);
    expect(registry.importType).toBe("NORMAL");
    await act(async () => {
      fireEvent.keyDown(document, { key: "i", ctrlKey: true });
    });
    expect(registry.isImportModalOpen).toBe(false);
  });

  it("closes on Escape and on a press outside, and moves between menus with the arrow keys", async () => {
    await mountBar();
    const file = await openMenu("File");
    expect(file.textContent).toContain("Import File");
    await act(async () => {
      fireEvent.keyDown(file, { key: "ArrowRight" });
    });
    expect(screen.getByRole("menu").textContent).toContain("Undo");
    await act(async () => {
      fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    });
    expect(screen.queryByRole("menu")).toBeNull();
    await openMenu("Help");
    await act(async () => {
      fireEvent.pointerDown(screen.getByLabelText("name"), { button: 0 });
    });
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
  });

  it("starts no window drag from a menu trigger or entry, but does from the bar", async () => {
    shell.on("plugin:window|start_dragging", () => null);
    await mountBar();
    fireEvent.mouseDown(screen.getByRole("menuitem", { name: "File" }), { button: 0, detail: 1 });
    await openMenu("File");
    fireEvent.mouseDown(screen.getByRole("menuitem", { name: /^Import File/ }), { button: 0, detail: 1 });
    expect(shell.callsOf("plugin:window|start_dragging")).toHaveLength(0);
    fireEvent.mouseDown(screen.getByText("Vellumark"), { button: 0, detail: 1 });
    expect(shell.callsOf("plugin:window|start_dragging")).toHaveLength(1);
  });

  it("copies and pastes into the field that had the focus, so that React sees the change", async () => {
    let clipboard = "";
    shell.on("plugin:clipboard-manager|write_text", (args) => {
      clipboard = String(args.text);
      return null;
    });
    shell.on("plugin:clipboard-manager|read_text", () => clipboard);
    const seen: string[] = [];
    const Field = () => (
      <input aria-label="field" defaultValue="hello world" onChange={(event) => seen.push(event.target.value)} />
    );
    render(
      <ModalProvider>
        <WindowBar />
        <Field />
      </ModalProvider>,
    );
    await act(async () => undefined);
    const field = screen.getByLabelText("field") as HTMLInputElement;
    field.focus();
    field.setSelectionRange(0, 5);
    await choose("Edit", "Cut");
    await waitFor(() => expect(field.value).toBe(" world"));
    expect(clipboard).toBe("hello");
    expect(document.activeElement).toBe(field);
    field.setSelectionRange(6, 6);
    await choose("Edit", "Paste");
    await waitFor(() => expect(field.value).toBe(" worldhello"));
    expect(seen).toEqual([" world", " worldhello"]);
  });
});

describe("the Edit menu on a page where nothing had the focus yet", () => {
  it.each([
    ["Undo", "back"],
    ["Redo", "forward"],
  ] as const)("%s steps through the page history", async (entry, method) => {
    const step = vi.spyOn(window.history, method).mockImplementation(() => undefined);
    render(
      <ModalProvider>
        <WindowBar />
      </ModalProvider>,
    );
    await act(async () => undefined);
    (document.activeElement as HTMLElement | null)?.blur();
    const trigger = screen.getByRole("menuitem", { name: "Edit" });
    await act(async () => {
      fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false, pointerType: "mouse" });
    });
    await act(async () => {
      fireEvent.click(screen.getByRole("menuitem", { name: new RegExp(`^${entry}`) }));
    });
    await waitFor(() => expect(step).toHaveBeenCalledTimes(1));
    step.mockRestore();
  });
});

describe("the shortcuts", () => {
  const press = (key: string, extra: Partial<{ shiftKey: boolean; metaKey: boolean; ctrlKey: boolean }> = {}) => ({
    key,
    ctrlKey: true,
    metaKey: false,
    shiftKey: false,
    ...extra,
  });

  it.each([
    ["q", {}, HOME, "quit", true],
    [",", {}, HOME, "toggleSettings", true],
    ["i", {}, HOME, "toggleImport", true],
    ["I", { shiftKey: true }, HOME, "openProjectFolder", true],
    ["i", { shiftKey: true }, HOME, "openProjectFolder", true],
    ["s", {}, HOME, null, false],
    ["s", {}, { ...PROJECT, devBuild: true }, "save", true],
    ["e", {}, PROJECT, "goToPackaging", true],
    ["e", {}, HOME, null, true],
    ["u", {}, HOME, "checkUpdates", true],
    ["h", {}, HOME, "minimizeAndShow", true],
    ["h", {}, { ...HOME, desktopShell: false }, null, false],
    ["q", { ctrlKey: false, metaKey: true }, HOME, "quit", true],
  ] as const)("Ctrl+%s %o in %o runs %s", (key, extra, state, action, prevent) => {
    expect(matchShortcut(press(key, extra), state)).toEqual({ action, preventDefault: prevent });
  });

  it.each(["c", "v", "x", "z", "y", "a"])("leaves Ctrl+%s to the webview", (key) => {
    expect(matchShortcut(press(key), PROJECT)).toBeNull();
  });

  it("passes a key without Ctrl", () => {
    expect(matchShortcut(press("q", { ctrlKey: false }), PROJECT)).toBeNull();
  });
});

describe("the quit flow", () => {
  const confirmAnswer = (answer: boolean) => shell.on("plugin:dialog|confirm", () => answer);

  it.each([
    ["no project: closes at once", false, null, false, 0, 1],
    ["a project, Cancel: nothing", true, false, false, 0, 0],
    ["a project, OK: saves, then closes", true, true, false, 1, 1],
    ["a project, OK, the save fails: stays open", true, true, true, 1, 0],
  ] as const)("%s", async (_name, project, answer, saveFails, saves, closes) => {
    if (answer !== null) confirmAnswer(answer);
    if (saveFails) saveAllData.mockRejectedValue(new Error("disk full"));
    useAppStore.setState({ project: project ? newProject("p", "skin", 0) : null });
    await mountBar();
    // The window manager's close reaches the page as an event; the close button does the same.
    await act(async () => {
      shell.emit("window-close-requested", null);
    });
    await act(async () => undefined);
    expect(shell.callsOf("plugin:dialog|confirm")).toHaveLength(project ? 1 : 0);
    expect(saveAllData).toHaveBeenCalledTimes(saves);
    expect(shell.callsOf("plugin:window|close")).toHaveLength(closes);
    expect(notifyError).toHaveBeenCalledTimes(saveFails ? 1 : 0);
  });

  it("asks through the close button too, with the prompt and labels of the quit flow", async () => {
    confirmAnswer(true);
    useAppStore.setState({ project: newProject("p", "skin", 0) });
    await mountBar();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Close" }));
    });
    await act(async () => undefined);
    expect(shell.callsOf("plugin:dialog|confirm")[0]).toMatchObject({
      message: "Are you sure you would like to close the app? You will lose all the data!",
      title: "Vellumark",
      okButtonLabel: "Close",
      cancelButtonLabel: "Cancel",
    });
    expect(shell.callsOf("plugin:window|close")).toHaveLength(1);
  });

  it("waits for a packaging run to end before it saves and closes", async () => {
    confirmAnswer(true);
    let endRun: () => void = () => undefined;
    const ended = new Promise<void>((resolve) => (endRun = resolve));
    useAppStore.setState({
      project: newProject("p", "skin", 0),
      packagingRunning: true,
      whenPackagingSettled: () => ended,
    });
    await mountBar();
    await act(async () => {
      shell.emit("window-close-requested", null);
    });
    await act(async () => undefined);
    expect(saveAllData).not.toHaveBeenCalled();
    expect(shell.callsOf("plugin:window|close")).toHaveLength(0);
    await act(async () => endRun());
    await act(async () => undefined);
    expect(saveAllData).toHaveBeenCalledTimes(1);
    expect(shell.callsOf("plugin:window|close")).toHaveLength(1);
  });

  it("writes a setting changed a moment before the close, before the window closes", async () => {
    await mountBar();
    act(() => useAppStore.getState().changeDeleteProjectEveryTime(9));
    await act(async () => {
      shell.emit("window-close-requested", null);
    });
    await act(async () => undefined);
    const names = shell.calls.map((call) => `${call.name} ${String(call.args.path ?? "")}`);
    const written = names.findIndex(
      (name) => name === `plugin:fs|write_file_atomically ${shell.roots.AppData}/settings.json`,
    );
    expect(written).toBeGreaterThanOrEqual(0);
    expect(written).toBeLessThan(names.indexOf("plugin:window|close "));
    expect(JSON.parse(shell.readText(`${shell.roots.AppData}/settings.json`)!).deleteProjectEveryTime).toBe(9);
  });

  it("saves before closing: the close comes after the save has finished", async () => {
    confirmAnswer(true);
    let finishSave: () => void = () => undefined;
    saveAllData.mockImplementation(() => new Promise<undefined>((resolve) => (finishSave = () => resolve(undefined))));
    useAppStore.setState({ project: newProject("p", "skin", 0) });
    await mountBar();
    await act(async () => {
      fireEvent.keyDown(document, { key: "q", ctrlKey: true });
    });
    expect(saveAllData).toHaveBeenCalledTimes(1);
    expect(shell.callsOf("plugin:window|close")).toHaveLength(0);
    await act(async () => finishSave());
    await waitFor(() => expect(shell.callsOf("plugin:window|close")).toHaveLength(1));
  });
});

describe("the title bar itself", () => {
  it("shows restore while the window is maximised and follows a resize", async () => {
    let maximized = false;
    shell.on("plugin:window|is_maximized", () => maximized);
    await mountBar();
    expect(screen.getByRole("button", { name: "maximize" })).toBeTruthy();
    maximized = true;
    await act(async () => {
      shell.emit("window-resized", { width: 1, height: 1 });
    });
    await waitFor(() => expect(screen.getByRole("button", { name: "restore" })).toBeTruthy());
  });

  it("in the macOS style shows no menus, no buttons and no Update button", async () => {
    uninstall();
    shell = new FakeShell({ osType: "macos" });
    shell.on("plugin:window|is_maximized", () => false);
    uninstall = shell.install();
    useAppStore.setState({ foundNewVersion: true });
    await mountBar();
    expect(screen.queryByRole("menubar")).toBeNull();
    // The update notice still shows; the bar itself holds nothing to press.
    expect(within(document.querySelector<HTMLElement>("header.window-bar")!).queryAllByRole("button")).toHaveLength(0);
  });

  it("shows the update notice when an update is found; Cancel keeps the Update button, which checks again", async () => {
    shell.on("plugin:updater|check", () => ({ version: "1.0.9", date: "2026-12-01" }));
    const info = vi.fn();
    useAppStore.setState({ checkNewVersion: false, notify: { ...useAppStore.getState().notify, info } });
    await mountBar();
    await waitFor(() => expect(screen.getByRole("heading", { name: "Found a new update!" })).toBeTruthy());
    expect(info).toHaveBeenCalledWith("Found a new update!");
    expect(screen.getByText(/A new version of the vellumark is available/)).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    });
    expect(screen.queryByRole("heading", { name: "Found a new update!" })).toBeNull();
    expect(shell.callsOf("plugin:updater|download_and_install")).toHaveLength(0);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Update" }));
    });
    await waitFor(() => expect(screen.getByRole("heading", { name: "Found a new update!" })).toBeTruthy());
    expect(shell.callsOf("plugin:updater|check")).toHaveLength(2);
    expect(info).toHaveBeenCalledTimes(2);
  });

  it("holds the update notice until the texts are loaded, and shows it once", async () => {
    const info = vi.fn();
    useAppStore.setState({ isLanguageLoaded: false, notify: { ...useAppStore.getState().notify, info } });
    await mountBar();
    act(() => useAppStore.setState({ foundNewVersion: true }));
    expect(info).not.toHaveBeenCalled();
    act(() => useAppStore.setState({ isLanguageLoaded: true }));
    await waitFor(() => expect(info).toHaveBeenCalledWith("Found a new update!"));
    act(() => useAppStore.setState({ isLanguageLoaded: false }));
    act(() => useAppStore.setState({ isLanguageLoaded: true }));
    expect(info).toHaveBeenCalledTimes(1);
  });

  it("follows the native menu actions and ignores unknown ones", async () => {
    await mountBar();
    await act(async () => {
      shell.emit("menu-action", "settings");
      shell.emit("menu-action", "no_such_action");
    });
    expect(registry.isSettingsModalOpen).toBe(true);
  });
});
