// Outside endpoints are build settings; an empty one means the feature is not configured and
// nothing leaves the machine.
import type { ChangelogEntry } from "./settings/settingsFile";

const UPDATE_HOST = process.env.NEXT_PUBLIC_UPDATE_HOST ?? "";
const VERSIONS_URL = process.env.NEXT_PUBLIC_VERSIONS_URL ?? "";
const TIME_LIMIT_MS = 15_000;

async function getJson(url: string, headers?: Record<string, string>): Promise<{ status: number; body: unknown }> {
  const response = await fetch(url, { headers, signal: AbortSignal.timeout(TIME_LIMIT_MS) });
  const text = await response.text();
  return { status: response.status, body: text === "" ? undefined : (JSON.parse(text) as unknown) };
}

export async function fetchChangelog(): Promise<ChangelogEntry[] | undefined> {
  if (UPDATE_HOST === "") return undefined;
  const { status, body } = await getJson(`${UPDATE_HOST.replace(/\/$/, "")}/update/changelog`, { "Content-Type": "application/json" });
  if (status === 500) throw new Error("Server Error");
  if (status === 404) throw new Error("Not Found");
  if (status >= 400) throw new Error(`Request failed with status code ${status}`);
  return status === 200 && Array.isArray(body) ? (body as ChangelogEntry[]) : undefined;
}

export async function fetchPublicVersions(): Promise<{ stable?: string; versions?: string[] } | undefined> {
  if (VERSIONS_URL === "") return undefined;
  const { status, body } = await getJson(VERSIONS_URL);
  if (status < 200 || status >= 300 || body === null || typeof body !== "object") return undefined;
  const windows = (body as { windows?: { stable?: string; versions?: string[] } }).windows;
  return windows ?? undefined;
}
