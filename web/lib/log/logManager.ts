// The one writer of the web interface's records: a daily file under the local data folder, the
// native log service, and error reports. Identical records within 2 s are written once.
import { formatMessage, locationFromStack, utcDay } from "./format";
import { reportLogError } from "@/lib/reporting/pageClient";
import { joinPath } from "@/lib/paths";
import { appLocalDataDir, commands, fs, invoke, isDesktopShell, listen, LOG, type NativeLogLevel } from "@/lib/shell";

export type LogLevel = "debug" | "info" | "warn" | "error";

const NATIVE_LEVEL: Record<LogLevel, NativeLogLevel> = { debug: 2, info: 3, warn: 4, error: 5 };
// The native log keeps info and above and drops the rest; a debug record (one a key typed into a
// name) would cost a channel call for nothing. It is in the web file all the same.
const KEPT_NATIVELY: ReadonlySet<LogLevel> = new Set(["info", "warn", "error"]);
const REPEAT_WINDOW_MS = 2000;
const PRUNE_ABOVE = 200;
const PRUNE_OLDER_MS = 4000;
// How long a debug line may wait for others before it is appended: a key typed into a name makes
// one, and an append a key would be a channel call a key. A record of another level is appended
// at once, with the lines waiting before it.
export const DEBUG_LINES_WAIT_MS = 1000;

export interface ErrorReport {
  error: Error;
  extra: { logMessage: string; logContext: Record<string, unknown> };
  tags: { errorType: string; errorSource: string };
}

export interface LogManagerOptions {
  now?: () => number;
  /** The page-side error-reporting client; the default one is inactive. */
  reportError?: (report: ErrorReport) => void | Promise<void>;
}

function safeJson(value: unknown): string {
  try {
    return JSON.stringify(value) ?? "undefined";
  } catch {
    return String(value);
  }
}

function flatCopy(value: object): Record<string, unknown> {
  const copy: Record<string, unknown> = {};
  for (const [name, member] of Object.entries(value)) {
    if (Array.isArray(member)) copy[`${name}_length`] = member.length;
    else if (
      member !== null &&
      typeof member === "object" &&
      !(member instanceof Date) &&
      !(member instanceof RegExp)
    ) {
      copy[`${name}_type`] = member.constructor?.name ?? "Object";
    } else copy[name] = member;
  }
  return copy;
}

export function errorContext(values: readonly unknown[]): Record<string, unknown> {
  const context: Record<string, unknown> = {};
  values
    .filter((value) => !(value instanceof Error))
    .forEach((value, index) => {
      const position = index + 1;
      if (value !== null && typeof value === "object") {
        if (position > 3) return;
        try {
          context[`object_${position}`] = flatCopy(value);
        } catch (failure) {
          context[`error_parsing_object_${position}`] = String(failure);
        }
      } else context[`value_${position}`] = value;
    });
  return context;
}

export function errorSource(message: string): string {
  const end = message.indexOf("]");
  return end === -1 ? "unknown" : message.slice(0, end).replace("[", "");
}

/** The folder the day files are written to; made when it is missing. */
export async function ensureLogFolder(): Promise<string> {
  const folder = joinPath(await appLocalDataDir(), "logs");
  if (!(await fs.exists(folder))) await fs.mkdir(folder, { recursive: true });
  return folder;
}

/** Shows the log folder in the system's file manager, making it first if need be. */
export async function openLogFolder(): Promise<void> {
  if (!isDesktopShell()) return;
  await commands.openSomething(`${await ensureLogFolder()}/`);
}

export class LogManager {
  private readonly repeatCache = new Map<string, number>();
  private readonly inProgress = new Map<string, boolean>();
  private consoleAttached = false;
  private fileQueue: Promise<unknown> = Promise.resolve();
  /** The lines waiting for the append in flight to end; they go to their day's file in one append. */
  private waiting: { day: string; lines: string; written: Promise<void>; release: () => void } | null = null;
  private logFolder: string | undefined;
  private readonly now: () => number;
  private readonly reportError: (report: ErrorReport) => void | Promise<void>;

  constructor(options: LogManagerOptions = {}) {
    this.now = options.now ?? Date.now;
    this.reportError = options.reportError ?? (() => undefined);
  }

  debug(message: string, ...values: unknown[]): Promise<void> {
    return this.record("debug", `debug-${message}-${safeJson(values)}`, message, values);
  }

  info(message: string, ...values: unknown[]): Promise<void> {
    return this.record("info", `info-${message}`, message, values);
  }

  warn(message: string, ...values: unknown[]): Promise<void> {
    return this.record("warn", `warn-${message}`, message, values);
  }

