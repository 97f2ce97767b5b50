// What the Settings dialog shows of the update service's release notes.
import type { ChangelogEntry } from "./settingsFile";

const FIRST_SHOWN = Date.parse("2023-05-20T00:00:30Z");

const textOf = (value: unknown) => (typeof value === "string" ? value : "");

/**
 * The entries of the update service's answer as the dialog can show them: the service is
 * outside, so a member that is missing, null or not a text is taken as the empty text, and an
 * element that is not a record, or holds no text at all, is left out.
 */
export function changelogEntriesOf(answer: unknown): ChangelogEntry[] {
  if (!Array.isArray(answer)) return [];
  return answer.flatMap((element: unknown) => {
    if (element === null || typeof element !== "object" || Array.isArray(element)) return [];
    const record = element as Record<string, unknown>;
    const entry: ChangelogEntry = {
      name: textOf(record.name),
      tag_name: textOf(record.tag_name),
      published_at: textOf(record.published_at),
      body: textOf(record.body),
    };
    return entry.name || entry.tag_name || entry.body ? [entry] : [];
  });
}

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
