// A fresh application store on the fake shell for one test, with a clock that moves by 1 ms on
// every reading and sleeps that only move the clock.
import { vi } from "vitest";
import { clearOutFolders, renameArts, saveAllArts } from "@/lib/packaging/arts";
import { fakeImages } from "@/lib/packaging/testShell";
import { FakeShell, type FakeShellOptions } from "@/lib/shell/fake";
import { createAppStore } from "./appStore";
import { DEFAULT_PACKAGING_STEPS, type PackagingRun, type PackagingSteps } from "./packagingSteps";
import { runStartUp } from "./startUp";
import { useStepsStore } from "./stepsStore";
import type { AppDeps } from "./types";

export const NOW = 1_750_000_000_000;
export const APPDATA = "/home/user/.local/share/Vellumark";

/** A notifier whose every call is recorded and which shows no toast. */
export function fakeNotify() {
  return {
    error: vi.fn(),
    success: vi.fn(),
    info: vi.fn(),
    loading: vi.fn(),
    dismiss: vi.fn(),
    shownIds: vi.fn((): string[] => []),
  };
}

export function setupStore(options: FakeShellOptions = {}, deps: Partial<AppDeps> = {}) {
  const shell = new FakeShell(options);
  const uninstall = shell.install();
  let clock = NOW;
  shell.clock = () => clock;
  const logger = {
    debug: vi.fn(async () => {}),
    info: vi.fn(async () => {}),
    warn: vi.fn(async () => {}),
    error: vi.fn(async () => {}),
  };
  const notify = fakeNotify();
  const trackAnalytic = vi.fn();
  let uuids = 0;
  const store = createAppStore({
    logger,
    notify,
    trackAnalytic,
    now: () => clock++,
    uuid: () => `project-${++uuids}`,
    sleep: async (ms) => {
      clock += ms;
    },
    fetchChangelog: async () => undefined,
    fetchPublicVersions: async () => undefined,
    ...deps,
  });
  useStepsStore.setState({ sidebarSteps: { title: [], stepsPath: [] }, steps: 0, currentStep: 0 });
  return {
    shell,
    store,
    logger,
    notify,
    trackAnalytic,
    uninstall,
    setClock: (time: number) => {
      clock = time;
    },
    /** The page's start-up order, waited for to the end of the online lists. */
    startUp: async () => {
      const { onlineLists } = await runStartUp(store.getState);
      await onlineLists;
    },
    tmpFiles: () => [...shell.files.keys()].filter((path) => path.endsWith(".tmp")),
  };
}

/** The real packaging steps, with the artwork drawn by `fakeImages` in place of the page's canvas. */
export function packagingStepsWithFakeImages(): PackagingSteps {
  return {
    ...DEFAULT_PACKAGING_STEPS,
    clearOutFolders: (run: PackagingRun) =>
      clearOutFolders(run.project, run.logError, { outPath: run.out, images: fakeImages }),
    saveAllArts: (run: PackagingRun) =>
      saveAllArts(run.project, run.logError, run.logInfo, { outPath: run.out, images: fakeImages }),
    renameArts: (run: PackagingRun) =>
      renameArts(run.project, run.packageName, run.logError, { outPath: run.out, images: fakeImages }),
  };
}
