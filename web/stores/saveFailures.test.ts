// @vitest-environment jsdom
// Saves the system refuses: the creator is told once, with the cause, the work stays in memory,
// and the next save that can writes it and takes the message away.
import { afterEach, describe, expect, it } from "vitest";
import type { Project } from "@/lib/project/model";
import { APPDATA, setupStore } from "./testStore";

let env: ReturnType<typeof setupStore>;
afterEach(() => env?.uninstall());

const SETTINGS = `${APPDATA}/settings.json`;
const projectFile = (uuid = "project-1") => `${APPDATA}/Projects/${uuid}/project.json`;
const state = () => env.store.getState();
const onDisk = (path: string) => JSON.parse(env.shell.readText(path) ?? "null") as Project | null;

function renamePack(name: string): void {
  state().updateProject((project) => ({
    ...project,
    skinPack: { ...project.skinPack!, texts: project.skinPack!.texts.map((text) => ({ ...text, packName: name })) },
  }));
}

const packNameOf = (project: Project | null) => project?.skinPack?.texts[0]?.packName;
const errorsWithId = (id: string) => env.notify.error.mock.calls.filter(([, options]) => options?.id === id);

const CAUSES = [
  ["No space left on device", "There is not enough free space on the disk. Free some space and try again."],
  ["Read-only file system", "The folder cannot be written to: its disk is read-only."],
  [
    "Operation not permitted",
    "The application is not allowed to read or write there; check that folder's permissions.",
  ],
  ["Permission denied", "The application is not allowed to read or write there; check that folder's permissions."],
] as const;

async function startWithSkinProject(): Promise<void> {
  env = setupStore();
  await env.startUp();
  await state().createProject("skin");
  env.notify.error.mockClear();
}

