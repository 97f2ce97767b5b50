// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Project } from "@/lib/project/model";
import { fs } from "@/lib/shell";
import { ALEX_SKIN } from "@/lib/skins/defaultSkins";
import { createAppStore } from "./appStore";
import { runStartUp } from "./startUp";
import { useStepsStore } from "./stepsStore";
import { APPDATA, passingPackagingSteps, setupStore } from "./testStore";

let env: ReturnType<typeof setupStore>;
afterEach(() => env?.uninstall());

const SESSION_ID = "11111111-2222-4333-8444-555555555555";
const SESSION = `${APPDATA}/Sessions/${SESSION_ID}/session.json`;
const FALLBACK_SESSION = `${APPDATA}/Sessions/session.json`;
const NATIVE_SESSION = { uuid: SESSION_ID, date: "2026-01-01T10:00:00Z", changed: false, app_data_path: APPDATA };
const projectFile = (uuid = "project-1") => `${APPDATA}/Projects/${uuid}/project.json`;
const onDisk = (path: string) => JSON.parse(env.shell.readText(path) ?? "null") as Project | null;
const never = () => new Promise<never>(() => undefined);
const state = () => env.store.getState();

function withSkinResolution(project: Project, skinResolution: "64x64" | "128x128"): Project {
  return { ...project, skinPack: { ...project.skinPack!, skinResolution } };
}

describe("saving while a save runs", () => {
  it("keeps an edit made while the first save looks up the project's folder, in memory and in project.json", async () => {
    env = setupStore();
    await state().loadSession();
    const lookup = env.shell.hold("plugin:fs|exists", (args) => args.path === `${APPDATA}/Projects/project-1`);
    const created = state().createProject("skin");
    await lookup.reached;
    state().setProject(withSkinResolution(state().project!, "64x64"));
    lookup.release();
    await created;
    expect(state().project?.skinPack?.skinResolution).toBe("64x64");
    expect(onDisk(projectFile())?.skinPack?.skinResolution).toBe("64x64");
    expect(onDisk(projectFile())?.dateUpdated).toBe(state().project?.dateUpdated);
  });

  it("writes an edit made while the file is put in place with the save asked for after it", async () => {
    env = setupStore();
    await state().loadSession();
    await state().createProject("skin");
    const write = env.shell.holdWritesOf(projectFile());
    const first = state().saveProject();
    await write.reached;
    state().setProject(withSkinResolution(state().project!, "64x64"));
    const second = state().saveProject();
    write.release();
    await Promise.all([first, second]);
    expect(state().project?.skinPack?.skinResolution).toBe("64x64");
    expect(onDisk(projectFile())?.skinPack?.skinResolution).toBe("64x64");
  });

  it("writes the newest project last when saves are asked for faster than they finish", async () => {
    env = setupStore();
    await state().loadSession();
    await state().createProject("skin");
    const write = env.shell.holdWritesOf(projectFile());
    const saves = [state().saveProject()];
    await write.reached;
    for (const resolution of ["64x64", "128x128"] as const) {
      state().setProject(withSkinResolution(state().project!, resolution));
      saves.push(state().saveProject());
    }
    write.release();
    await Promise.all(saves);
    expect(onDisk(projectFile())?.skinPack?.skinResolution).toBe("128x128");
    // The two saves asked for during the first are one write after it (the first of all, the new
    // project's, was put in place by a rename after its session file).
    expect(
      env.shell.callsOf("plugin:fs|write_file_atomically").filter((args) => args.path === projectFile()),
    ).toHaveLength(2);
    expect(env.shell.callsOf("plugin:fs|rename").filter((args) => args.newPath === projectFile())).toHaveLength(1);
  });

  it.each([
    ["the session file is written", null],
    ["the session file cannot be written", "No space left on device"],
  ])("%s: project.json is written beside it, and put in place only after it", async (_name, refusal) => {
    env = setupStore();
    await state().loadSession();
    await state().createProject("skin");
    const before = env.shell.readText(projectFile());
    state().setProject(withSkinResolution(state().project!, "64x64"));
    const session = env.shell.hold("plugin:fs|write_file_atomically", (args) => args.path === SESSION);
    const projectWrites = () =>
      env.shell.callsOf("plugin:fs|write_file_atomically").filter((args) => String(args.path).includes("/project-1/"));
    const asked = projectWrites().length;
    const saved = state().saveAllData();
    await session.reached;
    await vi.waitFor(() => expect(projectWrites()).toHaveLength(asked + 1));
    expect(env.shell.readText(projectFile())).toBe(before);
    if (refusal) env.shell.failWrites(refusal);
    session.release();
    if (refusal) {
      await expect(saved).rejects.toThrow(refusal);
      expect(env.shell.readText(projectFile())).toBe(before);
      expect(Object.keys(state().failedSaves).sort()).toEqual(["project", "session"]);
    } else {
      await saved;
      expect(onDisk(projectFile())?.skinPack?.skinResolution).toBe("64x64");
      expect(onDisk(projectFile())?.dateUpdated).toBe(state().project?.dateUpdated);
    }
    expect(env.shell.listTree(`${APPDATA}/Projects/project-1`).filter((path) => !path.includes("/out"))).toEqual([
      `${APPDATA}/Projects/project-1/project.json`,
    ]);
  });

  it.each([
    ["quick", true],
    ["slow", false],
  ])(
    "%s clicks on world, skin and texture end as a mash-up in the store, the steps and on disk",
    async (_name, quick) => {
      env = setupStore();
      await state().loadSession();
      await state().createProject("world");
      const write = env.shell.holdWritesOf(projectFile());
      const clicks: Promise<unknown>[] = [];
      for (const kind of ["skin", "texture"] as const) {
        const click = state().createProject(kind);
        clicks.push(click);
        if (!quick) {
          await write.reached;
          write.release();
          await click;
        }
      }
      write.release();
      await Promise.all(clicks);
      expect(state().project?.packType).toBe("mashup");
      expect(onDisk(projectFile())?.packType).toBe("mashup");
      expect(onDisk(SESSION)?.packType ?? (JSON.parse(env.shell.readText(SESSION)!).project as Project).packType).toBe(
        "mashup",
      );
      expect(useStepsStore.getState().sidebarSteps.title).toContain("project.texturePack");
    },
  );
});

