import { describe, expect, it, vi } from "vitest";
import { createAnalytics, DEVICE_ID_KEY, type AnalyticsDeps } from "./analytics";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const SENT_TEXT = (name: string) => `[Analytics] Failed to send '${name}' analytics`;

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
  };
}

function setup(overrides: Partial<AnalyticsDeps> = {}, stored: Record<string, string> = {}) {
  const storage = memoryStorage(stored);
  const fetch = vi.fn(async (_url: string, _init: RequestInit) => new Response(null, { status: 204 }));
  const logger = { debug: vi.fn(async () => {}), error: vi.fn(async () => {}) };
  const report = vi.fn();
  const nativeDeviceId = vi.fn(async () => "hw-0123abcd");
  const deps: Partial<AnalyticsDeps> = {
    host: () => "http://updates.test",
    fetch,
    storage: () => storage,
    nativeDeviceId,
    os: {
      platform: async () => "linux",
      arch: async () => "x86_64",
      hostname: async () => {
        throw new Error("the host-name query is not granted");
      },
      version: async () => "6.1.0",
    },
    appVersion: async () => "1.0.8",
    randomUuid: () => crypto.randomUUID(),
    logger,
    report,
    timeLimitMs: 1000,
    ...overrides,
  };
  const analytics = createAnalytics(deps);
  const sent = () => fetch.mock.calls.map(([, init]) => JSON.parse(String(init.body)) as Record<string, unknown>);
  const errorRecords = () => logger.error.mock.calls as unknown[][];
  return { analytics, storage, fetch, logger, report, nativeDeviceId, sent, errorRecords };
}

describe("the event request", () => {
  it("posts the record as JSON to /analytics of the update host, members in order", async () => {
    const { analytics, fetch } = setup();
    await analytics.trackAnalytic("debugMode", true);
    expect(fetch).toHaveBeenCalledTimes(1);
    const [url, init] = fetch.mock.calls[0]!;
    expect(url).toBe("http://updates.test/analytics");
    expect(init.method).toBe("POST");
    expect(new Headers(init.headers).get("Content-Type")).toBe("application/json");
    expect(init.body).toBe(
      '{"name":"debugMode","value":true,"nativeId":"hw-0123abcd","appVersion":"linux-x86_64@1.0.8"}',
    );
  });

  it("sends a pack type text as the value unchanged", async () => {
    const { analytics, sent } = setup();
    await analytics.trackAnalytic("exportedPackagedType", "dynamic_world_texture");
    expect(sent()[0]).toMatchObject({ name: "exportedPackagedType", value: "dynamic_world_texture" });
  });

  it("with no host configured sends nothing, logs nothing and asks for no identifier", async () => {
    const { analytics, fetch, logger, nativeDeviceId, report, storage } = setup({ host: () => "" });
    await analytics.trackAnalytic("debugMode", true);
    expect(fetch).not.toHaveBeenCalled();
    expect(nativeDeviceId).not.toHaveBeenCalled();
    expect(logger.debug).not.toHaveBeenCalled();
    expect(logger.error).not.toHaveBeenCalled();
    expect(report).not.toHaveBeenCalled();
    expect(storage.items.size).toBe(0);
  });
});

describe("the device identifier", () => {
  const hostname = (answer: string) => ({
    platform: async () => "linux",
    arch: async () => "x86_64",
    hostname: async () => answer,
    version: async () => "6.1.0",
  });
  const nativeFails = async (): Promise<string> => {
    throw new Error("no identifier");
  };

  it.each<[string, Partial<AnalyticsDeps>, Record<string, string>, string | RegExp]>([
    ["a stored text is sent unchanged", {}, { [DEVICE_ID_KEY]: "stored-id" }, "stored-id"],
    ["an empty stored text is asked for again", {}, { [DEVICE_ID_KEY]: "" }, "hw-0123abcd"],
    ["the native answer is sent without a prefix", {}, {}, "hw-0123abcd"],
    [
      "an empty native answer falls to the system's facts",
      { nativeDeviceId: async () => "", os: hostname("box") },
      {},
      `device-${btoa("linux-x86_64-box-6.1.0")}`,
    ],
    [
      "a failed native command falls to the system's facts",
      { nativeDeviceId: nativeFails, os: hostname("box") },
      {},
      "device-bGludXgteDg2XzY0LWJveC02LjEuMA==",
    ],
    ["a refused host-name query gives the random form", { nativeDeviceId: nativeFails }, {}, /^fallback-/],
    [
      "a host name beyond Latin-1 gives the random form",
      { nativeDeviceId: async () => "", os: hostname("机器") },
      {},
      /^fallback-/,
    ],
  ])("%s", async (_name, overrides, stored, expected) => {
    const { analytics, sent, storage } = setup(overrides, stored);
    await analytics.trackAnalytic("animatedLayout", false);
    const nativeId = sent()[0]!.nativeId as string;
    if (typeof expected === "string") expect(nativeId).toBe(expected);
    else expect(nativeId).toMatch(expected);
    expect(storage.items.get(DEVICE_ID_KEY)).toBe(nativeId);
  });

  it("the random form is a version-4 UUID and is written as an error record", async () => {
    const { analytics, sent, errorRecords } = setup({ nativeDeviceId: nativeFails });
    await analytics.trackAnalytic("autoImportFile", true);
    const nativeId = sent()[0]!.nativeId as string;
    expect(nativeId.slice("fallback-".length)).toMatch(UUID_V4);
    expect(errorRecords().map(([message]) => message)).toEqual([
      "[Analytics] All device ID methods failed, using random UUID",
    ]);
  });

  it("asks the native side once and reads the cache ever after", async () => {
    const { analytics, nativeDeviceId, sent } = setup();
    await analytics.trackAnalytic("a", 1);
    await analytics.trackAnalytic("b", 2);
    expect(nativeDeviceId).toHaveBeenCalledTimes(1);
    expect(sent().map((event) => event.nativeId)).toEqual(["hw-0123abcd", "hw-0123abcd"]);
  });

  it("unusable local storage still gives the event an identifier", async () => {
    const broken = {
      getItem: () => {
        throw new Error("storage disabled");
      },
      setItem: () => {
        throw new Error("storage disabled");
      },
    };
    const { analytics, sent } = setup({ storage: () => broken });
    await analytics.trackAnalytic("debugMode", false);
    expect(sent()[0]!.nativeId).toMatch(/^fallback-/);
  });
});

