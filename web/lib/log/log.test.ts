// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeShell } from "@/lib/shell/fake";
import { formatMessage, getTime, locationFromStack } from "./format";
import { DEBUG_LINES_WAIT_MS, errorContext, errorSource, LogManager, openLogFolder } from "./logManager";

const LOGS = "/home/user/.local/state/Vellumark/logs";

describe("log file records", () => {
  let shell: FakeShell;
  let uninstall: () => void;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-03-01T12:00:00.000Z"));
    shell = new FakeShell();
    uninstall = shell.install();
  });
  afterEach(() => {
    uninstall();
    vi.useRealTimers();
  });
  const lines = (day: string) => (shell.readText(`${LOGS}/${day}.log`) ?? "").split("\n").filter((line) => line !== "");

  it("writes an identical record once within 2,000 ms and again after", async () => {
    const log = new LogManager();
    await log.info("[test] → hello", { a: 1 });
    vi.advanceTimersByTime(1999);
    await log.info("[test] → hello", { a: 1 });
    vi.advanceTimersByTime(1);
    await log.info("[test] → hello", { a: 1 });
    expect(lines("2026-03-01")).toEqual([
      '[2026-03-01T12:00:00.000Z] [INFO] [test] → hello {\n  "a": 1\n}'.split("\n")[0],
      '  "a": 1',
      "}",
      "[2026-03-01T12:00:02.000Z] [INFO] [test] → hello {",
      '  "a": 1',
      "}",
    ]);
  });

  it("drops a second info call with the same message while the first is still writing", async () => {
    const log = new LogManager();
    await Promise.all([log.info("same", 1), log.info("same", 2), log.debug("same", 1), log.debug("same", 2)]);
    expect(lines("2026-03-01")).toEqual([
      "[2026-03-01T12:00:00.000Z] [INFO] same 1",
      "[2026-03-01T12:00:00.000Z] [DEBUG] same 1",
      "[2026-03-01T12:00:00.000Z] [DEBUG] same 2",
    ]);
  });

  it("keeps every record of different messages written at once", async () => {
    const log = new LogManager();
    await Promise.all(Array.from({ length: 20 }, (_, index) => log.warn(`record ${index}`)));
    expect(lines("2026-03-01")).toHaveLength(20);
  });

  it("opens the folder the records go to, making it when no record was written yet", async () => {
    shell.on("open_something", () => true);
    await openLogFolder();
    expect(shell.dirs.has(LOGS)).toBe(true);
    expect(shell.callsOf("open_something")).toEqual([{ path: `${LOGS}/` }]);
    await new LogManager().info("first");
    expect(lines("2026-03-01")).toEqual(["[2026-03-01T12:00:00.000Z] [INFO] first"]);
  });

  it("makes the logs folder again when it was removed between records", async () => {
    const log = new LogManager();
    await log.info("first");
    shell.files.clear();
    shell.dirs.delete(LOGS);
    await log.info("second");
    expect(lines("2026-03-01")).toEqual(["[2026-03-01T12:00:00.000Z] [INFO] second"]);
  });

  it("starts a new file at midnight UTC", async () => {
    vi.setSystemTime(new Date("2026-03-01T23:59:59.999Z"));
    const log = new LogManager();
    await log.info("late");
    vi.setSystemTime(new Date("2026-03-02T00:00:00.000Z"));
    await log.info("early");
    expect(lines("2026-03-01")).toEqual(["[2026-03-01T23:59:59.999Z] [INFO] late"]);
    expect(lines("2026-03-02")).toEqual(["[2026-03-02T00:00:00.000Z] [INFO] early"]);
  });

  it("sends the native log the written records it keeps, info and above, and error records even without a reporter", async () => {
    const log = new LogManager();
    await Promise.all([log.debug("d"), log.info("i")]);
    await log.warn("w");
    await log.error("[Area] [op] → broke");
    expect(shell.logs).toEqual([
      { level: 3, message: "i" },
      { level: 4, message: "w" },
      { level: 5, message: "[Area] [op] → broke" },
    ]);
    // The native log drops debug records, so none is sent; the web file keeps them.
    expect(shell.callsOf("plugin:log|log")).toHaveLength(3);
    expect(lines("2026-03-01")).toEqual([
      "[2026-03-01T12:00:00.000Z] [DEBUG] d",
      "[2026-03-01T12:00:00.000Z] [INFO] i",
      "[2026-03-01T12:00:00.000Z] [WARN] w",
      "[2026-03-01T12:00:00.000Z] [ERROR] [Area] [op] → broke",
    ]);
  });

  const appends = () => shell.callsOf("plugin:fs|write_text_file").length;

  it("writes the records made while an append is in flight in one append after it, in order, each to its day", async () => {
    const log = new LogManager();
    await log.info("before");
    const first = shell.hold("plugin:fs|write_text_file");
    const records = [log.info("first")];
    await first.reached;
    vi.setSystemTime(new Date("2026-03-01T23:59:59.999Z"));
    records.push(log.warn("late"), log.info("later"));
    vi.setSystemTime(new Date("2026-03-02T00:00:00.000Z"));
    records.push(log.info("early"), log.warn("earlier"));
    first.release();
    await Promise.all(records);
    // "before", "first", the rest of that day, the next day.
    expect(appends()).toBe(4);
    expect(lines("2026-03-01")).toEqual([
      "[2026-03-01T12:00:00.000Z] [INFO] before",
      "[2026-03-01T12:00:00.000Z] [INFO] first",
      "[2026-03-01T23:59:59.999Z] [WARN] late",
      "[2026-03-01T23:59:59.999Z] [INFO] later",
    ]);
    expect(lines("2026-03-02")).toEqual([
      "[2026-03-02T00:00:00.000Z] [INFO] early",
      "[2026-03-02T00:00:00.000Z] [WARN] earlier",
    ]);
  });

  it("lets debug lines wait up to a second for the lines after them, and appends a record of another level at once with them", async () => {
    const log = new LogManager();
    const typed = [log.debug("typed", "K"), log.debug("typed", "Kn")];
    await vi.advanceTimersByTimeAsync(DEBUG_LINES_WAIT_MS - 1);
    expect(appends()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await Promise.all(typed);
    expect(appends()).toBe(1);

    const more = log.debug("typed", "Kni");
    await log.warn("slow disk");
    await more;
    expect(appends()).toBe(2);
    expect(lines("2026-03-01")).toEqual([
      '[2026-03-01T12:00:00.000Z] [DEBUG] typed "K"',
      '[2026-03-01T12:00:00.000Z] [DEBUG] typed "Kn"',
      '[2026-03-01T12:00:01.000Z] [DEBUG] typed "Kni"',
      "[2026-03-01T12:00:01.000Z] [WARN] slow disk",
    ]);

    // Before the window closes: what waits is written at once.
    const last = log.debug("typed", "Knig");
    await log.flush();
    await last;
    expect(appends()).toBe(3);
    expect(lines("2026-03-01").at(-1)).toBe('[2026-03-01T12:00:01.000Z] [DEBUG] typed "Knig"');
  });

  it("sends a dropped repeat nowhere", async () => {
    const log = new LogManager();
    await log.info("once");
    await log.info("once");
    expect(shell.logs).toHaveLength(1);
  });

  it("never lets a file failure reach the caller", async () => {
    shell.on("plugin:fs|write_text_file", () => {
      throw "disk full";
    });
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => undefined);
    await expect(new LogManager().info("lost")).resolves.toBeUndefined();
    expect(console).toHaveBeenCalledWith("[LogManager] Failed to write to log file:", expect.anything());
    expect(shell.logs).toEqual([]);
  });

  it("reports errors with the source tag and writes a failed report to the file", async () => {
    const reports: unknown[] = [];
    const log = new LogManager({ reportError: (report) => void reports.push(report) });
    const failure = new TypeError("bad");
    await log.error("[Store] [save] → failed", failure, { id: 1, list: [1, 2], nested: { x: 1 } }, 7);
    expect(reports).toEqual([
      {
        error: failure,
        extra: {
          logMessage: "[Store] [save] → failed",
          logContext: { object_1: { id: 1, list_length: 2, nested_type: "Object" }, value_2: 7 },
        },
        tags: { errorType: "TypeError", errorSource: "Store" },
      },
    ]);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const broken = new LogManager({ reportError: () => Promise.reject(new Error("offline")) });
    await broken.error("plain");
    expect(
      lines("2026-03-01").some((line) => line.includes("[ERROR] [LogManager] Failed to send error to Sentry {")),
    ).toBe(true);
  });
});