describe("start-up", () => {
  it.each([
    ["the first settings file cannot be put in place", "plugin:fs|write_file_atomically", "path", "Permission denied"],
    ["the settings file cannot be looked up", "plugin:fs|exists", "path", "Input/output error"],
  ])("loads the session and saves the run's work when %s, and says so", async (_name, command, pathKey, reason) => {
    env = setupStore();
    // The system refuses that one call on the settings file and nothing else.
    type Handler = (args: Record<string, unknown>, body: Uint8Array | undefined) => unknown;
    const handlers = (env.shell as unknown as { handlers: Map<string, Handler> }).handlers;
    const original = handlers.get(command)!;
    env.shell.on(command, (args, body) => {
      if (String(args[pathKey]).endsWith("/settings.json")) throw `failed on settings.json: ${reason}`;
      return original(args, body);
    });
    await runStartUp(state);
    expect(state().loadedSession).toBe(true);
    expect(env.notify.error).toHaveBeenCalledWith(
      expect.stringContaining(`Your settings could not be loaded or saved (failed on settings.json: ${reason})`),
      {
        id: "settings-load-failed",
        closeButton: true,
      },
    );
    await state().createProject("skin");
    expect(onDisk(projectFile())?.packType).toBe("skin");
  });

  it("opens and saves without waiting for a version list or a changelog that never answer", async () => {
    env = setupStore({}, { fetchChangelog: never });
    env.shell.hold("get_bedrock_windows_versions");
    await runStartUp(state);
    expect(state().loaded).toBe(true);
    expect(state().loadedSession).toBe(true);
    await state().createProject("skin");
    expect(onDisk(projectFile())?.packType).toBe("skin");
  });

  it.each([
    ["the native session file is there", true],
    ["no session file is there", false],
  ])(
    "writes a project made while the identifier is awaited once the session settles, when %s",
    async (_name, native) => {
      env = setupStore();
      if (native) env.shell.writeText(SESSION, JSON.stringify(NATIVE_SESSION, null, 2));
      const identifier = env.shell.hold("get_session_uuid");
      const startUp = runStartUp(state);
      await identifier.reached;
      await state().createProject("world");
      expect(env.shell.has(projectFile())).toBe(false);
      identifier.release();
      await startUp;
      expect(onDisk(projectFile())?.packType).toBe("world");
      const session = JSON.parse(env.shell.readText(SESSION)!);
      expect(session).toEqual({
        ...(native ? NATIVE_SESSION : {}),
        project: expect.objectContaining({ packType: "world" }),
      });
    },
  );

  it("drops a fallback session of an earlier run once the real identifier comes, keeping this run's native members", async () => {
    env = setupStore({ sessionUuid: "" });
    env.shell.writeText(FALLBACK_SESSION, JSON.stringify({ project: { uuid: "earlier-run" } }, null, 4));
    await state().loadSession();
    expect(state().sessionUUID).toBe("");

    env.shell.sessionUuid = SESSION_ID;
    env.shell.writeText(SESSION, JSON.stringify(NATIVE_SESSION, null, 2));
    await state().createProject("skin");
    const saved = JSON.parse(env.shell.readText(SESSION)!);
    expect(Object.keys(saved)).toEqual([...Object.keys(NATIVE_SESSION), "project"]);
    expect(saved).toMatchObject({ ...NATIVE_SESSION, project: { packType: "skin" } });
  });

  it("starts with the documented settings, so a first start removes projects older than 5 days", async () => {
    env = setupStore();
    expect([state().debug, state().deleteProjectEveryTime]).toEqual([false, 5]);
    const DAY = 86_400_000;
    const now = Date.now();
    env.setClock(now);
    env.shell.makeDirs(`${APPDATA}/Projects/stale`);
    env.shell.mtimes.set(`${APPDATA}/Projects/stale`, now - 6 * DAY);
    env.shell.makeDirs(`${APPDATA}/Projects/recent`);
    await env.startUp();
    await state().cleanOldProjects(state().deleteProjectEveryTime);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(env.shell.has(`${APPDATA}/Projects/stale`)).toBe(false);
    expect(env.shell.has(`${APPDATA}/Projects/recent`)).toBe(true);
  });
});

