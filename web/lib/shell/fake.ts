// The one fake of the shell for tests: an in-memory file system guarded by the same scopes as the
// native permission set, the path, os, app, window and log services, and the application's commands.
// Tests install it as window.__SHELL__, so the real bridge code runs against it.
import permissions from "../../../config/permissions.json";
import type { ShellArgs, ShellBody, ShellBridge, ShellEventHandler } from "./bridge";
import { inflateSync } from "fflate";
import {
  allEntries,
  bytesSource,
  findEntry,
  methodName,
  openZip,
  storedData,
  type ZipArchive,
} from "../import/zipReader";
import { isInside, normalisePath } from "../paths";
import { ARCHIVE_ENTRY_LIMIT, READ_RANGE_LIMIT } from "./fs";
import { joinedBytes } from "@/lib/bytes";

// Byte for byte as the native side picks lines: split at each "\n", each kept one ending with one.
function linesContaining(bytes: Uint8Array, keys: readonly string[]): Uint8Array<ArrayBuffer> {
  const wanted = keys.map((key) => new TextEncoder().encode(key));
  const holds = (line: Uint8Array, key: Uint8Array) => {
    for (let at = 0; at + key.length <= line.length; at++)
      if (key.every((byte, i) => line[at + i] === byte)) return true;
    return false;
  };
  const kept: number[] = [];
  for (let start = 0; start < bytes.length;) {
    const newline = bytes.indexOf(0x0a, start);
    const end = newline < 0 ? bytes.length : newline;
    const line = bytes.subarray(start, end);
    if (wanted.some((key) => holds(line, key))) {
      for (const byte of line) kept.push(byte);
      kept.push(0x0a);
    }
    start = end + 1;
  }
  return Uint8Array.from(kept);
}

export interface FakeShellOptions {
  appData?: string;
  appLocalData?: string;
  download?: string;
  home?: string;
  locale?: string | null;
  osType?: string;
  sessionUuid?: string;
}

export interface FakeCall {
  name: string;
  args: ShellArgs;
}

type Handler = (args: ShellArgs, body: Uint8Array | undefined) => unknown;

/** Calls of one command kept waiting before they are answered, until the test lets them go. */
export interface Hold {
  /** Settles once the first held call has arrived. */
  readonly reached: Promise<void>;
  /** How many calls are waiting now. */
  readonly waiting: number;
  /** Lets every waiting call, and every later one, go on to its answer. */
  release(): void;
}

interface ActiveHold extends Hold {
  matches: (name: string, args: ShellArgs) => boolean;
  wait(): Promise<void>;
}

/** A page of the window: its calls reach the shell until it dies, and none of them answers after. */
export interface FakePage extends ShellBridge {
  readonly dead: boolean;
}

/** What the window keeps of a page's calls after the page died, as the native side keeps it. */
const KEPT_ANSWERS = new Set([
  "package_pack",
  "decompress_zip_file",
  "decompress_addon_zip_file",
  "copy_folder_command",
]);

interface LeftCall {
  name: string;
  args: ShellArgs;
  answer?: unknown;
  error?: string;
  running?: true;
}

// The native permission set's own file: the fake and the application read the same scopes.
const GLOBAL_SCOPE: readonly string[] = permissions.fs.global_scope;
const WRITE_SCOPE: readonly string[] = permissions.fs.write_command_scope;
const WRITE_SCOPED = new Set<string>(permissions.fs.write_commands);
const MOVE_SCOPE: readonly string[] = permissions.fs.move_scope;

function componentMatches(pattern: string, text: string): boolean {
  const expression = new RegExp(
    "^" +
      pattern
        .split("*")
        .map((piece) => piece.replace(/[.+?^${}()|[\]\\]/g, "\\$&"))
        .join("[^/]*") +
      "$",
  );
  return expression.test(text);
}

/** Glob match over path components: "*" within one component, "**" any number of whole ones. */
export function globMatches(pattern: string[], path: string[]): boolean {
  if (pattern.length === 0) return path.length === 0;
  const [head, ...rest] = pattern;
  if (head === "**") {
    for (let skip = 0; skip <= path.length; skip += 1) if (globMatches(rest, path.slice(skip))) return true;
    return false;
  }
  if (path.length === 0 || !componentMatches(head!, path[0]!)) return false;
  return globMatches(rest, path.slice(1));
}