describe("formatting", () => {
  it.each([
    ["no values", [], "m"],
    ["undefined", [undefined], "m undefined"],
    ["a big whole number", [12345678901234567890n], "m 12345678901234567890n"],
    ["plain values", ["x", 1.5, true, null], 'm "x" 1.5 true null'],
    ["empty containers", [[], {}], "m [] {}"],
    ["a nested object", [{ a: [1, { b: "c" }] }], 'm {\n  "a": [\n    1,\n    {\n      "b": "c"\n    }\n  ]\n}'],
  ])("%s", (_name, values, text) => {
    expect(formatMessage("m", values)).toBe(text);
  });

  it("cuts a 301-character text to 300 and marks it", () => {
    expect(formatMessage("m", ["a".repeat(301)])).toBe(`m "${"a".repeat(300)}..."[Truncated String]`);
    expect(formatMessage("m", ["a".repeat(300)])).toBe(`m "${"a".repeat(300)}"`);
  });

  it("shows 50 items of a list and 10 of translations", () => {
    const list = formatMessage("m", [Array.from({ length: 51 }, (_, index) => index)]).split("\n");
    expect(list).toHaveLength(53);
    expect(list.at(-2)).toBe('  "...(1 more items)"');
    const texts = formatMessage("m", [{ translations: Array.from({ length: 12 }, () => 0) }]).split("\n");
    expect(texts.filter((line) => /^ {4}0,?$/.test(line))).toHaveLength(10);
    expect(texts).toContain('    "...(2 more items)"');
  });

  it("marks circular references and the depth limit", () => {
    const loop: Record<string, unknown> = { name: "x" };
    loop.self = loop;
    expect(formatMessage("m", [loop])).toBe('m {\n  "name": "x",\n  "self": "[Circular Reference]"\n}');
    let deep: unknown = "bottom";
    for (let level = 0; level < 31; level += 1) deep = [deep];
    expect(formatMessage("m", [deep])).toContain('"[Array Depth Limit Reached]"');
  });

  it("writes an error as a block with escaped quotes and its stack on one line", () => {
    const error = new Error('say "hi"');
    error.stack = "Error: x\n    at f (a.js:1:2)";
    expect(formatMessage("m", [error])).toBe(
      'm {\n  "name": "Error",\n  "message": "say \\"hi\\"",\n  "stack": "Error: x\\n    at f (a.js:1:2)"\n}',
    );
  });

  it("splits a duration", () => {
    expect(getTime(0, 3_723_004)).toEqual({ hours: 1, minutes: 2, seconds: 3, milliseconds: 4 });
  });

  it.each([
    ["Error\n at a\n at b\n    at save (app.js:10:5)", "save@app.js:10:5"],
    ["Error\n at a\n at b\n    at app.js:10:5", "<anonymous>@app.js:10:5"],
    ["Error\n at a", undefined],
    ["first@x\nsecond@y\nsave@app.js:3:4", "save@app.js:3:4"],
  ])("finds the caller in %j", (stack, place) => {
    expect(locationFromStack(stack)).toBe(place);
  });

  it("names the error source from the first bracket", () => {
    expect(errorSource("[ProjectValidator] [useEffect] → x")).toBe("ProjectValidator");
    expect(errorSource("no brackets")).toBe("unknown");
    expect(errorContext([null, "a", {}, {}, {}, {}])).toEqual({ value_1: null, value_2: "a", object_3: {} });
  });
});
