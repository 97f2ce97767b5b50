// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeShell } from "@/lib/shell/fake";
import { createAppStore } from "./appStore";
import type { Notifier } from "./notify";
import { RELAUNCH_DELAY_MS, UPDATE_TOAST_ID } from "./updateSlice";

const RELEASE = { version: "1.0.9", currentVersion: "1.0.8", date: "2026-12-01", notes: "" };

function recordingNotifier() {
  const shown: { kind: string; text: string; options?: Record<string, unknown> }[] = [];
  const record = (kind: string) => (text: string, options?: object) =>
    void shown.push({ kind, text, options: options as Record<string, unknown> });
  const notify: Notifier = {
    error: record("error"),
    success: record("success"),
    info: record("info"),
    loading: record("loading"),
    dismiss: () => undefined,
    shownIds: () => [],
  };
  return { notify, shown };
}

let shell: FakeShell;
let uninstall: () => void;
let sleeps: number[];

function makeStore() {
  const { notify, shown } = recordingNotifier();
  const quiet = async () => undefined;
  const store = createAppStore({
    notify,
    logger: { debug: quiet, info: quiet, warn: quiet, error: quiet },
    sleep: async (ms) => void sleeps.push(ms),
  });
  store.setState({ notify });
  return { store, shown };
}

beforeEach(() => {
  sleeps = [];
  shell = new FakeShell();
  shell.on("plugin:process|restart", () => null);
  uninstall = shell.install();
});
afterEach(() => uninstall());

describe("the check at start", () => {
  it.each<[string, () => unknown, boolean]>([
    ["an update", () => RELEASE, true],
    ["no update", () => null, false],
    [
      "an unreachable host, silently",
      () => {
        throw "the update host could not be reached";
      },
      false,
    ],
  ])("%s", async (_name, answer, found) => {
    shell.on("plugin:updater|check", answer);
    const { store, shown } = makeStore();
    await store.getState().checkUpdatesAtStart();
    await store.getState().checkUpdatesAtStart();
    expect(shell.callsOf("plugin:updater|check")).toHaveLength(1);
    expect(store.getState()).toMatchObject({ checkNewVersion: true, foundNewVersion: found });
    expect(shown).toEqual([]);
  });
});

describe("the check on demand", () => {
  it("clears the Update button first and sets it from the answer", async () => {
    let answer: typeof RELEASE | null = RELEASE;
    shell.on("plugin:updater|check", () => answer);
    const { store } = makeStore();
    expect(await store.getState().checkUpdatesOnDemand()).toBe(true);
    expect(store.getState().foundNewVersion).toBe(true);
    answer = null;
    expect(await store.getState().checkUpdatesOnDemand()).toBe(false);
    expect(store.getState().foundNewVersion).toBe(false);
  });

  it("shows a failure to the user who asked", async () => {
    shell.on("plugin:updater|check", () => {
      throw "the update host answered HTTP 500";
    });
    const { store, shown } = makeStore();
    await store.getState().changeLanguage("en", false);
    expect(await store.getState().checkUpdatesOnDemand()).toBe(false);
    expect(shown).toEqual([
      {
        kind: "error",
        text: "Could not check for updates",
        options: expect.objectContaining({ description: "the update host answered HTTP 500" }),
      },
    ]);
  });

  it("does nothing outside the desktop shell", async () => {
    uninstall();
    const { store } = makeStore();
    store.setState({ foundNewVersion: true });
    expect(await store.getState().checkUpdatesOnDemand()).toBe(false);
    expect(store.getState().foundNewVersion).toBe(true);
  });
});

