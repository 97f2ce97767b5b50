// What the Settings dialog shows of the update service's release notes.
import type { ChangelogEntry } from "./settingsFile";

const FIRST_SHOWN = Date.parse("2023-05-20T00:00:30Z");

export function visibleChangelogs(entries: readonly ChangelogEntry[]): ChangelogEntry[] {
  return entries.filter((entry) => !(Date.parse(entry.published_at) < FIRST_SHOWN));
}

/** Commit and pull-request references and the contributors section carry nothing for the user. */
export function cleanChangelogBody(body: string): string {
  return body
    .replace(/\(\[\w+\]\([^)\s]*\)\)/g, "")
    .replace(/\[#\d+\]\([^)\s]*\)/g, "")
    .replace(/## Contributors[\s\S]*?(\n\s*\n|$)/, "");
}

export function isCurrentRelease(tagName: string, appVersion: string): boolean {
  return tagName.replace(/-[^-.]+\.(\d+)/, "-$1") === `v${appVersion}`;
}