  async error(message: string, ...values: unknown[]): Promise<void> {
    const error = (values.find((value) => value instanceof Error) as Error | undefined) ?? new Error(message);
    try {
      await this.reportError({
        error,
        extra: { logMessage: message, logContext: errorContext(values) },
        tags: { errorType: error.name, errorSource: errorSource(message) },
      });
    } catch (failure) {
      console.error("[LogManager] Failed to send error to Sentry:", failure);
      await this.writeToFile("error", "[LogManager] Failed to send error to Sentry", [failure]);
    }
    return this.record("error", `error-${message}`, message, values);
  }

  /** Appends the lines still waiting at once; answers when every line made so far is written or failed. */
  async flush(): Promise<void> {
    this.waiting?.release();
    await this.fileQueue;
  }

  private async record(level: LogLevel, callKey: string, message: string, values: unknown[]): Promise<void> {
    if (this.inProgress.get(callKey)) return;
    this.inProgress.set(callKey, true);
    try {
      const desktop = isDesktopShell();
      if (desktop) this.attachConsole();
      const text = await this.writeToFile(level, message, values);
      if (text === undefined) return;
      if (desktop && KEPT_NATIVELY.has(level)) {
        const location = locationFromStack(new Error().stack);
        await invoke(LOG.log, { level: NATIVE_LEVEL[level], message: text, ...(location ? { location } : {}) }).catch(
          () => undefined,
        );
      } else if (level === "error") {
        console.error(text);
      }
    } finally {
      this.inProgress.delete(callKey);
    }
  }

  /** Answers the formatted text when the record was written, undefined when it was not. */
  private async writeToFile(level: LogLevel, message: string, values: unknown[]): Promise<string | undefined> {
    const now = this.now();
    const key = `${level}-${message}-${safeJson(values)}`;
    const last = this.repeatCache.get(key);
    if (last !== undefined && now - last < REPEAT_WINDOW_MS) return undefined;
    this.repeatCache.set(key, now);
    if (this.repeatCache.size > PRUNE_ABOVE) {
      for (const [cached, time] of this.repeatCache) if (now - time > PRUNE_OLDER_MS) this.repeatCache.delete(cached);
    }
    const text = formatMessage(message, values);
    if (!isDesktopShell()) return text;
    const line = `[${new Date(now).toISOString()}] [${level.toUpperCase()}] ${text}\n`;
    try {
      await this.appendLine(utcDay(now), line, level === "debug");
      return text;
    } catch (failure) {
      console.error("[LogManager] Failed to write to log file:", failure);
      return undefined;
    }
  }

  /**
   * Appends go one after the other, so two records in flight never interleave or overwrite; the
   * lines made while one is in flight wait for it and then go in one append, in their order. A
   * debug line (`mayWait`) waits up to DEBUG_LINES_WAIT_MS for the lines after it.
   */
  private appendLine(day: string, line: string, mayWait: boolean): Promise<void> {
    const waiting = this.waiting;
    if (waiting?.day === day) {
      waiting.lines += line;
      if (!mayWait) waiting.release();
      return waiting.written;
    }
    // A line of another day: the lines of the day before need not wait any longer.
    waiting?.release();
    let release: () => void = () => undefined;
    const released = new Promise<void>((resolve) => (release = resolve));
    const timer = mayWait ? setTimeout(release, DEBUG_LINES_WAIT_MS) : null;
    if (!mayWait) release();
    const batch = { day, lines: line, written: Promise.resolve(), release };
    batch.written = Promise.all([this.fileQueue, released]).then(() => {
      if (timer !== null) clearTimeout(timer);
      if (this.waiting === batch) this.waiting = null;
      return this.appendToDayFile(day, batch.lines);
    });
    this.waiting = batch;
    this.fileQueue = batch.written.catch(() => undefined);
    return batch.written;
  }

  private async appendToDayFile(day: string, lines: string): Promise<void> {
    const append = async () => {
      if (this.logFolder === undefined) this.logFolder = await ensureLogFolder();
      await fs.writeTextFile(`${this.logFolder}/${day}.log`, lines, { append: true, create: true });
    };
    const known = this.logFolder !== undefined;
    try {
      await append();
    } catch (failure) {
      this.logFolder = undefined;
      // The folder may have been removed since it was made: look for it once more.
      if (!known) throw failure;
      await append();
    }
  }

  private attachConsole(): void {
    if (this.consoleAttached) return;
    this.consoleAttached = true;
    void listen<{ level: number; message: string }>("log://log", ({ payload }) => {
      // The native log colours its lines with terminal escapes, which the console would print raw.
      // eslint-disable-next-line no-control-regex
      const text = String(payload.message).replace(/\u001b\[[0-9;]*m/g, "");
      const print = [console.log, console.debug, console.info, console.warn, console.error][payload.level - 1];
      if (!print) throw new Error(`unknown log level ${payload.level}`);
      print(text);
    }).catch(() => undefined);
  }
}

export const logManager = new LogManager({ reportError: reportLogError });