describe("changing the open project", () => {
  it.each(["world_skin", "texture_skin", "dynamic_world_texture"] as const)(
    "refuses the combined type %s with a clear error and changes nothing",
    async (type) => {
      env = setupStore();
      await state().loadSession();
      const project = await state().createProject("world");
      await expect(state().createProject(type)).rejects.toThrow(`"${type}" is not a pack kind or "mashup"`);
      expect(state().project).toEqual(project);
    },
  );

  it("puts every slice's session state back as a fresh store has it", () => {
    env = setupStore();
    const fresh = createAppStore().getState();
    env.store.setState({
      skin: { ...ALEX_SKIN },
      skinOptions: { model: "default", pixelRatio: 2, background: "#fff" },
      viewer: {},
      editingSkin: { ...ALEX_SKIN },
      importState: { ...fresh.importState, importing: true, packFilePath: "/picks/pack.zip" },
      packaging: true,
      passedForPackaging: true,
      outputLogs: [{ type: "INFO", message: "x", date: 0 }],
    });
    const before = state().importState;
    state().resetSession();
    for (const key of [
      "project",
      "skin",
      "skinOptions",
      "viewer",
      "editingSkin",
      "importState",
      "packaging",
      "passedForPackaging",
      "outputLogs",
    ] as const) {
      expect(state()[key], key).toEqual(fresh[key]);
    }
    expect(state().importState).not.toBe(before);
  });
});

