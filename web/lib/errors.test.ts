import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectUIErrors, handleUIError, recordUIError, RELAUNCH_DELAY_MS } from "./errors";

describe("UI failures", () => {
  const addError = vi.fn();
  const toast = vi.fn();
  const log = vi.fn();
  const relaunch = vi.fn(async () => undefined);
  const scheduled: { run: () => void; ms: number }[] = [];
  const t = (key: string) => (key === "bw.unknownError" ? "Unknown Error please check LOGS" : key);
  let consoleError: ReturnType<typeof vi.spyOn>;

  const connect = (overrides: Parameters<typeof connectUIErrors>[0] = {}) =>
    connectUIErrors({
      store: () => ({ addError, notify: { error: toast }, t }),
      log,
      relaunch,
      claimRelaunch: () => true,
      inShell: () => true,
      schedule: (run, ms) => void scheduled.push({ run, ms }),
      ...overrides,
    });

  beforeEach(() => {
    for (const mock of [addError, toast, log, relaunch]) mock.mockClear();
    scheduled.length = 0;
    consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    connect();
  });
  afterEach(() => connect({ store: () => undefined }));

  it("are recorded once through the store and shown as the unknown-error toast", () => {
    const failure = new Error("boom");
    expect(handleUIError("[Area] → failed", failure)).toBe("not-asked");
    expect(addError).toHaveBeenCalledTimes(1);
    expect(addError).toHaveBeenCalledWith("[Area] → failed", failure);
    expect(log).not.toHaveBeenCalled();
    expect(toast).toHaveBeenCalledWith("Unknown Error please check LOGS");
    expect(scheduled).toEqual([]);
  });

  it("relaunch 5 s later inside the shell when asked, and say so on the console when that fails", async () => {
    expect(handleUIError("[ErrorHandler] Boundary caught", new Error("render"), true)).toBe("scheduled");
    expect(scheduled.map(({ ms }) => ms)).toEqual([RELAUNCH_DELAY_MS]);
    expect(relaunch).not.toHaveBeenCalled();
    relaunch.mockRejectedValueOnce(new Error("no process service"));
    scheduled[0]!.run();
    await vi.waitFor(() => expect(consoleError).toHaveBeenCalledWith("Failed to restart app:", expect.any(Error)));
  });

  it.each<[string, Parameters<typeof connectUIErrors>[0], string]>([
    ["outside the shell", { inShell: () => false }, "not-asked"],
    ["after the relaunches of the last minute", { claimRelaunch: () => false }, "refused"],
  ])("do not relaunch %s", (_name, overrides, outcome) => {
    connect(overrides);
    expect(handleUIError("[ErrorHandler] Boundary caught", new Error("render"), true)).toBe(outcome);
    expect(scheduled).toEqual([]);
    expect(toast).toHaveBeenCalledTimes(1);
  });

  it("without a store go to the log manager and the console, and never throw", () => {
    connect({ store: () => undefined });
    const failure = new Error("early");
    expect(() => handleUIError("[GlobalError] Unhandled exception", failure)).not.toThrow();
    expect(log).toHaveBeenCalledWith("[GlobalError] Unhandled exception", failure);
    expect(consoleError).toHaveBeenCalledWith("Failed to add error to app store:", expect.any(Error));
    expect(consoleError).toHaveBeenCalledWith("Failed to show error toast:", expect.any(Error));
  });

  it("show a plain text when the translation fails, and survive a failing toast and log", () => {
    connect({
      store: () => ({
        addError,
        notify: { error: toast },
        t: () => {
          throw new Error("no dictionary");
        },
      }),
    });
    handleUIError("[x] → y", new Error("z"));
    expect(toast).toHaveBeenCalledWith("An error occurred");
    connect({
      store: () => ({
        addError: () => {
          throw new Error("store gone");
        },
        notify: {
          error: () => {
            throw new Error("no toaster");
          },
        },
        t,
      }),
      log: () => {
        throw new Error("log gone");
      },
    });
    expect(() => recordUIError("[x] → y", "text")).not.toThrow();
    expect(() => handleUIError("[x] → y", "text")).not.toThrow();
    expect(consoleError).toHaveBeenCalledWith("Failed to show error toast:", expect.any(Error));
  });
});
