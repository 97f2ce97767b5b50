// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeShell } from "@/lib/shell/fake";
import { createAnalytics } from "@/lib/analytics/analytics";
import { LogManager } from "@/lib/log/logManager";
import {
  connectReportScope,
  normalize,
  reportException,
  reportLogError,
  type ReportProject,
  type ReportSettings,
} from "./pageClient";

const SETTINGS: ReportSettings = {
  language: "fr",
  debug: true,
  deleteProjectEveryTime: 7,
  autoImportPackIcon: false,
  autoImportFile: true,
  animatedLayout: false,
  defaultPartnerArtEnabled: true,
};

const PROJECT: ReportProject = {
  uuid: "p-1",
  dateCreated: 1,
  dateUpdated: 2,
  packType: "world_skin",
  creationType: "NORMAL",
  skinPack: {},
  worldPack: {},
  dynamicWorldPack: null,
  texturePack: null,
  addonPack: null,
  initialAnalyzeResult: null,
  packAnalysis: { root: "/home/someone/p" },
  arts: { keyArt: { file: new File(["x"], "key.png") } },
  paths: { out: "/home/someone/p/out" },
};

// The members of a sent report that the tests below look into.
type SentEvent = {
  release?: string;
  environment?: string;
  tags: Record<string, unknown>;
  extra: Record<string, unknown>;
  contexts: Record<string, unknown> & { current_project: { paths: unknown } };
  exception: { values: [{ value: string; stacktrace: { frames: unknown[] } }] };
};

describe("the interface's error reports", () => {
  let shell: FakeShell;
  let uninstall: () => void;
  const captureEvent = vi.fn((_event: Record<string, unknown>) => "id");
  const sentEvents = () => captureEvent.mock.calls.map(([event]) => event as SentEvent);

  beforeEach(() => {
    shell = new FakeShell();
    uninstall = shell.install();
    captureEvent.mockClear();
    window.__REPORTING__ = { captureEvent, captureException: vi.fn() };
    window.__SHELL_CONFIG__ = { updateHost: "", uuidHost: "", errorReports: true };
    connectReportScope(() => ({}));
  });
  afterEach(() => {
    uninstall();
    delete window.__REPORTING__;
    delete window.__SHELL_CONFIG__;
  });

  it("of a failed analytics event carry its name and value, though its error record is reported too", async () => {
    const refused = new TypeError("Failed to fetch");
    const analytics = createAnalytics({
      host: () => "http://updates.test",
      fetch: async () => Promise.reject(refused),
      storage: () => ({ getItem: () => "hw-1", setItem: () => undefined }) as unknown as Storage,
      appVersion: async () => "1.0.8",
      os: {
        platform: async () => "linux",
        arch: async () => "x86_64",
        hostname: async () => "",
        version: async () => "6.1.0",
      },
      logger: new LogManager({ reportError: reportLogError }),
      timeLimitMs: 1000,
    });
    await analytics.trackAnalytic("debugMode", true);
    await vi.waitFor(() => expect(sentEvents().length).toBeGreaterThan(1));
    const ofTheFailure = sentEvents().filter((event) => JSON.stringify(event).includes("Failed to fetch"));
    expect(ofTheFailure).toHaveLength(1);
    expect(ofTheFailure[0]!.extra).toMatchObject({ name: "debugMode", value: true });
  });

  it("carry the release, the application's and the system's facts, and no server name", async () => {
    const failure = new Error("disk full");
    await reportException(failure, {
      extra: { logMessage: "[save] → failed" },
      tags: { errorSource: "save", server_name: "box" },
    });
    expect(sentEvents()).toHaveLength(1);
    const event = sentEvents()[0]!;
    expect(event.release).toBe("Vellumark@1.0.8");
    expect(event.environment).toBe("production");
    expect(event.tags).toEqual({ errorSource: "save", app_version: "1.0.8", os_platform: "linux" });
    expect(event.contexts).toEqual({
      app: { app_name: "Vellumark", app_version: "1.0.8", shell_version: "2.0.0" },
      os: { name: "linux", platform: "linux", version: "6.1.0", arch: "x86_64" },
    });
    expect(event.extra).toEqual({ logMessage: "[save] → failed" });
    expect(event.exception.values[0]).toMatchObject({
      type: "Error",
      value: "disk full",
      mechanism: { handled: true },
    });
    expect(event.exception.values[0].stacktrace.frames.length).toBeGreaterThan(0);
    expect(event).not.toHaveProperty("server_name");
  });

  it("add the loaded settings and the open project", async () => {
    connectReportScope(() => ({ settings: SETTINGS, project: PROJECT }));
    await reportException(new Error("x"));
    const event = sentEvents()[0]!;
    expect(event.tags).toMatchObject({ language: "fr", project_pack_type: "world_skin" });
    expect(event.contexts.app_settings).toEqual({
      language: "fr",
      debug_mode: true,
      delete_project_days: 7,
      auto_import_icon: false,
      auto_import_file: true,
      animated_layout: false,
      default_art_enabled: true,
    });
    expect(event.contexts.current_project).toMatchObject({
      uuid: "p-1",
      pack_type: "world_skin",
      has_skin_pack: true,
      has_world_pack: true,
      has_dynamic_world_pack: false,
      has_texture_pack: false,
      has_addon_pack: false,
      // Another user's login is taken out of the paths like the home folder.
      paths: { out: "/home/[user]/p/out" },
      arts: { keyArt: { file: "[File key.png]" } },
    });
  });

  it("leave without the home folder, login names or e-mail addresses in the failure, the log line and the project", async () => {
    const home = shell.home;
    const project = {
      ...PROJECT,
      paths: {
        fileOrFolderPath: "/run/media/bob/Disk/Kit.mcaddon",
        outPath: `${home}/.local/share/Vellumark/Projects/p-1/out`,
      },
    };
    connectReportScope(() => ({ settings: SETTINGS, project }));
    await reportException(new Error(`cannot read /media/bob/USB/p.zip for bob@example.org`), {
      extra: { logMessage: `[save] → ${home}/.local/share/Vellumark/settings.json` },
      tags: { errorSource: "save" },
    });
    const event = sentEvents()[0]!;
    expect(event.exception.values[0].value).toBe("cannot read /media/[user]/USB/p.zip for [email]");
    expect(event.extra.logMessage).toBe("[save] → ~/.local/share/Vellumark/settings.json");
    expect(event.contexts.current_project.paths).toEqual({
      fileOrFolderPath: "/run/media/[user]/Disk/Kit.mcaddon",
      outPath: "~/.local/share/Vellumark/Projects/p-1/out",
    });
    expect(event.release).toBe("Vellumark@1.0.8");
  });

  it("before the settings are loaded and with no project carry neither", async () => {
    connectReportScope(() => ({ settings: undefined, project: null }));
    await reportException(new Error("x"));
    expect(Object.keys(sentEvents()[0]!.contexts)).toEqual(["app", "os"]);
    expect(sentEvents()[0]!.tags).not.toHaveProperty("language");
  });

  it("still go out without the additions when the enrichment fails", async () => {
    shell.on("plugin:app|shell_version", () => {
      throw "plugin:app|shell_version not allowed";
    });
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await reportException(new Error("still sent"));
    expect(consoleError).toHaveBeenCalledWith("Error enriching Sentry event:", expect.anything());
    expect(sentEvents()).toHaveLength(1);
    expect(sentEvents()[0]).not.toHaveProperty("contexts");
    expect(sentEvents()[0]).not.toHaveProperty("release");
  });

  it("are prepared but never handed on while the native client has no endpoint", async () => {
    window.__SHELL_CONFIG__ = { updateHost: "", uuidHost: "", errorReports: false };
    await reportException(new Error("kept"));
    expect(captureEvent).not.toHaveBeenCalled();
    expect(shell.calls.map(({ name }) => name)).toContain("plugin:app|version");
  });

  it("report one error object once, however often it is handed in", async () => {
    const failure = new Error("render failed");
    await Promise.all([reportException(failure), reportException(failure)]);
    await reportException(new Error("render failed"));
    expect(sentEvents()).toHaveLength(2);
  });

  it("leave an uncaught failure's log record to the bridge's client, which reported it already", async () => {
    const tags = (errorSource: string) => ({ errorType: "Error", errorSource });
    reportLogError({ error: new Error("uncaught"), extra: {}, tags: tags("GlobalErrorHandler") });
    reportLogError({ error: new Error("caught"), extra: {}, tags: tags("save") });
    await vi.waitFor(() => expect(sentEvents()).toHaveLength(1));
    expect(sentEvents()[0]!.exception.values[0].value).toBe("caught");
  });
});