describe("project folders from the Settings dialog", () => {
  const PROJECTS = `${APPDATA}/Projects`;

  it.each([
    ["with no project open, the whole folder goes", false, []],
    ["with a project open, every other project goes", true, ["project-1"]],
  ])("Delete Saved Projects %s", async (_name, open, kept) => {
    env = setupStore();
    await state().loadSession();
    if (open) await state().createProject("skin");
    env.shell.writeText(`${PROJECTS}/older/project.json`, "{}");
    await state().deleteSavedProjects();
    expect(env.shell.has(PROJECTS)).toBe(open);
    expect(
      open
        ? env.shell
            .listTree(PROJECTS)
            .filter((path) => !path.slice(PROJECTS.length + 1).includes("/"))
            .map((path) => path.slice(PROJECTS.length + 1))
        : [],
    ).toEqual(kept);
    expect(env.notify.success).toHaveBeenCalledWith("settings.projectsDeleted");
  });

  it("Clear Project Cache says it failed when the projects could not be removed", async () => {
    env = setupStore();
    await state().changeLanguage("en", false);
    await state().loadSession();
    await state().createProject("skin");
    env.shell.on("plugin:fs|remove", () => {
      throw "failed to remove: permission denied";
    });
    await state().clearProjectCache();
    expect(state().project).toBeNull();
    expect(env.notify.success).not.toHaveBeenCalledWith("Cache Cleared");
    expect(env.notify.error).toHaveBeenCalledWith(
      "The projects cache could not be cleared: failed to remove: permission denied",
      { id: "clear-projects-cache-failed" },
    );
    expect(env.notify.dismiss).toHaveBeenCalledWith("clearing-projects-cache");
  });

  it("Clear Project Cache waits for a packaging run, whose archive and tree stay whole", async () => {
    env = setupStore({}, { packagingSteps: passingPackagingSteps() });
    await state().changeLanguage("en", false);
    await state().loadSession();
    await state().createProject("skin");
    env.shell.on("plugin:dialog|save", () => "/home/user/Downloads/pack.zip");
    env.shell.on("package_pack", () => true);
    const zip = env.shell.hold("package_pack");
    const run = state().packageProject(true);
    await zip.reached;
    const clearing = state().clearProjectCache();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(env.notify.info).toHaveBeenCalledWith("A package is already being made; wait for it to finish", {
      id: "packaging-running",
    });
    expect(env.shell.callsOf("plugin:fs|remove")).toEqual([]);
    expect(env.shell.has(`${PROJECTS}/project-1/project.json`)).toBe(true);
    zip.release();
    expect(await run).toBe(true);
    await clearing;
    expect(state().project).toBeNull();
    expect(env.notify.success).toHaveBeenCalledWith("Cache Cleared");
  });

  it("Clear Project Cache leaves an empty package tree for the project that was open", async () => {
    env = setupStore();
    await state().loadSession();
    await state().createProject("skin");
    env.shell.writeText(`${PROJECTS}/other/project.json`, "{}");
    await state().clearProjectCache();
    expect(env.shell.listTree(PROJECTS)).toEqual([`${PROJECTS}/project-1`, `${PROJECTS}/project-1/out`]);
    expect(env.notify.success).toHaveBeenCalledWith("settings.cacheCleared");
  });
});

describe("the channel calls of a save", () => {
  it("makes the session's folder once per run, and again only when it has gone", async () => {
    env = setupStore();
    await state().loadSession();
    await state().createProject("skin");
    const sessionFolder = SESSION.slice(0, SESSION.lastIndexOf("/"));
    const mkdirs = () => env.shell.callsOf("plugin:fs|mkdir").filter((args) => args.path === sessionFolder).length;
    const before = mkdirs();
    for (let save = 0; save < 3; save++) await state().saveAllData();
    expect(mkdirs()).toBe(before);
    env.shell.dirs.delete(sessionFolder);
    env.shell.files.delete(SESSION);
    await state().saveAllData();
    expect(env.shell.readText(SESSION)).toContain('"project"');
    expect(mkdirs()).toBe(before + 1);
  });

  it("asks for nothing but the two files' writes and the project's rename once the first save has found the folders", async () => {
    env = setupStore();
    await state().loadSession();
    await state().createProject("skin");
    const before = env.shell.calls.length;
    for (let save = 0; save < 3; save++) await state().saveAllData();
    const names = env.shell.calls.slice(before).map((call) => call.name);
    const save = ["plugin:fs|write_file_atomically", "plugin:fs|write_file_atomically", "plugin:fs|rename"];
    expect(names).toEqual([...save, ...save, ...save]);
    expect(onDisk(projectFile())?.dateUpdated).toBe(state().project?.dateUpdated);
  });

  it.each([
    ["the first save of the run", false],
    ["a later save", true],
  ])("in %s, writes over a folder standing at the staged name", async (_name, savedBefore) => {
    env = setupStore();
    await state().loadSession();
    const staged = `${APPDATA}/Projects/project-1/.staged.project.json`;
    if (savedBefore) await state().createProject("skin");
    env.shell.writeText(`${staged}/planted.txt`, "in the way");
    if (!savedBefore) await state().createProject("skin");
    state().setProject(withSkinResolution(state().project!, "64x64"));
    await state().saveAllData();
    expect(onDisk(projectFile())?.skinPack?.skinResolution).toBe("64x64");
    expect(env.shell.has(staged)).toBe(false);
    expect(state().failedSaves).toEqual({});
  });

  it("makes the project's folder again when it has gone since the last save", async () => {
    env = setupStore();
    await state().loadSession();
    await state().createProject("skin");
    await fs.remove(`${APPDATA}/Projects`, { recursive: true });
    state().setProject(withSkinResolution(state().project!, "64x64"));
    await state().saveProject();
    expect(onDisk(projectFile())?.skinPack?.skinResolution).toBe("64x64");
    expect(state().failedSaves).toEqual({});
  });
});
