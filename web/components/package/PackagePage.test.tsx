import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { completeProject } from "@/lib/packaging/fixtures";
import { PackType } from "@/lib/project/packTypes";
import { FakeShell } from "@/lib/shell/fake";
import { useAppStore } from "@/stores/appStore";
import type { OutputLog } from "@/stores/sessionSlice";
import { GENERAL_MESSAGES, messageKeys } from "./messages";
import { PackagePage } from "./PackagePage";
import { fakeNotify } from "@/stores/testStore";

const navigation = vi.hoisted(() => ({ push: vi.fn() }));
vi.mock("next/navigation", () => ({ useRouter: () => ({ push: navigation.push, replace: vi.fn() }) }));

let initial: ReturnType<typeof useAppStore.getState>;
beforeAll(async () => {
  await useAppStore.getState().changeLanguage("en", false);
  initial = useAppStore.getState();
});

const notify = fakeNotify;

function namedWorld() {
  const project = completeProject(PackType.WORLD);
  project.worldPack!.world.texts[0]!.packName = "My Castle";
  return project;
}

beforeEach(() => {
  useAppStore.setState(initial, true);
  useAppStore.setState({ notify: notify(), project: namedWorld(), addError: vi.fn(), addInfo: vi.fn() });
  navigation.push.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const startButton = () => screen.getByRole("button", { name: "Start Packaging" });

/** A run that ends as the real one does: the archive set on success, the flags cleared. */
function fakeRun(outcome: "written" | "failed") {
  return vi.fn(async () => {
    useAppStore.setState({ packaging: true, packagingRunning: true });
    await Promise.resolve();
    if (outcome === "written") useAppStore.setState({ outputZipFile: "/home/user/Downloads/MyCastle.zip" });
    else useAppStore.setState({ packagingError: true });
    useAppStore.setState({ packaging: false, packagingRunning: false });
    return outcome === "written";
  });
}

describe("the package page", () => {
  it("starts a run, posts the pack type, and shows the success page with its name", async () => {
    const packageProject = fakeRun("written");
    const postPackagedType = vi.fn();
    useAppStore.setState({ packageProject, postPackagedType });
    render(<PackagePage />);
    expect(screen.getByRole("heading", { name: "LET THE MAGIC BEGIN" })).toBeTruthy();
    await act(async () => fireEvent.click(startButton()));
    expect(packageProject).toHaveBeenCalledWith(false);
    expect(postPackagedType).toHaveBeenCalledWith("world");
    expect(screen.getByText("Project packaged successfully")).toBeTruthy();
    expect(screen.getByText(/Your MyCastle has been successfully packaged/)).toBeTruthy();
  });

  it("starts an unfinished run from its second button", async () => {
    const packageProject = fakeRun("written");
    useAppStore.setState({ packageProject, postPackagedType: vi.fn() });
    render(<PackagePage />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save Unfinished Package" })));
    expect(packageProject).toHaveBeenCalledWith(true);
  });

  it("never shows the success page after a failed run, and is idle again 3 s after the error", async () => {
    vi.useFakeTimers();
    useAppStore.setState({
      packageProject: fakeRun("failed"),
      postPackagedType: vi.fn(),
      outputZipFile: "/home/user/Downloads/earlier.zip",
    });
    render(<PackagePage />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Package Again" })));
    expect(screen.queryByText("Project packaged successfully")).toBeNull();
    expect(useAppStore.getState().outputZipFile).toBeUndefined();
    expect(useAppStore.getState().packagingError).toBe(true);
    await act(async () => vi.advanceTimersByTime(3000));
    expect(useAppStore.getState().packagingError).toBe(false);
    expect(startButton()).toBeTruthy();
  });

  it("packages again or starts afresh from the success page", async () => {
    const packageProject = fakeRun("written");
    const startFreshProject = vi.fn(async () => undefined);
    useAppStore.setState({
      packageProject,
      startFreshProject,
      postPackagedType: vi.fn(),
      outputZipFile: "/home/user/Downloads/MyCastle.zip",
    });
    render(<PackagePage />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Package Again" })));
    expect(packageProject).toHaveBeenCalledTimes(1);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Start New Project" })));
    expect(navigation.push).toHaveBeenCalledWith("/");
    expect(startFreshProject).toHaveBeenCalled();
    expect(useAppStore.getState().outputZipFile).toBeUndefined();
  });

  it("shows dots and a rotating message while packaging, the pack type's own once the checks have passed", async () => {
    vi.useFakeTimers();
    useAppStore.setState({ packaging: true, packagingRunning: true });
    render(<PackagePage />);
    expect(screen.getByRole("heading", { name: "Packaging MyCastle" })).toBeTruthy();
    const message = () => document.querySelector(".package-page__message")!.textContent;
    expect(message()).toBe("");
    await act(async () => vi.advanceTimersByTime(1500));
    const generalTexts = GENERAL_MESSAGES.map((key) => useAppStore.getState().t(key));
    expect(generalTexts).toContain(message());
    act(() => useAppStore.getState().setPassedForPackaging(true));
    await act(async () => vi.advanceTimersByTime(1500));
    const worldTexts = messageKeys("world", true).map((key) => useAppStore.getState().t(key));
    expect(worldTexts).toContain(message());
    await act(async () => vi.advanceTimersByTime(1500));
    expect(useAppStore.getState().passedForPackaging).toBe(false);
  });
});

describe("the build log", () => {
  const logs: OutputLog[] = [
    { type: "INFO", message: "[INFO] started", date: Date.UTC(2026, 0, 1, 10) },
    { type: "ERROR", message: "[ERROR] broke", date: Date.UTC(2026, 0, 1, 11) },
  ];
  let uninstall: () => void = () => undefined;
  afterEach(() => uninstall());

  it("is absent without debug mode", () => {
    useAppStore.setState({ debug: false, outputLogs: logs });
    render(<PackagePage />);
    expect(screen.queryByText("Build Logs")).toBeNull();
  });

  it("offers no copy of an empty log", () => {
    const shell = new FakeShell();
    uninstall = shell.install();
    useAppStore.setState({ debug: true, outputLogs: [] });
    render(<PackagePage />);
    expect(screen.getByText("Build Logs")).toBeTruthy();
    expect(screen.queryByTitle("Copy logs")).toBeNull();
    expect(screen.queryByTitle("Clear logs")).toBeNull();
  });

  it("counts, lists, copies one line per entry and clears", async () => {
    const shell = new FakeShell();
    const copied: string[] = [];
    shell.on("plugin:clipboard-manager|write_text", (args) => {
      copied.push(String(args.text));
      return null;
    });
    uninstall = shell.install();
    useAppStore.setState({ debug: true, outputLogs: logs });
    render(<PackagePage />);
    expect(screen.getByText("2")).toBeTruthy();
    fireEvent.click(screen.getByText("Build Logs"));
    expect(screen.getByText(/\[ERROR\] broke/).closest("li")!.style.color).toBe("rgb(239, 68, 68)");
    expect(screen.getByText("01")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByTitle("Copy logs to clipboard")));
    const date = (time: number) => new Date(time).toLocaleString();
    expect(copied).toEqual([
      `[${date(logs[0]!.date)}]INFO: [INFO] started\n[${date(logs[1]!.date)}]ERROR: [ERROR] broke`,
    ]);
    expect(useAppStore.getState().notify.success).toHaveBeenCalledWith("Copied Logs to Clipboard", {
      id: "copied-logs",
    });
    fireEvent.click(screen.getByTitle("Clear logs"));
    expect(useAppStore.getState().outputLogs).toEqual([]);
  });
});