const WRITING_COMMANDS = new Set(
  ["write_file", "write_text_file", "write_file_atomically", "create", "mkdir", "rename", "copy_file"].map(
    (command) => `plugin:fs|${command}`,
  ),
);

const split = (path: string) => path.split("/").filter((part) => part !== "");

export class FakeShell implements ShellBridge {
  readonly files = new Map<string, Uint8Array>();
  readonly dirs = new Set<string>(["/"]);
  /** Modification times in milliseconds; set on creation and on every write. */
  readonly mtimes = new Map<string, number>();
  clock: () => number = () => Date.now();
  /**
   * What the native reader decodes an archive entry with, by compression method. Stored and
   * deflate are here; a test adds others (bzip2, Zstandard...) with the tools that make them.
   */
  readonly archiveCodecs = new Map<number, (stored: Uint8Array, size: number) => Uint8Array>([
    [0, (stored) => stored],
    [8, (stored, size) => inflateSync(stored, { out: new Uint8Array(size) })],
  ]);
  readonly calls: FakeCall[] = [];
  readonly logs: { level: number; message: string }[] = [];
  readonly roots: Record<"AppData" | "AppLocalData" | "Download", string>;
  readonly home: string;
  locale: string | null;
  osType: string;
  sessionUuid: string;
  private readonly handlers = new Map<string, Handler>();
  private readonly holds: ActiveHold[] = [];
  private writeFailure: string | null = null;
  private readonly listeners = new Map<string, Map<number, ShellEventHandler>>();
  private nextListener = 1;
  // The window's side of its pages: the page shown now, and what dead pages left.
  private page: (FakePage & { die(): void }) | null = null;
  private pageDied = false;
  private pageNotes: Record<string, unknown> = {};
  private readonly callsInFlight = new Map<number, { name: string; args: ShellArgs; page: FakePage | null }>();
  private nextCall = 1;
  private endedCalls: LeftCall[] = [];
  private recoveryWaiting: (() => void)[] = [];

  constructor(options: FakeShellOptions = {}) {
    this.roots = {
      AppData: options.appData ?? "/home/user/.local/share/Vellumark",
      AppLocalData: options.appLocalData ?? "/home/user/.local/state/Vellumark",
      Download: options.download ?? "/home/user/Downloads",
    };
    this.home = options.home ?? "/home/user";
    this.locale = options.locale === undefined ? "en-US" : options.locale;
    this.osType = options.osType ?? "linux";
    this.sessionUuid = options.sessionUuid ?? "11111111-2222-4333-8444-555555555555";
    for (const root of Object.values(this.roots)) this.makeDirs(root);
    this.installDefaults();
  }

  /** Makes this fake the page bridge; the answer takes it away again. */
  install(): () => void {
    window.__SHELL__ = this;
    const facts = {
      eol: "\n",
      os_type: this.osType,
      platform: "linux",
      family: "unix",
      version: "6.1.0",
      arch: "x86_64",
      exe_extension: "",
    };
    window.__SHELL_OS__ = facts;
    return () => {
      if (window.__SHELL__ === this) delete window.__SHELL__;
      if (window.__SHELL_OS__ === facts) delete window.__SHELL_OS__;
    };
  }

  /**
   * Makes a new page of the window the page bridge, as a page load does; the answer takes it
   * away again. Unlike `install`, the page can die (`reloadAfterDeath`).
   */
  installPage(): () => void {
    const uninstall = this.install();
    const page = this.newPage();
    this.page = page;
    window.__SHELL__ = page;
    return () => {
      if (window.__SHELL__ === page) delete window.__SHELL__;
      uninstall();
    };
  }

  /**
   * The page's web process dies and the window loads a new page: the old page's calls in flight
   * go on, but what they answer reaches only the window's record, and the old page never hears
   * of anything again. Answers how to take the new page away.
   */
  reloadAfterDeath(): () => void {
    this.page?.die();
    this.pageDied = true;
    return this.installPage();
  }

  /**
   * The application is killed and started again on the same files: its page and every record the
   * window kept go with it, and the new run has `sessionUuid`. Answers how to take the new page away.
   */
  restartApplication(sessionUuid: string): () => void {
    this.page?.die();
    this.pageDied = false;
    this.pageNotes = {};
    this.endedCalls = [];
    this.callsInFlight.clear();
    this.sessionUuid = sessionUuid;
    return this.installPage();
  }

