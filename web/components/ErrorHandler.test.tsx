import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RELAUNCH_DELAY_MS } from "@/lib/errors";
import { registerGlobalErrorListeners } from "@/lib/reporting/globalListeners";
import { RELAUNCHES_KEY } from "@/lib/reporting/relaunchGuard";
import { FakeShell } from "@/lib/shell/fake";
import { useAppStore } from "@/stores/appStore";
import { ErrorHandler } from "./ErrorHandler";

const initial = useAppStore.getState();

function Broken(): never {
  throw new Error("render failed");
}

describe("a render failure below the boundary", () => {
  let shell: FakeShell;
  let uninstall: () => void;
  const toast = vi.fn();

  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    shell = new FakeShell();
    uninstall = shell.install();
    window.localStorage.clear();
    toast.mockClear();
    useAppStore.setState(initial, true);
    useAppStore.setState({ notify: { ...initial.notify, error: toast } });
    await useAppStore.getState().changeLanguage("en", false);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    uninstall();
    vi.useRealTimers();
  });

  const restarts = () => shell.calls.filter(({ name }) => name === "plugin:process|restart").length;

  it("empties the page, shows two error toasts and relaunches 5 s later", async () => {
    shell.on("plugin:process|restart", () => null);
    render(
      <ErrorHandler>
        <p>page</p>
        <Broken />
      </ErrorHandler>,
    );
    expect(screen.queryByText("page")).toBeNull();
    expect(toast.mock.calls).toEqual([["Unknown Error please check LOGS"], ["Unknown Error please check LOGS"]]);
    const outputs = useAppStore.getState().outputLogs.map(({ message }) => message.split(" ").slice(0, 3).join(" "));
    expect(outputs).toEqual(
      expect.arrayContaining(["[ERROR] [ErrorFallback] Render", "[ERROR] [ErrorHandler] Boundary"]),
    );
    await act(async () => vi.advanceTimersByTime(RELAUNCH_DELAY_MS - 1));
    expect(restarts()).toBe(0);
    await act(async () => vi.advanceTimersByTime(1));
    expect(restarts()).toBe(1);
    expect(JSON.parse(window.localStorage.getItem(RELAUNCHES_KEY)!)).toHaveLength(1);
  });

  it.each([
    ["en", "The page could not be shown"],
    ["es", "No se pudo mostrar la página"],
    ["fr", "La page n'a pas pu être affichée"],
  ])(
    "after two relaunches within a minute stays on an error screen (%s) and does not relaunch",
    async (language, title) => {
      await useAppStore.getState().changeLanguage(language, false);
      window.localStorage.setItem(RELAUNCHES_KEY, JSON.stringify([Date.now() - 20_000, Date.now() - 5_000]));
      render(
        <ErrorHandler>
          <Broken />
        </ErrorHandler>,
      );
      expect(screen.getByRole("alert").textContent).toContain(title);
      await act(async () => vi.advanceTimersByTime(2 * RELAUNCH_DELAY_MS));
      expect(restarts()).toBe(0);
    },
  );

  it("shows the English text when the failure comes before any language is loaded", () => {
    useAppStore.setState({ isLanguageLoaded: false, t: (key: string) => key });
    window.localStorage.setItem(RELAUNCHES_KEY, JSON.stringify([Date.now() - 1_000, Date.now() - 500]));
    render(
      <ErrorHandler>
        <Broken />
      </ErrorHandler>,
    );
    expect(screen.getByRole("alert").textContent).toContain("The page could not be shown");
  });

  it("a minute without failures clears the count of relaunches", async () => {
    window.localStorage.setItem(RELAUNCHES_KEY, JSON.stringify([Date.now() - 2_000]));
    render(
      <ErrorHandler>
        <p>page</p>
      </ErrorHandler>,
    );
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(window.localStorage.getItem(RELAUNCHES_KEY)).toBeNull();
  });
});

describe("uncaught failures", () => {
  let shell: FakeShell;
  let uninstall: () => void;
  let unregister: () => void;
  const captureEvent = vi.fn((_event: Record<string, unknown>) => "id");

  beforeEach(() => {
    shell = new FakeShell();
    uninstall = shell.install();
    captureEvent.mockClear();
    window.__REPORTING__ = { captureEvent, captureException: vi.fn() };
    window.__SHELL_CONFIG__ = { updateHost: "", uuidHost: "", errorReports: true };
    useAppStore.setState(initial, true);
    unregister = registerGlobalErrorListeners();
  });
  afterEach(() => {
    unregister();
    uninstall();
    delete window.__REPORTING__;
    delete window.__SHELL_CONFIG__;
  });

  const logLines = () =>
    [...shell.files.entries()]
      .filter(([path]) => path.includes("/logs/"))
      .map(([, bytes]) => new TextDecoder().decode(bytes))
      .join("");

  it("are recorded, and reported only by the bridge's client that saw them first", async () => {
    window.dispatchEvent(new ErrorEvent("error", { error: new Error("uncaught one"), message: "uncaught one" }));
    window.dispatchEvent(Object.assign(new Event("unhandledrejection"), { reason: undefined }));
    await vi.waitFor(() => expect(logLines()).toContain("[GlobalErrorHandler] Unhandled promise rejection"));
    expect(logLines()).toContain("[GlobalErrorHandler] Unhandled error");
    expect(logLines()).toContain("Unknown promise rejection");
    expect(useAppStore.getState().outputLogs).toHaveLength(2);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(captureEvent).not.toHaveBeenCalled();
  });

  it("a caught failure recorded twice is reported once", async () => {
    const failure = new Error("handled");
    useAppStore.getState().addError("[A] → first", failure);
    useAppStore.getState().addError("[B] → second", failure);
    await vi.waitFor(() => expect(captureEvent).toHaveBeenCalledTimes(1));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(captureEvent).toHaveBeenCalledTimes(1);
  });
});
