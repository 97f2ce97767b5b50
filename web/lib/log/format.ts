// Turns a log message and its values into bounded text, so a large project record cannot flood
// the log file.

const MAX_DEPTH = 30;
const MAX_TEXT = 300;
const MAX_ITEMS = 50;
const MAX_TRANSLATIONS = 10;

const quote = (text: string) => `"${text}"`;
const pad = (level: number) => "  ".repeat(level);

function formatPlain(value: unknown): string {
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // fall through to the plain text
  }
  return String(value);
}

function formatError(error: Error, level: number): string {
  const escape = (text: string) => text.replace(/"/g, '\\"');
  const lines = [
    `${pad(level + 1)}"name": "${escape(error.name)}"`,
    `${pad(level + 1)}"message": "${escape(error.message)}"`,
  ];
  if (error.stack) lines.push(`${pad(level + 1)}"stack": "${escape(error.stack).replace(/\r?\n/g, "\\n")}"`);
  return `{\n${lines.join(",\n")}\n${pad(level)}}`;
}

function formatValue(value: unknown, level: number, seen: object[], memberName?: string): string {
  if (value === undefined) return "undefined";
  if (typeof value === "string") {
    return value.length > MAX_TEXT ? `"${value.slice(0, MAX_TEXT)}..."[Truncated String]` : formatPlain(value);
  }
  if (typeof value === "bigint") return `${value.toString()}n`;
  if (value === null || typeof value !== "object") return formatPlain(value);
  if (value instanceof Error) return formatError(value, level);
  if (seen.includes(value)) return quote("[Circular Reference]");
  if (level >= MAX_DEPTH)
    return quote(Array.isArray(value) ? "[Array Depth Limit Reached]" : "[Object Depth Limit Reached]");

  const inner = [...seen, value];
  if (Array.isArray(value)) {
    if (value.length === 0) return "[]";
    const limit = memberName === "translations" ? MAX_TRANSLATIONS : MAX_ITEMS;
    const lines = value.slice(0, limit).map((item) => pad(level + 1) + formatValue(item, level + 1, inner));
    if (value.length > limit) lines.push(pad(level + 1) + quote(`...(${value.length - limit} more items)`));
    return `[\n${lines.join(",\n")}\n${pad(level)}]`;
  }
  const entries = Object.entries(value);
  if (entries.length === 0) return "{}";
  const lines = entries.map(
    ([name, member]) => `${pad(level + 1)}"${name}": ${formatValue(member, level + 1, inner, name)}`,
  );
  return `{\n${lines.join(",\n")}\n${pad(level)}}`;
}

export function formatMessage(message: string, values: readonly unknown[] = []): string {
  if (values.length === 0) return message;
  const parts = values.map((value) => {
    try {
      return formatValue(value, 0, []);
    } catch (failure) {
      console.error("Error formatting object for log:", failure, value);
      return "[Error Formatting Object]";
    }
  });
  return `${message} ${parts.join(" ")}`;
}

export function getTime(
  start: number,
  end: number,
): { hours: number; minutes: number; seconds: number; milliseconds: number } {
  const total = Math.max(0, Math.floor(end - start));
  return {
    hours: Math.floor(total / 3_600_000),
    minutes: Math.floor(total / 60_000) % 60,
    seconds: Math.floor(total / 1000) % 60,
    milliseconds: total % 1000,
  };
}

/** "YYYY-MM-DD" of a time, in UTC: the name of that day's log file without ".log". */
export function utcDay(time: number): string {
  return new Date(time).toISOString().slice(0, 10);
}

/** The caller's place from a stack text: "function@file:line:column", or undefined. */
export function locationFromStack(stack: string | undefined): string | undefined {
  if (!stack) return undefined;
  const lines = stack.split("\n");
  if (!lines[0]?.startsWith("Error")) {
    const frame = lines[2]?.trim();
    return frame ? frame : undefined;
  }
  const line = lines[3]?.trim();
  if (!line) return undefined;
  const named = /^at (.+) \((.+):(\d+):(\d+)\)$/.exec(line);
  if (named) return `${named[1]}@${named[2]}:${named[3]}:${named[4]}`;
  const bare = /^at (.+):(\d+):(\d+)$/.exec(line);
  if (bare) return `<anonymous>@${bare[1]}:${bare[2]}:${bare[3]}`;
  return undefined;
}