  private newPage(): FakePage & { die(): void } {
    let dead = false;
    const never = () => new Promise<never>(() => undefined);
    const page: FakePage & { die(): void } = {
      get dead() {
        return dead;
      },
      die: () => {
        dead = true;
      },
      invoke: (name, args = {}, body) =>
        dead
          ? never()
          : this.invokeFrom(page, name, args, body).then(
              (value) => (dead ? never() : value),
              (reason: unknown) => (dead ? never() : Promise.reject(reason)),
            ),
      listen: (event, handler) => (dead ? never() : this.listen(event, handler)),
      unlisten: (event, id) => this.unlisten(event, id),
      convertFileSrc: (path) => this.convertFileSrc(path),
    };
    return page;
  }

  private orphansRunning(): boolean {
    return [...this.callsInFlight.values()].some((call) => call.page?.dead === true);
  }

  private takeRecovery(): { reloadedAfterDeath: boolean; notes: Record<string, unknown>; calls: LeftCall[] } {
    const running = [...this.callsInFlight.values()]
      .filter((call) => call.page?.dead === true)
      .map((call): LeftCall => ({ name: call.name, args: call.args, running: true }));
    const taken = { reloadedAfterDeath: this.pageDied, notes: this.pageNotes, calls: [...this.endedCalls, ...running] };
    this.pageDied = false;
    this.pageNotes = {};
    this.endedCalls = [];
    return taken;
  }

  /** Replaces or adds the answer of one command. A handler that throws rejects with its message. */
  on(name: string, handler: Handler): void {
    this.handlers.set(name, handler);
  }

  /**
   * Keeps every call of a command (those whose arguments `matches` accepts) waiting before its
   * answer until `release`; the scope checks and the answer happen after the wait, as a slow
   * native call would. A hold that is never released stands for a peer that never answers.
   */
  hold(name: string, matches: (args: ShellArgs) => boolean = () => true): Hold {
    return this.holdCalls((called, args) => called === name && matches(args));
  }

  private holdCalls(matches: (name: string, args: ShellArgs) => boolean): Hold {
    let released = false;
    let waiting = 0;
    let arrived: () => void = () => undefined;
    const reached = new Promise<void>((resolve) => (arrived = resolve));
    const openers: (() => void)[] = [];
    const hold: ActiveHold = {
      matches,
      reached,
      get waiting() {
        return waiting;
      },
      release: () => {
        released = true;
        waiting = 0;
        for (const open of openers.splice(0)) open();
      },
      wait: () => {
        if (released) return Promise.resolve();
        waiting += 1;
        arrived();
        return new Promise<void>((resolve) => openers.push(resolve));
      },
    };
    this.holds.push(hold);
    return hold;
  }

  /** Holds the writes that put a file in place: the atomic writes of `path`, and renames onto it. */
  holdWritesOf(path: string): Hold {
    const target = normalisePath(path);
    const is = (value: unknown) => typeof value === "string" && normalisePath(value) === target;
    return this.holdCalls(
      (name, args) =>
        (name === "plugin:fs|write_file_atomically" && is(args.path)) ||
        (name === "plugin:fs|rename" && is(args.newPath)),
    );
  }

  /**
   * Makes every call that writes to the disk fail as the system would, with `reason` as its text
   * ("No space left on device", "Read-only file system"...), until called again with null.
   * Removing still works, as it does on a full disk.
   */
  failWrites(reason: string | null): void {
    this.writeFailure = reason;
  }

  callsOf(name: string): ShellArgs[] {
    return this.calls.filter((call) => call.name === name).map((call) => call.args);
  }

