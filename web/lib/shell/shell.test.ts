// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeShell } from "./fake";
import { commands, convertFileSrc, fs, invoke, isDesktopShell, listen, os, ShellError } from "./index";

const APPDATA = "/home/user/.local/share/Vellumark";
const LOCAL = "/home/user/.local/state/Vellumark";
const DOWNLOAD = "/home/user/Downloads";

let shell: FakeShell;
let uninstall: () => void;

beforeEach(() => {
  shell = new FakeShell();
  uninstall = shell.install();
});
afterEach(() => uninstall());

describe("bridge", () => {
  it("is a desktop shell only while the bridge is present", () => {
    expect(isDesktopShell()).toBe(true);
    uninstall();
    expect(isDesktopShell()).toBe(false);
    expect(() => convertFileSrc("/x")).toThrow(ShellError);
  });

  it("passes arguments and bytes through and answers the native value", async () => {
    let seen: { args: unknown; body: Uint8Array | undefined } | undefined;
    shell.on("package_pack", (args, body) => {
      seen = { args, body };
      return true;
    });
    await expect(invoke("package_pack", { path: "/a/" }, new Uint8Array([1, 2]))).resolves.toBe(true);
    expect(seen).toEqual({ args: { path: "/a/" }, body: new Uint8Array([1, 2]) });
  });

  it("turns a rejection text into a ShellError with that exact text", async () => {
    shell.on("get_bedrock_windows_versions", () => {
      throw "Failed to fetch Minecraft versions: timeout";
    });
    await expect(commands.getBedrockWindowsVersions()).rejects.toThrow(
      new ShellError("Failed to fetch Minecraft versions: timeout"),
    );
    const unknown = await invoke("no_such_command").catch((reason: unknown) => reason);
    expect(unknown).toBeInstanceOf(ShellError);
    expect((unknown as ShellError).message).toBe("Command no_such_command not found");
  });

  it("delivers events until the subscription ends, and ends it once", async () => {
    const seen: unknown[] = [];
    const stop = await listen<string>("menu-action", (event) => seen.push(event.payload));
    shell.emit("menu-action", "save");
    stop();
    stop();
    shell.emit("menu-action", "quit");
    expect(seen).toEqual(["save"]);
    expect(shell.listenerCount("menu-action")).toBe(0);
  });
});