describe("normalising report data", () => {
  it.each<[string, unknown, unknown]>([
    ["long texts are cut at 1,000 characters", "a".repeat(1500), `${"a".repeat(1000)}...`],
    [
      "files and bytes become their names",
      { f: new File([], "art.psd"), b: new Uint8Array(3) },
      { f: "[File art.psd]", b: "[Uint8Array]" },
    ],
    [
      "values JSON cannot hold are named",
      { u: undefined, n: Number.NaN, f: function load() {} },
      { u: "[undefined]", n: "NaN", f: "[Function: load]" },
    ],
    ["errors keep their name and message", new TypeError("bad"), { name: "TypeError", message: "bad" }],
  ])("%s", (_name, value, expected) => {
    expect(normalize(value)).toEqual(expected);
  });

  it("stops at ten levels and at cycles", () => {
    let deep: Record<string, unknown> = { leaf: 1 };
    for (let level = 0; level < 12; level += 1) deep = { next: deep };
    let cursor = normalize(deep) as Record<string, unknown>;
    for (let level = 0; level < 9; level += 1) cursor = cursor.next as Record<string, unknown>;
    expect(cursor.next).toBe("[Object]");
    const cyclic: Record<string, unknown> = { name: "c" };
    cyclic.self = cyclic;
    expect(normalize(cyclic)).toEqual({ name: "c", self: "[Circular ~]" });
    const shared = { x: 1 };
    expect(normalize({ a: shared, b: shared })).toEqual({ a: { x: 1 }, b: { x: 1 } });
  });
});