  emit(event: string, payload: unknown): void {
    for (const [id, handler] of this.listeners.get(event) ?? []) handler({ event, id, payload });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  invoke(name: string, args: ShellArgs = {}, body?: ShellBody): Promise<unknown> {
    return this.invokeFrom(null, name, args, body);
  }

  private async invokeFrom(page: FakePage | null, name: string, args: ShellArgs, body?: ShellBody): Promise<unknown> {
    if (!KEPT_ANSWERS.has(name)) return this.answer(name, args, body);
    const id = this.nextCall++;
    this.callsInFlight.set(id, { name, args, page });
    const ended = (outcome: Pick<LeftCall, "answer" | "error">) => {
      this.callsInFlight.delete(id);
      if (page?.dead) this.endedCalls.push({ name, args, ...outcome });
      if (!this.orphansRunning()) for (const wake of this.recoveryWaiting.splice(0)) wake();
    };
    try {
      const answer = await this.answer(name, args, body);
      ended({ answer });
      return answer;
    } catch (reason) {
      ended({ error: String(reason) });
      throw reason;
    }
  }

  private async answer(name: string, args: ShellArgs = {}, body?: ShellBody): Promise<unknown> {
    this.calls.push({ name, args });
    for (const hold of this.holds) if (hold.matches(name, args)) await hold.wait();
    const handler = this.handlers.get(name);
    if (!handler) throw `Command ${name} not found`;
    if (this.writeFailure !== null && WRITING_COMMANDS.has(name)) {
      const path = args.path ?? args.newPath ?? args.toPath;
      throw `failed to ${name.replace("plugin:fs|", "")} ${String(path)}: ${this.writeFailure}`;
    }
    const bytes = body === undefined ? undefined : body instanceof Uint8Array ? body : new Uint8Array(body);
    try {
      return await handler(args, bytes);
    } catch (reason) {
      throw reason instanceof Error ? reason.message : String(reason);
    }
  }

  async listen(event: string, handler: ShellEventHandler): Promise<number> {
    const id = this.nextListener++;
    if (!this.listeners.has(event)) this.listeners.set(event, new Map());
    this.listeners.get(event)!.set(id, handler);
    return id;
  }

  unlisten(event: string, id: number): void {
    this.listeners.get(event)?.delete(id);
  }

  convertFileSrc(path: string): string {
    return "asset://localhost/" + encodeURIComponent(path);
  }

  // ---- direct access for tests (not scope-checked) ----

  writeText(path: string, text: string): void {
    const normal = normalisePath(path);
    this.makeDirs(normal.slice(0, normal.lastIndexOf("/")) || "/");
    this.files.set(normal, new TextEncoder().encode(text));
    this.mtimes.set(normal, this.clock());
  }

  readText(path: string): string | undefined {
    const bytes = this.files.get(normalisePath(path));
    return bytes === undefined ? undefined : new TextDecoder().decode(bytes);
  }

  has(path: string): boolean {
    const normal = normalisePath(path);
    return this.files.has(normal) || this.dirs.has(normal);
  }

  /** Every file and folder path below a folder, sorted. */
  listTree(path: string): string[] {
    return [...this.files.keys(), ...this.dirs].filter((entry) => isInside(entry, path)).sort();
  }

  makeDirs(path: string): void {
    let current = "";
    for (const part of split(normalisePath(path))) {
      current += "/" + part;
      if (!this.dirs.has(current)) this.mtimes.set(current, this.clock());
      this.dirs.add(current);
    }
  }

  // ---- scope ----

  private matchesAny(patterns: readonly string[], path: string): boolean {
    const target = split(path);
    return patterns.some((pattern) => {
      const expanded = pattern
        .replace("$APPLOCALDATA", this.roots.AppLocalData)
        .replace("$APPDATA", this.roots.AppData)
        .replace("$DOWNLOAD", this.roots.Download);
      return globMatches(split(expanded), target);
    });
  }

  private allowed(command: string, path: string): boolean {
    return this.matchesAny(WRITE_SCOPED.has(command) ? [...GLOBAL_SCOPE, ...WRITE_SCOPE] : GLOBAL_SCOPE, path);
  }

  // As the native move's confinement: both paths below one folder of the move scope (a project's
  // folder), neither that folder itself nor inside the other.
  private checkedMove(from: string, to: string): void {
    const refused = (reason: string) => `plugin:fs|move_tree not allowed: ${reason}`;
    const parts = split(from);
    let folder: string | undefined;
    for (let count = 1; count < parts.length && folder === undefined; count += 1) {
      const prefix = "/" + parts.slice(0, count).join("/");
      if (this.matchesAny(MOVE_SCOPE, prefix)) folder = prefix;
    }
    if (folder === undefined) throw refused(`path \`${from}\` is not inside a folder a move may work in`);
    if (to === folder || !isInside(to, folder))
      throw refused(`path \`${to}\` is not inside \`${folder}\`, where \`${from}\` lies`);
    if (isInside(from, to) || isInside(to, from))
      throw refused(`paths \`${from}\` and \`${to}\` lie one inside the other`);
  }

  /**
   * Moves one entry below `from` onto `to` as the native tree move does; a folder meets a folder.
   * What it replaces goes into the displaced folder when there is one, else away.
   */
  private moveEntry(from: string, to: string, aside: (replaced: string) => void): void {
    if (this.files.has(from)) {
      if (this.has(to)) aside(to);
      this.files.set(to, this.files.get(from)!);
      this.mtimes.set(to, this.mtimes.get(from) ?? this.clock());
      this.files.delete(from);
      return;
    }
    if (this.files.has(to)) aside(to);
    if (!this.dirs.has(to)) {
      this.moveWhole(from, to);
      return;
    }
    for (const name of this.namesIn(from)) this.moveEntry(`${from}/${name}`, `${to}/${name}`, aside);
    this.dirs.delete(from);
  }

  private moveWhole(from: string, to: string): void {
    for (const entry of this.listTree(from)) {
      const moved = to + entry.slice(from.length);
      if (this.files.has(entry)) this.files.set(moved, this.files.get(entry)!);
      else this.dirs.add(moved);
      this.files.delete(entry);
      this.dirs.delete(entry);
    }
    this.dirs.delete(from);
    this.dirs.add(to);
  }

  private removeTree(path: string): void {
    for (const entry of [path, ...this.listTree(path)]) {
      this.files.delete(entry);
      this.dirs.delete(entry);
    }
  }

  private namesIn(folder: string): string[] {
    const prefix = folder === "/" ? "/" : folder + "/";
    const names = new Set<string>();
    for (const entry of [...this.files.keys(), ...this.dirs])
      if (entry.startsWith(prefix) && entry.length > prefix.length && !entry.slice(prefix.length).includes("/"))
        names.add(entry.slice(prefix.length));
    return [...names].sort();
  }

  private checked(command: string, args: ShellArgs, key = "path"): string {
    const given = args[key];
    if (typeof given !== "string") throw `invalid args \`${key}\` for command \`${command}\`: expected a string`;
    const normal = normalisePath(given);
    if (!this.allowed(command, normal))
      throw `plugin:fs|${command} not allowed: path \`${normal}\` is outside the permitted folders`;
    return normal;
  }

  // The native read of one archive entry: the later of two equal names, folders, missing names
  // and entries over the limit refused with the native texts; with `linesContaining`, only the
  // lines that hold one of its texts. With `within`, the entry is read out of that inner archive;
  // with `list`, the answer is the inner archive's directory as JSON.
  private async readArchiveEntry(args: ShellArgs, archiveBytes: Uint8Array): Promise<ArrayBuffer> {
    const path = this.checked("read_file", args);
    const name = args.entry;
    if (typeof name !== "string") throw "invalid args `entry` for command `read_file`: expected a string";
    const within = args.within;
    if (within !== undefined && typeof within !== "string")
      throw "invalid args `within` for command `read_file`: expected a string";
    const list = args.list;
    if (list !== undefined && typeof list !== "boolean")
      throw "invalid args `list` for command `read_file`: expected a boolean";
    if (list === true && within !== undefined)
      throw "invalid args `within` for command `read_file`: a listing names its inner archive by `entry`";
    const keys = args.linesContaining;
    const validKeys =
      keys === undefined || (Array.isArray(keys) && keys.every((key) => typeof key === "string" && key !== ""));
    if (!validKeys)
      throw "invalid args `linesContaining` for command `read_file`: expected a list of non-empty strings";
    const failed = (reason: string) => `failed to read_file ${path}: ${reason}`;
    const opened = await openZip(bytesSource(archiveBytes));
    if (!opened.ok) throw failed(opened.error);
    const innerName = list === true ? name : within;
    let archive = opened.value;
    if (innerName !== undefined) {
      const inner = await this.decodedEntry(archive, innerName, Number.MAX_SAFE_INTEGER, failed);
      const innerOpened = await openZip(bytesSource(inner));
      if (!innerOpened.ok) throw failed(`cannot read ${innerName}: it is not a readable archive: ${innerOpened.error}`);
      archive = innerOpened.value;
      if (list === true) {
        const listed = allEntries(archive).map((entry) => ({
          name: entry.path,
          size: entry.size,
          folder: entry.isFolder,
        }));
        return new TextEncoder().encode(JSON.stringify(listed)).buffer;
      }
    }
    const bytes = await this.decodedEntry(archive, name, ARCHIVE_ENTRY_LIMIT, failed);
    return (keys === undefined ? bytes.slice() : linesContaining(bytes, keys as string[])).buffer;
  }

  private async decodedEntry(
    archive: ZipArchive,
    name: string,
    limit: number,
    failed: (reason: string) => string,
  ): Promise<Uint8Array> {
    const entry = findEntry(archive, name);
    if (!entry) throw failed(`${name} is not in the archive`);
    if (entry.isFolder) throw failed(`${name} is a folder`);
    if (entry.size > limit) throw failed(`cannot read ${name}: ${entry.size} bytes is more than ${limit}`);
    const codec = this.archiveCodecs.get(entry.method);
    if (!codec) throw failed(`cannot read ${name}: unsupported compression method ${methodName(entry.method)}`);
    const bytes = codec(await storedData(archive, entry), entry.size);
    if (bytes.length !== entry.size) throw failed(`cannot read ${name}: the data does not match its declared size`);
    return bytes;
  }

  // The native many-file read: records of a u32 kind, a u32 length and the bytes, stopping
  // before the file that would take the answer past the ranged-read bound.
  private readFiles(args: ShellArgs): ArrayBuffer {
    const paths = args.paths;
    if (!Array.isArray(paths) || !paths.every((path) => typeof path === "string")) {
      throw "invalid args `paths` for command `read_file`: expected a list of strings";
    }
    const records: Uint8Array[] = [];
    let total = 0;
    const record = (kind: number, bytes: Uint8Array) => {
      const head = new Uint8Array(8);
      new DataView(head.buffer).setUint32(0, kind, true);
      new DataView(head.buffer).setUint32(4, bytes.length, true);
      records.push(head, bytes);
      total += 8 + bytes.length;
    };
    const failure = (text: string) => record(1, new TextEncoder().encode(text));
    for (const given of paths as string[]) {
      let path: string;
      try {
        path = this.checked("read_file", { path: given });
      } catch (refusal) {
        failure(String(refusal));
        continue;
      }
      const bytes = this.files.get(path);
      if (this.dirs.has(path)) failure(`failed to read_file ${path}: Is a directory`);
      else if (!bytes) failure(`failed to read_file ${path}: No such file or directory`);
      else if (bytes.length > READ_RANGE_LIMIT)
        failure(`failed to read_file ${path}: ${bytes.length} bytes is more than ${READ_RANGE_LIMIT}; read it alone`);
      else if (total > 0 && total + 8 + bytes.length > READ_RANGE_LIMIT) break;
      else record(0, bytes);
      if (total >= READ_RANGE_LIMIT) break;
    }
    return joinedBytes(records).buffer;
  }

  private parentExists(path: string): boolean {
    return this.dirs.has(path.slice(0, path.lastIndexOf("/")) || "/");
  }

  private installDefaults(): void {
    const fs = (command: string, handler: (args: ShellArgs, body: Uint8Array | undefined) => unknown) =>
      this.on(`plugin:fs|${command}`, handler);
    const option = (args: ShellArgs, key: string) => {
      const options = args.options as Record<string, unknown> | undefined;
      return options?.[key] === true;
    };
    const write = (command: string) => (args: ShellArgs, body: Uint8Array | undefined) => {
      const path = this.checked(command, args);
      if (this.dirs.has(path)) throw `failed to ${command} ${path}: Is a directory`;
      if (!this.parentExists(path)) throw `failed to ${command} ${path}: No such file or directory`;
      let data = body ?? (typeof args.data === "string" ? new TextEncoder().encode(args.data) : new Uint8Array());
      if (option(args, "append")) {
        const old = this.files.get(path) ?? new Uint8Array();
        const joined = new Uint8Array(old.length + data.length);
        joined.set(old);
        joined.set(data, old.length);
        data = joined;
      }
      this.files.set(path, data.slice());
      this.mtimes.set(path, this.clock());
      return null;
    };
    const read = (command: string) => (args: ShellArgs) => {
      const path = this.checked(command, args);
      const bytes = this.files.get(path);
      if (!bytes) throw `failed to ${command} ${path}: No such file or directory`;
      return bytes;
    };

    fs("exists", (args) => this.has(this.checked("exists", args)));
    const byteCount = (args: ShellArgs, key: string) => {
      const value = args[key];
      if (typeof value !== "number" || !Number.isSafeInteger(value) || value < 0) {
        throw `invalid args \`${key}\` for command \`read_file\`: expected a whole number of bytes`;
      }
      return value;
    };
    fs("read_file", (args) => {
      if ("entry" in args) return this.readArchiveEntry(args, read("read_file")(args));
      if ("paths" in args) return this.readFiles(args);
      if (!("offset" in args) && !("length" in args)) {
        const bytes = read("read_file")(args);
        return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
      }
      const offset = byteCount(args, "offset");
      const length = byteCount(args, "length");
      if (length > READ_RANGE_LIMIT) {
        throw `invalid args \`length\` for command \`read_file\`: ${length} bytes is more than ${READ_RANGE_LIMIT}`;
      }
      const path = this.checked("read_file", args);
      if (this.dirs.has(path)) throw `failed to read_file ${path}: Is a directory`;
      const bytes = read("read_file")(args);
      const start = Math.min(offset, bytes.length);
      const end = Math.min(bytes.length, start + length);
      return bytes.buffer.slice(bytes.byteOffset + start, bytes.byteOffset + end);
    });
    fs("read_text_file", (args) => new TextDecoder().decode(read("read_text_file")(args)));
    fs("write_file", write("write_file"));
    fs("write_text_file", write("write_text_file"));
    // The native write of a temporary file renamed over the old one, in one step here: the file
    // is there whole or, on any failure, as it was.
    fs("write_file_atomically", (args, body) => write("write_file_atomically")(args, body ?? new Uint8Array()));
    fs("create", (args) => write("create")(args, new Uint8Array()));
    fs("mkdir", (args) => {
      const path = this.checked("mkdir", args);
      if (option(args, "recursive")) {
        if (this.files.has(path)) throw `failed to mkdir ${path}: File exists`;
        this.makeDirs(path);
        return null;
      }
      if (this.has(path)) throw `failed to mkdir ${path}: File exists`;
      if (!this.parentExists(path)) throw `failed to mkdir ${path}: No such file or directory`;
      this.dirs.add(path);
      this.mtimes.set(path, this.clock());
      return null;
    });
    fs("remove", (args) => {
      const path = this.checked("remove", args);
      if (this.files.delete(path)) return null;
      if (!this.dirs.has(path)) throw `failed to remove ${path}: No such file or directory`;
      const below = this.listTree(path);
      if (below.length > 0 && !option(args, "recursive")) throw `failed to remove ${path}: Directory not empty`;
      for (const entry of below) {
        this.files.delete(entry);
        this.dirs.delete(entry);
      }
      this.dirs.delete(path);
      return null;
    });
    fs("rename", (args) => {
      const from = this.checked("rename", args, "oldPath");
      const to = this.checked("rename", args, "newPath");
      const bytes = this.files.get(from);
      if (bytes === undefined) {
        if (!this.dirs.has(from)) throw `failed to rename ${from}: No such file or directory`;
        this.moveWhole(from, to);
        return null;
      }
      if (!this.parentExists(to)) throw `failed to rename ${from}: No such file or directory`;
      this.files.delete(from);
      this.files.set(to, bytes);
      return null;
    });
    // One call for the whole tree, as the native move: nothing of it fails on a full disk, which
    // renames within a folder do not fill.
    fs("move_tree", (args) => {
      const from = this.checked("move_tree", args, "from");
      const to = this.checked("move_tree", args, "to");
      this.checkedMove(from, to);
      if (!this.dirs.has(from)) throw `failed to move_tree ${from}: cannot move ${from}: No such file or directory`;
      if (this.files.has(to)) throw `failed to move_tree ${from}: cannot move into or out of ${to}: Not a directory`;
      if (!this.dirs.has(to)) {
        if (!this.parentExists(to)) throw `failed to move_tree ${from}: cannot move ${from}: No such file or directory`;
        this.moveWhole(from, to);
        return { placed: 1, whole: true, displaced: 0 };
      }
      const displaced = args.displaced === undefined ? undefined : this.checked("move_tree", args, "displaced");
      if (displaced !== undefined) {
        this.checkedMove(from, displaced);
        this.checkedMove(to, displaced);
        if (this.has(displaced)) throw `failed to move_tree ${from}: cannot make ${displaced}: File exists`;
      }
      let kept = 0;
      const aside = (replaced: string) => {
        if (displaced === undefined) return this.removeTree(replaced);
        this.makeDirs(displaced);
        const place = `${displaced}/${kept++}`;
        if (this.files.has(replaced)) {
          this.files.set(place, this.files.get(replaced)!);
          this.files.delete(replaced);
        } else this.moveWhole(replaced, place);
      };
      const names = this.namesIn(from);
      this.moveEntry(from, to, aside);
      return { placed: names.length, whole: false, displaced: kept };
    });
    fs("copy_file", (args) => {
      const from = this.checked("copy_file", args, "fromPath");
      const to = this.checked("copy_file", args, "toPath");
      const bytes = this.files.get(from);
      if (bytes === undefined) throw `failed to copy_file ${from}: No such file or directory`;
      this.files.set(to, bytes.slice());
      return null;
    });
    fs("read_dir", (args) => {
      const path = this.checked("read_dir", args);
      if (!this.dirs.has(path)) throw `failed to read_dir ${path}: No such file or directory`;
      const prefix = path === "/" ? "/" : path + "/";
      return this.namesIn(path).map((name) => ({
        name,
        isDirectory: this.dirs.has(prefix + name),
        isFile: this.files.has(prefix + name),
        isSymlink: false,
      }));
    });
    // The fake holds no links: a name is what it stands for.
    for (const command of ["stat", "lstat"]) {
      fs(command, (args) => {
        const path = this.checked(command, args);
        const bytes = this.files.get(path);
        if (bytes === undefined && !this.dirs.has(path))
          throw `failed to ${command} ${path}: No such file or directory`;
        return {
          isFile: bytes !== undefined,
          isDirectory: bytes === undefined,
          isSymlink: false,
          size: bytes?.length ?? 0,
          mtime: this.mtimes.get(path) ?? null,
        };
      });
    }

    this.on("plugin:path|resolve_directory", (args) => {
      if (args.directory === "Home") return this.home;
      const root = this.roots[args.directory as keyof FakeShell["roots"]];
      if (root === undefined) throw `unknown directory ${String(args.directory)}`;
      return root;
    });
    this.on("plugin:path|join", (args) => normalisePath((args.paths as string[]).join("/")));
    this.on("plugin:os|locale", () => this.locale);
    this.on("plugin:app|name", () => "Vellumark");
    this.on("plugin:app|version", () => "1.0.8");
    this.on("plugin:app|identifier", () => "Vellumark");
    this.on("plugin:app|shell_version", () => "2.0.0");
    this.on("plugin:log|log", (args) => {
      this.logs.push({ level: Number(args.level), message: String(args.message) });
      return null;
    });
    for (const command of [
      "minimize",
      "toggle_maximize",
      "internal_toggle_maximize",
      "close",
      "set_fullscreen",
      "start_dragging",
    ]) {
      this.on(`plugin:window|${command}`, () => null);
    }
    this.on("plugin:window|is_maximized", () => false);
    this.on("plugin:window|page_recovery", async (args) => {
      if (args.wait === true && this.orphansRunning())
        await new Promise<void>((wake) => this.recoveryWaiting.push(wake));
      return this.takeRecovery();
    });
    this.on("plugin:window|set_page_note", (args) => {
      if (typeof args.key !== "string" || args.key === "")
        throw "invalid args `key` for command `set_page_note`: expected a non-empty string";
      if (args.note === null || args.note === undefined) delete this.pageNotes[args.key];
      else this.pageNotes[args.key] = args.note;
      return null;
    });
    this.on("get_session_uuid", () => this.sessionUuid);
    this.on("get_device_unique_id", () => "fake-device-id");
    this.on("bring_to_front", () => null);
    this.on("get_bedrock_windows_versions", () => ({ stable: "1.21.50", versions: ["1.21.50", "1.21.40", "1.20.80"] }));
  }
}
