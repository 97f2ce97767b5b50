// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeShell } from "@/lib/shell/fake";
import { DEVICE_ID_KEY, trackAnalytic } from "./analytics";

describe("events from the page inside the shell", () => {
  let shell: FakeShell;
  let uninstall: () => void;
  const fetch = vi.fn(async (_url: string, _init: RequestInit) => new Response(null, { status: 200 }));
  beforeEach(() => {
    shell = new FakeShell();
    uninstall = shell.install();
    window.localStorage.clear();
    fetch.mockClear();
    vi.stubGlobal("fetch", fetch);
  });
  afterEach(() => {
    uninstall();
    delete window.__SHELL_CONFIG__;
    vi.unstubAllGlobals();
  });

  it("go to the configured update host with the native identifier and the platform and version", async () => {
    window.__SHELL_CONFIG__ = { updateHost: "http://127.0.0.1:8123/", uuidHost: "" };
    await trackAnalytic("autoImportPackIcon", true);
    expect(fetch.mock.calls.map(([url]) => url)).toEqual(["http://127.0.0.1:8123/analytics"]);
    expect(JSON.parse(String(fetch.mock.calls[0]![1].body))).toEqual({
      name: "autoImportPackIcon",
      value: true,
      nativeId: "fake-device-id",
      appVersion: "linux-x86_64@1.0.8",
    });
    expect(window.localStorage.getItem(DEVICE_ID_KEY)).toBe("fake-device-id");
  });

  it("take the random form when the native command fails, as the host-name query is not granted", async () => {
    window.__SHELL_CONFIG__ = { updateHost: "http://127.0.0.1:8123", uuidHost: "" };
    shell.on("get_device_unique_id", () => {
      throw "no identifier";
    });
    await trackAnalytic("debugMode", false);
    expect(shell.calls.map(({ name }) => name)).toContain("plugin:os|hostname");
    expect(window.localStorage.getItem(DEVICE_ID_KEY)).toMatch(/^fallback-[0-9a-f-]{36}$/);
  });

  it("are not sent while no update host is configured", async () => {
    await trackAnalytic("debugMode", true);
    window.__SHELL_CONFIG__ = { updateHost: "", uuidHost: "" };
    await trackAnalytic("debugMode", true);
    expect(fetch).not.toHaveBeenCalled();
    expect(shell.calls).toEqual([]);
  });
});
