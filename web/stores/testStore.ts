// A fresh application store on the fake shell for one test, with a clock that moves by 1 ms on
// every reading and sleeps that only move the clock.
import { vi } from "vitest";
import { clearOutFolders, renameArts, saveAllArts } from "@/lib/packaging/arts";
import { fakeImages } from "@/lib/packaging/testShell";
import { FakeShell, type FakeShellOptions } from "@/lib/shell/fake";
import { succeeded } from "@/lib/stepResult";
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

/** Packaging steps that pass without writing, so that a run goes straight to its archive; `writers` replaces some. */
export function passingPackagingSteps(writers: Partial<PackagingSteps["writers"]> = {}): PackagingSteps {
  const passing = async () => succeeded;
  return {
    ...DEFAULT_PACKAGING_STEPS,
    checkPackForms: passing,
    clearOutFolders: async () => true,
    writers: { skin: passing, world: passing, dynamicWorld: passing, texture: passing, addon: passing, ...writers },
    saveAllArts: passing,
    renameArts: async () => undefined,
  };
}

/**
 * A store on a fresh fake shell; given `existing`, on that one, with the disk another store left:
 * the application started again after that one was killed.
 */
export function setupStore(options: FakeShellOptions = {}, deps: Partial<AppDeps> = {}, existing?: FakeShell) {
  const shell = existing ?? new FakeShell(options);
  // Started again an hour after the killed store's last reading.
  let clock = existing ? existing.clock() + 3_600_000 : NOW;
  const uninstall = shell.install();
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
  const storeWith = (notifier: ReturnType<typeof fakeNotify>) =>
    createAppStore({
      logger,
      notify: notifier,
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
  const store = storeWith(notify);
  const freshSteps = () =>
    useStepsStore.setState({ sidebarSteps: { title: [], stepsPath: [] }, steps: 0, currentStep: 0 });
  freshSteps();
  let uninstallPage = () => undefined as void;
  /** A page loaded in the window: a fresh store, its own toasts, and the start-up order. */
  const pageOf = (takeAway: () => void) => {
    uninstallPage = takeAway;
    freshSteps();
    const pageNotify = fakeNotify();
    const pageStore = storeWith(pageNotify);
    return {
      store: pageStore,
      notify: pageNotify,
      startUp: async () => {
        const { onlineLists } = await runStartUp(pageStore.getState);
        await onlineLists;
      },
    };
  };
  return {
    shell,
    store,
    logger,
    notify,
    trackAnalytic,
    uninstall: () => {
      uninstallPage();
      uninstall();
    },
    /** Makes the page bridge one whose web process can die; before the store's first call. */
    onKillablePage: () => {
      uninstallPage = shell.installPage();
    },
    /** The page's web process dies and the window loads the page again. */
    reloadAfterDeath: () => pageOf(shell.reloadAfterDeath()),
    /** The application is killed and started again on the same files, as the run `sessionUuid`. */
    restartAfterKill: (sessionUuid: string) => pageOf(shell.restartApplication(sessionUuid)),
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