describe("the download and install", () => {
  function serveDownload(events: unknown[], outcome: () => unknown = () => null) {
    shell.on("plugin:updater|check", () => RELEASE);
    shell.on("plugin:updater|download_and_install", (args) => {
      for (const event of events) shell.emit(String(args.progressEvent), event);
      return outcome();
    });
  }

  it("follows the progress in one toast, then saves and relaunches 2 s after the install", async () => {
    serveDownload([
      { event: "Started", data: { contentLength: 200 } },
      { event: "Progress", data: { chunkLength: 99 } },
      { event: "Progress", data: { chunkLength: 101 } },
      { event: "Finished" },
    ]);
    const { store, shown } = makeStore();
    await store.getState().changeLanguage("en", false);
    const saveAllData = vi.fn(async () => undefined);
    store.setState({ saveAllData, foundNewVersion: true });
    await store.getState().acceptUpdate();
    expect(
      shown.map((toast) => [toast.kind, toast.text, toast.options?.description ?? null, toast.options?.id ?? null]),
    ).toEqual([
      ["loading", "Downloading update", "0%", UPDATE_TOAST_ID],
      ["loading", "Downloading update", "50%", UPDATE_TOAST_ID],
      ["loading", "Downloading update", "100%", UPDATE_TOAST_ID],
      ["success", "Download complete", null, UPDATE_TOAST_ID],
      ["success", "Installation complete", null, null],
    ]);
    expect(store.getState()).toMatchObject({ foundNewVersion: false, downloadNewVersion: true });
    expect(sleeps).toEqual([RELAUNCH_DELAY_MS]);
    expect(saveAllData).toHaveBeenCalledTimes(1);
    expect(shell.callsOf("plugin:process|restart")).toHaveLength(1);
  });

  it("shows 0% throughout without a content length and still completes", async () => {
    serveDownload([
      { event: "Started", data: { contentLength: null } },
      { event: "Progress", data: { chunkLength: 10 } },
      { event: "Finished" },
    ]);
    const { store, shown } = makeStore();
    await store.getState().acceptUpdate();
    expect(shown.filter((toast) => toast.kind === "loading").map((toast) => toast.options?.description)).toEqual([
      "0%",
      "0%",
    ]);
    expect(shell.callsOf("plugin:process|restart")).toHaveLength(1);
  });

  it("does not relaunch when the project cannot be saved first", async () => {
    serveDownload([{ event: "Finished" }]);
    const { store, shown } = makeStore();
    await store.getState().changeLanguage("en", false);
    store.setState({ saveAllData: async () => Promise.reject(new Error("disk full")) });
    await store.getState().acceptUpdate();
    expect(shell.callsOf("plugin:process|restart")).toHaveLength(0);
    expect(shown.at(-1)).toMatchObject({ kind: "error", text: "Your project could not be saved: disk full" });
  });

  it("after a failed install lets Download try again", async () => {
    let fails = true;
    serveDownload([], () => {
      if (fails) throw "the signature of the update is not valid";
      return null;
    });
    const { store, shown } = makeStore();
    await store.getState().changeLanguage("en", false);
    await store.getState().acceptUpdate();
    expect(shown.at(-1)).toMatchObject({
      kind: "error",
      text: "Error installing update",
      options: expect.objectContaining({
        id: UPDATE_TOAST_ID,
        description: "the signature of the update is not valid",
      }),
    });
    expect(store.getState().downloadNewVersion).toBe(false);
    expect(shell.callsOf("plugin:process|restart")).toHaveLength(0);
    fails = false;
    await store.getState().acceptUpdate();
    expect(shell.callsOf("plugin:updater|download_and_install")).toHaveLength(2);
    expect(shell.callsOf("plugin:process|restart")).toHaveLength(1);
  });

  it("runs one download at a time", async () => {
    serveDownload([]);
    const hold = shell.hold("plugin:updater|download_and_install");
    const { store } = makeStore();
    const first = store.getState().acceptUpdate();
    await hold.reached;
    await store.getState().acceptUpdate();
    hold.release();
    await first;
    expect(shell.callsOf("plugin:updater|download_and_install")).toHaveLength(1);
  });

  it.each<[string, () => unknown, string | null, number]>([
    [
      "the second check fails",
      () => {
        throw "x".repeat(150);
      },
      "Error downloading update",
      100,
    ],
    ["the second check finds nothing", () => null, null, 0],
  ])("stops before downloading when %s", async (_name, check, text, descriptionLength) => {
    shell.on("plugin:updater|check", check);
    shell.on("plugin:updater|download_and_install", () => null);
    const { store, shown } = makeStore();
    await store.getState().changeLanguage("en", false);
    await store.getState().acceptUpdate();
    expect(shell.callsOf("plugin:updater|download_and_install")).toHaveLength(0);
    expect(shown.map((toast) => toast.text)).toEqual(text ? [text] : []);
    if (text) expect(String(shown[0]!.options?.description)).toHaveLength(descriptionLength);
  });
});
