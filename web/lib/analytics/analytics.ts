// Usage events for the update service: one POST per event with an anonymous device identifier
// kept in local storage. Sending never fails towards its caller and never holds it longer than
// the time limit; with no update host configured nothing is sent and nothing is logged.
import { updateHost } from "@/lib/endpoints";
import { logManager } from "@/lib/log/logManager";
import { reportException } from "@/lib/reporting/pageClient";
import { app, commands, os } from "@/lib/shell";

export const DEVICE_ID_KEY = "device_native_id";
export const ANALYTICS_TIME_LIMIT_MS = 10_000;

export type AnalyticValue = boolean | number | string;

/** The body of one event; the members go out in this order. */
export interface AnalyticRecord {
  name: string;
  value: AnalyticValue;
  nativeId: string;
  appVersion: string;
}

export interface AnalyticsDeps {
  /** The update service's base address; "" when none is configured. */
  host: () => string;
  fetch: (url: string, init: RequestInit) => Promise<Response>;
  storage: () => Pick<Storage, "getItem" | "setItem">;
  nativeDeviceId: () => Promise<string>;
  os: {
    platform: () => Promise<string>;
    arch: () => Promise<string>;
    hostname: () => Promise<string | null>;
    version: () => Promise<string>;
  };
  appVersion: () => Promise<string>;
  randomUuid: () => string;
  logger: {
    debug: (message: string, ...values: unknown[]) => Promise<void>;
    error: (message: string, ...values: unknown[]) => Promise<void>;
  };
  report: (error: unknown, extra: Record<string, unknown>) => void;
  timeLimitMs: number;
}

const DEFAULT_ANALYTICS_DEPS: AnalyticsDeps = {
  host: updateHost,
  fetch: (url, init) => fetch(url, init),
  storage: () => window.localStorage,
  nativeDeviceId: () => commands.getDeviceUniqueId(),
  // The permission set does not grant the host-name query, so the host name stays on the
  // machine and the identifier falls to its random form when the native one is missing.
  os: {
    platform: os.platform,
    arch: os.arch,
    hostname: async () => Promise.reject(new Error("the host-name query is not granted")),
    version: os.version,
  },
  appVersion: app.version,
  randomUuid: () => crypto.randomUUID(),
  logger: logManager,
  report: (error, extra) => void reportException(error, { extra }),
  timeLimitMs: ANALYTICS_TIME_LIMIT_MS,
};

// Base64 of the text's code units; a character beyond the first 256 code points throws, as the
// device form cannot carry it.
function base64(text: string): string {
  return btoa(text);
}

function rejectedOnAbort(signal: AbortSignal): Promise<never> {
  return new Promise((_resolve, reject) => {
    if (signal.aborted) reject(signal.reason);
    else signal.addEventListener("abort", () => reject(signal.reason), { once: true });
  });
}

export function createAnalytics(overrides: Partial<AnalyticsDeps> = {}) {
  const deps: AnalyticsDeps = { ...DEFAULT_ANALYTICS_DEPS, ...overrides };
  // Records are written without being waited for: a slow log never holds the event's sender.
  const record = (level: "debug" | "error", message: string, ...values: unknown[]) => {
    try {
      void deps.logger[level](message, ...values).catch(() => undefined);
    } catch {
      // A log that cannot be written loses the record, nothing else.
    }
  };

  async function deviceId(): Promise<string> {
    try {
      const stored = deps.storage().getItem(DEVICE_ID_KEY);
      if (stored) return stored;
      try {
        const native = await deps.nativeDeviceId();
        record("debug", "[Analytics] Native device ID received →", native);
        if (typeof native === "string" && native !== "") {
          deps.storage().setItem(DEVICE_ID_KEY, native);
          record("debug", "[Analytics] Stored Native ID in localStorage");
          return native;
        }
        record("debug", "[Analytics] The native device ID was empty; using the system's facts");
      } catch (failure) {
        record("debug", "[Analytics] The native device ID could not be had; using the system's facts", failure);
      }
      const [platform, arch, host, version] = await Promise.all([
        deps.os.platform(),
        deps.os.arch(),
        deps.os.hostname(),
        deps.os.version(),
      ]);
      if (typeof host !== "string" || host === "") throw new Error("the host name is not known");
      const device = `device-${base64(`${platform}-${arch}-${host}-${version}`)}`;
      deps.storage().setItem(DEVICE_ID_KEY, device);
      return device;
    } catch (failure) {
      record("error", "[Analytics] All device ID methods failed, using random UUID", failure);
      const fallback = `fallback-${deps.randomUuid()}`;
      try {
        deps.storage().setItem(DEVICE_ID_KEY, fallback);
      } catch {
        // Local storage itself is what failed; the identifier still serves this event.
      }
      return fallback;
    }
  }

  async function appVersionText(): Promise<string> {
    const [platform, arch, version] = await Promise.all([deps.os.platform(), deps.os.arch(), deps.appVersion()]);
    return `${platform}-${arch}@${version}`;
  }

  /** Sends one event; settles when the request has ended, and never rejects. */
  async function trackAnalytic(name: string, value: AnalyticValue): Promise<void> {
    let host: string;
    try {
      host = deps.host();
    } catch {
      return;
    }
    if (host === "") return;
    const text = `[Analytics] Failed to send '${name}' analytics`;
    // One time limit for the whole event: a native call that never answers holds it no longer
    // than a request that never answers.
    const limit = new AbortController();
    const timer = setTimeout(
      () => limit.abort(new DOMException("The analytics event timed out", "TimeoutError")),
      deps.timeLimitMs,
    );
    try {
      const [nativeId, appVersion] = await Promise.race([
        Promise.all([deviceId(), appVersionText()]),
        rejectedOnAbort(limit.signal),
      ]);
      const event: AnalyticRecord = { name, value, nativeId, appVersion };
      let response: Response;
      try {
        response = await deps.fetch(`${host}/analytics`, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify(event),
          signal: limit.signal,
        });
      } catch (failure) {
        record("error", text);
        throw failure;
      }
      if (!response.ok) {
        const body = await response.text().catch(() => "");
        record("error", text, body);
        throw new Error(`Request failed with status code ${response.status}`);
      }
    } catch (failure) {
      // Reported before the error record: each failure is reported once, and the record's own
      // report would carry neither the event's name nor its value.
      try {
        deps.report(failure, { name, value });
      } catch {
        // The event is lost; its sender goes on regardless.
      }
      record("error", text, failure);
    } finally {
      clearTimeout(timer);
    }
  }

  return { trackAnalytic, deviceId };
}

const defaultAnalytics = createAnalytics();

export const trackAnalytic = defaultAnalytics.trackAnalytic;
