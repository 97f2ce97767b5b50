import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChangelogEntry } from "@/lib/settings/settingsFile";
import { FakeShell } from "@/lib/shell/fake";
import { useAppStore } from "@/stores/appStore";
import { useModals, type ModalRegistry } from "./modalContext";
import { ModalProvider } from "./ModalProvider";
import { WindowBar } from "./WindowBar";

const navigation = vi.hoisted(() => ({ push: vi.fn(), replace: vi.fn(), prefetch: vi.fn() }));
vi.mock("next/navigation", () => ({ usePathname: () => "/", useRouter: () => navigation }));

const initial = useAppStore.getState();
const notifyError = vi.fn();
let registry: ModalRegistry;
let uninstall: () => void;

function Registry() {
  registry = useModals();
  return null;
}

beforeEach(async () => {
  useAppStore.setState(initial, true);
  await act(async () => {
    await useAppStore.getState().changeLanguage("en", false);
  });
  notifyError.mockReset();
  useAppStore.setState({ checkNewVersion: true, notify: { ...initial.notify, error: notifyError } });
  const shell = new FakeShell();
  shell.on("plugin:window|is_maximized", () => false);
  uninstall = shell.install();
});

afterEach(() => {
  cleanup();
  uninstall();
});

// The frame as the layout draws it: the title bar and the page beside the dialogs.
async function mountFrame() {
  render(
    <ModalProvider>
      <Registry />
      <WindowBar />
      <main>the page</main>
    </ModalProvider>,
  );
  await act(async () => undefined);
}

describe("a dialog that fails while rendering", { timeout: 20_000 }, () => {
  it("closes with an error toast, and the title bar and the page stay usable", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    // What a changelog entry is when outside data reaches the store unchecked.
    const unchecked = {
      name: "1.0.8",
      tag_name: null,
      published_at: "2024-01-01T00:00:00Z",
      body: null,
    } as unknown as ChangelogEntry;
    useAppStore.setState({ changelogs: [unchecked] });
    await mountFrame();
    const bar = screen.getByRole("menuitem", { name: "File" });

    act(() => registry.openSettingsModal());
    fireEvent.click(screen.getByRole("tab", { name: "Changelog" }));

    expect(screen.queryByRole("dialog")).toBeNull();
    expect(registry.isSettingsModalOpen).toBe(false);
    expect(screen.getByRole("menuitem", { name: "File" })).toBe(bar);
    expect(screen.getByText("the page")).toBeTruthy();
    expect(notifyError).toHaveBeenCalledWith("Unknown Error please check LOGS");

    // Opened again, the dialog starts afresh.
    useAppStore.setState({ changelogs: [] });
    act(() => registry.openSettingsModal());
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(screen.getByText("Language & Layout")).toBeTruthy();
  });
});