describe("failures stay with the analytics", () => {
  it("an unreachable service gives two error records and one report with name and value", async () => {
    const refused = new TypeError("Load failed");
    const { analytics, errorRecords, report } = setup({ fetch: vi.fn(async () => Promise.reject(refused)) });
    await expect(analytics.trackAnalytic("deleteProjectEveryTime", 7)).resolves.toBeUndefined();
    expect(errorRecords()).toEqual([
      [SENT_TEXT("deleteProjectEveryTime")],
      [SENT_TEXT("deleteProjectEveryTime"), refused],
    ]);
    expect(report).toHaveBeenCalledWith(refused, { name: "deleteProjectEveryTime", value: 7 });
  });

  it("an error answer is recorded with the server's body, then with the error", async () => {
    const { analytics, errorRecords, report } = setup({
      fetch: vi.fn(async () => new Response("service down", { status: 503 })),
    });
    await analytics.trackAnalytic("debugMode", true);
    expect(errorRecords()[0]).toEqual([SENT_TEXT("debugMode"), "service down"]);
    expect(errorRecords()[1]![0]).toBe(SENT_TEXT("debugMode"));
    expect(String(errorRecords()[1]![1])).toContain("503");
    expect(report).toHaveBeenCalledTimes(1);
  });

  it("a failed version lookup sends nothing and ends as a failed request does", async () => {
    const lookup = new Error("app service gone");
    const { analytics, fetch, errorRecords, report } = setup({ appVersion: async () => Promise.reject(lookup) });
    await analytics.trackAnalytic("debugMode", true);
    expect(fetch).not.toHaveBeenCalled();
    expect(errorRecords()).toEqual([[SENT_TEXT("debugMode"), lookup]]);
    expect(report).toHaveBeenCalledWith(lookup, { name: "debugMode", value: true });
  });

  it("a service that never answers is given up after the time limit", async () => {
    const hanging = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) =>
          init.signal?.addEventListener("abort", () => reject(init.signal?.reason)),
        ),
    );
    const { analytics, errorRecords } = setup({ fetch: hanging, timeLimitMs: 30 });
    const started = Date.now();
    await analytics.trackAnalytic("debugMode", true);
    expect(Date.now() - started).toBeLessThan(5000);
    expect(errorRecords()).toHaveLength(2);
  });

  it("a native identifier that never comes is given up after the same time limit", async () => {
    const { analytics, fetch, errorRecords, report } = setup({
      nativeDeviceId: () => new Promise<string>(() => undefined),
      timeLimitMs: 30,
    });
    await analytics.trackAnalytic("debugMode", true);
    expect(fetch).not.toHaveBeenCalled();
    expect(errorRecords()).toHaveLength(1);
    expect(errorRecords()[0]![0]).toBe(SENT_TEXT("debugMode"));
    expect(report).toHaveBeenCalledTimes(1);
  });

  it("a log or report that throws does not reach the caller", async () => {
    const throwing = () => {
      throw new Error("broken");
    };
    const { analytics } = setup({
      fetch: vi.fn(async () => Promise.reject(new Error("offline"))),
      logger: { debug: throwing as never, error: throwing as never },
      report: throwing,
    });
    await expect(analytics.trackAnalytic("debugMode", true)).resolves.toBeUndefined();
  });

  it("a slow log does not hold the event", async () => {
    const never = () => new Promise<void>(() => undefined);
    const { analytics } = setup({
      fetch: vi.fn(async () => Promise.reject(new Error("offline"))),
      logger: { debug: never, error: never },
    });
    await expect(analytics.trackAnalytic("debugMode", true)).resolves.toBeUndefined();
  });
});