describe("file-system scopes of the fake", () => {
  it.each([
    ["a project file", `${APPDATA}/Projects/p1/project.json`, true],
    ["a log under the roaming folder", `${APPDATA}/logs/2026-01-01.log`, true],
    ["the settings file", `${APPDATA}/settings.json`, true],
    ["a web log under the local folder", `${LOCAL}/logs/2026-01-01.log`, true],
    ["a download", `${DOWNLOAD}/pack.zip`, true],
    ["the desktop", "/home/user/Desktop/pack.zip", false],
    ["a climb out of the scope", `${APPDATA}/../../Desktop/x.json`, false],
    ["a sibling folder with the same prefix", `${APPDATA}-evil/x.json`, false],
  ])("writing %s: allowed %s", async (_name, path, allowed) => {
    shell.makeDirs(path.slice(0, path.lastIndexOf("/")));
    const result = await fs.writeTextFile(path, "{}").then(
      () => "written",
      (reason: ShellError) => reason.message,
    );
    if (allowed) expect(result).toBe("written");
    else expect(result).toMatch(/^plugin:fs\|write_text_file not allowed: path `.*` is outside the permitted folders$/);
  });

  it("allows the scope folders themselves", async () => {
    await expect(fs.exists(APPDATA)).resolves.toBe(true);
    await expect(fs.readDir(DOWNLOAD)).resolves.toEqual([]);
  });

  it("refuses writing into a missing folder as the native side does", async () => {
    await expect(fs.writeTextFile(`${APPDATA}/Sessions/x/session.json`, "{}")).rejects.toThrow(
      /No such file or directory/,
    );
    await fs.mkdir(`${APPDATA}/Sessions/x`, { recursive: true });
    await fs.writeTextFile(`${APPDATA}/Sessions/x/session.json`, "{}");
    expect(shell.readText(`${APPDATA}/Sessions/x/session.json`)).toBe("{}");
  });

  it("renames a file over an existing one and removes folders recursively", async () => {
    shell.writeText(`${APPDATA}/a.tmp`, "new");
    shell.writeText(`${APPDATA}/a.json`, "old");
    await fs.rename(`${APPDATA}/a.tmp`, `${APPDATA}/a.json`);
    expect(shell.readText(`${APPDATA}/a.json`)).toBe("new");
    expect(shell.has(`${APPDATA}/a.tmp`)).toBe(false);

    shell.writeText(`${APPDATA}/Projects/p/out/x.txt`, "x");
    await expect(fs.remove(`${APPDATA}/Projects/p`)).rejects.toThrow(/not empty/);
    await fs.remove(`${APPDATA}/Projects/p`, { recursive: true });
    expect(shell.listTree(`${APPDATA}/Projects`)).toEqual([]);
  });

  it("answers bytes for read_file", async () => {
    shell.writeText(`${APPDATA}/b.bin`, "AB");
    await expect(fs.readFile(`${APPDATA}/b.bin`)).resolves.toEqual(new Uint8Array([65, 66]));
  });

  it("reads many files in order, each with its bytes or why it failed", async () => {
    shell.writeText(`${APPDATA}/Projects/p/out/a.png`, "AB");
    shell.writeText(`${APPDATA}/Projects/p/out/empty.png`, "");
    const reads = await fs.readFiles([
      `${APPDATA}/Projects/p/out/a.png`,
      `${APPDATA}/Projects/p/out/gone.png`,
      "/etc/passwd",
      `${APPDATA}/Projects/p/out/empty.png`,
    ]);
    expect(reads).toEqual([
      { ok: true, bytes: new Uint8Array([65, 66]) },
      { ok: false, error: `failed to read_file ${APPDATA}/Projects/p/out/gone.png: No such file or directory` },
      { ok: false, error: expect.stringMatching(/outside the permitted folders/) },
      { ok: true, bytes: new Uint8Array() },
    ]);
  });

  it("asks again for the files an answer left out, and splits long lists over a few calls", async () => {
    const big = "x".repeat(9 * 1024 * 1024);
    const paths = ["one", "two", "a", "b", "c", "d", "e", "f"].map((name) => `${APPDATA}/Projects/p/out/${name}.png`);
    paths.forEach((path, index) => shell.writeText(path, index < 2 ? big : String(index)));
    const reads = await fs.readFiles(paths);
    expect(reads.map((read) => read.ok && read.bytes.length)).toEqual([big.length, big.length, 1, 1, 1, 1, 1, 1]);
    // Four calls of two paths, the first answered in two: both large files do not fit one answer.
    expect(shell.callsOf("plugin:fs|read_file").map((args) => (args.paths as string[]).length)).toEqual([
      2, 2, 2, 2, 1,
    ]);

    const many = Array.from({ length: 2500 }, (_, index) => `${APPDATA}/Projects/p/out/skin_${index}.png`);
    many.forEach((path, index) => shell.writeText(path, String(index)));
    const answered = await fs.readFiles(many);
    expect(answered.map((read) => (read.ok ? new TextDecoder().decode(read.bytes) : read.error))).toEqual(
      many.map((_, index) => String(index)),
    );
    expect(shell.callsOf("plugin:fs|read_file")).toHaveLength(5 + 4);
  });
});

describe("operating-system facts", () => {
  it("come from the page's record without a native call; the locale is asked natively", async () => {
    window.__SHELL_OS__ = { ...window.__SHELL_OS__!, os_type: "linux", version: "6.9.1", arch: "aarch64" };
    await expect(os.type()).resolves.toBe("linux");
    await expect(os.version()).resolves.toBe("6.9.1");
    await expect(os.arch()).resolves.toBe("aarch64");
    expect(shell.calls.filter((c) => c.name.startsWith("plugin:os|"))).toEqual([]);
    await expect(os.locale()).resolves.toBe("en-US");
    expect(shell.calls.map((c) => c.name)).toContain("plugin:os|locale");
  });
});
