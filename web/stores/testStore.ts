// A fresh application store on the fake shell for one test, with a clock that moves by 1 ms on
// every reading and sleeps that only move the clock.
import { vi } from "vitest";
import { FakeShell, type FakeShellOptions } from "@/lib/shell/fake";
import { createAppStore } from "./appStore";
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