describe("a save of the project that the system refuses", () => {
  it.each(CAUSES)(
    "(%s) is told once with its cause, kept in memory, and written by the next save",
    async (reason, words) => {
      await startWithSkinProject();
      env.shell.failWrites(reason);
      for (const name of ["Kni", "Knight"]) {
        renamePack(name);
        await expect(state().saveAllData()).rejects.toThrow(reason);
      }
      const shown = errorsWithId("save-failed");
      expect(shown).toHaveLength(1);
      expect(shown[0]![0]).toBe(`Your project could not be saved: ${words}`);
      // The project's folder is the application's own: there is no other folder to choose.
      expect(shown[0]![0]).not.toContain("Choose another folder");
      expect(packNameOf(state().project)).toBe("Knight");
      expect(packNameOf(onDisk(projectFile()))).toBe("");
      expect(env.notify.dismiss).not.toHaveBeenCalledWith("save-failed");

      env.shell.failWrites(null);
      renamePack("Knights");
      await state().saveAllData();
      expect(packNameOf(onDisk(projectFile()))).toBe("Knights");
      expect(env.notify.dismiss).toHaveBeenCalledWith("save-failed");
      expect(state().failedSaves).toEqual({});
      expect(env.tmpFiles()).toEqual([]);
    },
  );

  it("keeps its message while the project still fails though the session was written", async () => {
    await startWithSkinProject();
    env.shell.failWrites("No space left on device");
    await expect(state().saveAllData()).rejects.toThrow();
    env.shell.failWrites(null);
    env.shell.on("plugin:fs|write_file_atomically", (args, body) => {
      if (String(args.path).includes("project.json"))
        throw `failed to write_file_atomically ${String(args.path)}: No space left on device`;
      env.shell.writeText(String(args.path), new TextDecoder().decode(body));
      return null;
    });
    await expect(state().saveAllData()).rejects.toThrow();
    expect(env.notify.dismiss).not.toHaveBeenCalledWith("save-failed");
    expect(Object.keys(state().failedSaves)).toEqual(["project"]);
    expect(errorsWithId("save-failed")).toHaveLength(1);
  });

  // Two ways a save of both files ends without "project.json" written.
  const refusals: [string, () => void][] = [
    [
      "the session file is not put in place",
      () =>
        env.shell.on("plugin:fs|write_file_atomically", (args, body) => {
          if (String(args.path).endsWith("session.json"))
            throw "failed to write_file_atomically: No space left on device";
          env.shell.writeText(String(args.path), new TextDecoder().decode(body));
          return null;
        }),
    ],
    [
      "project.json is not put in place, nor on the second try",
      () => {
        let refusals = 2;
        env.shell.on("plugin:fs|write_file_atomically", (args, body) => {
          if (refusals > 0 && String(args.path).endsWith("project.json")) {
            refusals -= 1;
            throw "failed to write_file_atomically: Input/output error";
          }
          env.shell.writeText(String(args.path), new TextDecoder().decode(body));
          return null;
        });
      },
    ],
  ];

  it.each(refusals)(
    "writes a project saved alone after %s as it is then, a change made in place included",
    async (_name, refuse) => {
      await startWithSkinProject();
      refuse();
      await expect(state().saveAllData()).rejects.toThrow();
      // Packaging sets an art's record so, without a new project.
      state().project!.arts.thumbnail = { path: "Store Art/Pack_Thumbnail_0.jpg" };
      await state().saveProject();
      expect(onDisk(projectFile())!.arts.thumbnail).toEqual({ path: "Store Art/Pack_Thumbnail_0.jpg" });
    },
  );

  it("is told again when saves fail anew after one succeeded", async () => {
    await startWithSkinProject();
    env.shell.failWrites("No space left on device");
    await expect(state().saveAllData()).rejects.toThrow();
    env.shell.failWrites(null);
    await state().saveAllData();
    env.shell.failWrites("Read-only file system");
    await expect(state().saveProject()).rejects.toThrow();
    expect(errorsWithId("save-failed").map(([text]) => text)).toEqual([
      "Your project could not be saved: There is not enough free space on the disk. Free some space and try again.",
      "Your project could not be saved: The folder cannot be written to: its disk is read-only.",
    ]);
  });

  it("on a full disk at the first tile click keeps the project and says so", async () => {
    env = setupStore();
    await env.startUp();
    env.shell.failWrites("No space left on device");
    await expect(state().createProject("skin")).rejects.toThrow();
    expect(state().project?.packType).toBe("skin");
    expect(errorsWithId("save-failed")).toHaveLength(1);
    env.shell.failWrites(null);
    await state().saveAllData();
    expect(onDisk(projectFile())?.packType).toBe("skin");
  });

  it("that is not a write of the store is shown by the page's report, and a write's only once", async () => {
    await startWithSkinProject();
    state().reportSaveFailure("SkinPackPage", new Error("failed to remove x: Permission denied"));
    expect(errorsWithId("save-failed")).toHaveLength(1);
    env.notify.error.mockClear();
    env.shell.failWrites("No space left on device");
    const failure = await state()
      .saveAllData()
      .catch((caught: unknown) => caught);
    state().reportSaveFailure("SkinPackPage", failure);
    expect(errorsWithId("save-failed")).toHaveLength(1);
  });
});

describe("a save of the settings that the system refuses", () => {
  it("keeps the switch as chosen, says why once, and is written with the next change", async () => {
    env = setupStore();
    await env.startUp();
    env.notify.error.mockClear();
    env.shell.failWrites("No space left on device");
    await expect(state().changeDebug(true)).rejects.toThrow();
    await expect(state().changeAnimatedLayout(false)).rejects.toThrow();
    expect(state().debug).toBe(true);
    const shown = errorsWithId("settings-save-failed");
    expect(shown.map(([text]) => text)).toEqual([
      "Your settings could not be saved: There is not enough free space on the disk. Free some space and try again.",
    ]);
    expect(errorsWithId("save-failed")).toEqual([]);

    env.shell.failWrites(null);
    await state().changeAutoImportFile(true);
    const stored = JSON.parse(env.shell.readText(SETTINGS)!);
    expect([stored.debug, stored.animatedLayout, stored.autoImportFile]).toEqual([true, false, true]);
    expect(env.notify.dismiss).toHaveBeenCalledWith("settings-save-failed");
  });
});

