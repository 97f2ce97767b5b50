// Outside endpoints. Inside the desktop application the hosts come from the native
// configuration at run time (its build settings, overridden by the environment), which the
// application service publishes on every page; nothing about them is fixed in the export. An
// empty host means the feature is not configured and nothing leaves the machine.
import type { ChangelogEntry } from "./settings/settingsFile";
import { changelogEntriesOf } from "./settings/changelog";

/** What the native side publishes as `window.__SHELL_CONFIG__`: base addresses such as "https://host". */
export interface ShellConfig {
  updateHost: string;
  uuidHost: string;
  /** Whether the native error-report client has an endpoint, so that reports leave at all. */
  errorReports: boolean;
  /** When the application's process started, in milliseconds since the epoch (lib/shell/processStart). */
  startedAt: number;
}

declare global {
  interface Window {
    __SHELL_CONFIG__?: Partial<ShellConfig>;
  }
}

// Only a plain browser, which has no native side, uses a value of the web build: the version list.
const BROWSER_VERSIONS_URL = process.env.NEXT_PUBLIC_VERSIONS_URL ?? "";
const TIME_LIMIT_MS = 15_000;

function configured(key: "updateHost" | "uuidHost"): string {
  if (typeof window === "undefined") return "";
  const value = window.__SHELL_CONFIG__?.[key];
  return typeof value === "string" ? value.replace(/\/+$/, "") : "";
}

/** The update service's base address (changelog, update checks, usage events); "" when not configured. */
export function updateHost(): string {
  return configured("updateHost");
}

/** The UUID service's base address; "" when not configured. */
export function uuidServiceHost(): string {
  return configured("uuidHost");
}

async function getJson(url: string, headers?: Record<string, string>): Promise<{ status: number; body: unknown }> {
  const response = await fetch(url, { headers, signal: AbortSignal.timeout(TIME_LIMIT_MS) });
  const text = await response.text();
  return { status: response.status, body: text === "" ? undefined : (JSON.parse(text) as unknown) };
}

export async function fetchChangelog(): Promise<ChangelogEntry[] | undefined> {
  const host = updateHost();
  if (host === "") return undefined;
  const { status, body } = await getJson(`${host}/update/changelog`, { "Content-Type": "application/json" });
  if (status === 500) throw new Error("Server Error");
  if (status === 404) throw new Error("Not Found");
  if (status >= 400) throw new Error(`Request failed with status code ${status}`);
  return status === 200 && Array.isArray(body) ? changelogEntriesOf(body) : undefined;
}

export async function fetchPublicVersions(): Promise<{ stable?: string; versions?: string[] } | undefined> {
  if (BROWSER_VERSIONS_URL === "") return undefined;
  const { status, body } = await getJson(BROWSER_VERSIONS_URL);
  if (status < 200 || status >= 300 || body === null || typeof body !== "object") return undefined;
  const windows = (body as { windows?: { stable?: string; versions?: string[] } }).windows;
  return windows ?? undefined;
}