describe("a session that cannot be loaded", () => {
  it("is shown, every save fails rather than pretending, and the next save once it can loads it and writes", async () => {
    env = setupStore();
    let refusing = true;
    env.shell.on("plugin:fs|exists", (args) => {
      if (refusing && String(args.path).includes("/Sessions/")) throw "failed to exists: Permission denied";
      return env.shell.has(String(args.path));
    });
    await expect(env.startUp()).rejects.toThrow("Permission denied");
    const shown = errorsWithId("session-not-loaded");
    expect(shown).toHaveLength(1);
    expect(shown[0]![0]).toContain("The application is not allowed to read or write there");
    await expect(state().createProject("skin")).rejects.toThrow("Permission denied");
    await expect(state().saveProject()).rejects.toThrow("Permission denied");
    expect(errorsWithId("session-not-loaded")).toHaveLength(1);
    expect(env.shell.has(projectFile())).toBe(false);

    refusing = false;
    await state().saveAllData();
    expect(state().loadedSession).toBe(true);
    expect(onDisk(projectFile())?.packType).toBe("skin");
    expect(env.notify.dismiss).toHaveBeenCalledWith("session-not-loaded");
  });
});

describe("a settings file that cannot be read", () => {
  const stored = '{"debug":true,"projectMetadataAuthors":["Ann"],"deleteProjectEveryTime":9,"language":"fr"}';

  it("is kept aside before anything is written, as a damaged one is", async () => {
    env = setupStore();
    env.shell.writeText(SETTINGS, stored);
    env.shell.on("plugin:fs|read_text_file", (args) => {
      if (args.path === SETTINGS) throw `failed to read_text_file ${SETTINGS}: Input/output error`;
      return env.shell.readText(String(args.path));
    });
    await env.startUp();
    expect(env.shell.readText(`${SETTINGS}.bad`)).toBe(stored);
    expect(JSON.parse(env.shell.readText(SETTINGS)!).language).toBe("en");
  });

  it("that cannot be moved aside either is never written over, and the load says so", async () => {
    env = setupStore();
    env.shell.writeText(SETTINGS, stored);
    env.shell.on("plugin:fs|read_text_file", () => {
      throw `failed to read_text_file ${SETTINGS}: Input/output error`;
    });
    env.shell.on("plugin:fs|rename", () => {
      throw "failed to rename: Input/output error";
    });
    await env.startUp();
    await expect(state().changeDebug(false)).rejects.toThrow("not written over");
    expect(env.shell.readText(SETTINGS)).toBe(stored);
    expect(errorsWithId("settings-load-failed")).toHaveLength(1);
  });

  it.each([
    ["the data folder", "plugin:path|resolve_directory"],
    ["the file's existence", "plugin:fs|exists"],
  ])("whose load fails at %s leaves the file as it is", async (_what, command) => {
    env = setupStore();
    env.shell.writeText(SETTINGS, stored);
    let refusing = true;
    const original = (args: Record<string, unknown>) =>
      command === "plugin:fs|exists" ? env.shell.has(String(args.path)) : APPDATA;
    env.shell.on(command, (args) => {
      if (refusing && (command !== "plugin:fs|exists" || args.path === SETTINGS))
        throw `${command}: Input/output error`;
      return original(args);
    });
    await env.startUp().catch(() => undefined);
    refusing = false;
    await state()
      .refreshOnlineLists()
      .catch(() => undefined);
    await state()
      .saveSettings(0)
      .catch(() => undefined);
    expect(env.shell.readText(SETTINGS)).toBe(stored);
  });
});
