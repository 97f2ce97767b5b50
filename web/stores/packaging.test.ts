// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { archiveFile, art, completeProject, packPart, skin as skinRecord } from "@/lib/packaging/fixtures";
import { fakeImages, fakeUnpack, filesBelow } from "@/lib/packaging/testShell";
import type { Project } from "@/lib/project/model";
import { PackType } from "@/lib/project/packTypes";
import type { ShellArgs } from "@/lib/shell/bridge";
import { failed, succeeded, type StepResult } from "@/lib/stepResult";
import { ANALYTICS_TIME_LIMIT_MS } from "@/lib/analytics/analytics";
import { encodeSkinPng } from "@/lib/skins/png";
import { excludedFoldersFor as excludedFoldersOf } from "@/lib/packaging/composition";
import { packageNameOf } from "./packagingSlice";
import { DEFAULT_PACKAGING_STEPS, type PackagingRun, type PackagingSteps, type WriterRun } from "./packagingSteps";
import { APPDATA, packagingStepsWithFakeImages, setupStore } from "./testStore";

let env: ReturnType<typeof setupStore>;
afterEach(() => env?.uninstall());

const OUT = `${APPDATA}/Projects/project-1/out`;
const DOWNLOADS = "/home/user/Downloads";
const state = () => env.store.getState();
const flags = () => {
  const { outputZipFile, packagingError, packaging, packagingRunning } = state();
  return { outputZipFile, packagingError, packaging, packagingRunning };
};

type WriterOverrides = Partial<PackagingSteps["writers"]>;

/** Steps that pass and note what ran; a test swaps in the one it is about. */
function recordingSteps(overrides: Partial<Omit<PackagingSteps, "writers">> = {}, writers: WriterOverrides = {}) {
  const ran: string[] = [];
  const writer =
    (name: string, named: boolean): WriterRun =>
    async (_run, packageName) => {
      ran.push(named ? `${name}:${packageName}` : name);
      return succeeded;
    };
  const steps: PackagingSteps = {
    ...DEFAULT_PACKAGING_STEPS,
    checkPackForms: async () => succeeded,
    clearOutFolders: async () => {
      ran.push("clear");
      return true;
    },
    writers: {
      skin: writer("skin", true),
      world: writer("world", false),
      dynamicWorld: writer("dynamicWorld", false),
      texture: writer("texture", true),
      addon: writer("addon", false),
      ...writers,
    },
    saveAllArts: async () => {
      ran.push("arts");
      return succeeded;
    },
    renameArts: async (run) => {
      ran.push(`rename:${run.packageName}`);
    },
    ...overrides,
  };
  return { steps, ran };
}

interface Setup {
  project?: Project;
  steps?: Partial<Omit<PackagingSteps, "writers">>;
  writers?: WriterOverrides;
  /** What the save dialog answers; a function sees the dialog's options. */
  save?: string | null | ((args: ShellArgs) => unknown);
  zipAnswer?: unknown;
  trackAnalytic?: (name: string, value: unknown) => void;
}

async function setup({
  project = completeProject(PackType.SKIN),
  steps,
  writers,
  save = `${DOWNLOADS}/out.zip`,
  zipAnswer = true,
  trackAnalytic,
}: Setup = {}) {
  const recording = recordingSteps(steps, writers);
  env = setupStore({}, { packagingSteps: recording.steps, ...(trackAnalytic ? { trackAnalytic } : {}) });
  env.shell.on("plugin:dialog|save", (args) => (typeof save === "function" ? save(args) : save));
  env.shell.on("package_pack", () => zipAnswer);
  await state().changeLanguage("en", false);
  await state().loadSession();
  state().setProject(project);
  return recording;
}

const named = (type: PackType, name: string) => {
  const project = completeProject(type);
  for (const pack of [
    project.worldPack?.world,
    project.dynamicWorldPack?.world,
    project.skinPack,
    project.texturePack,
  ]) {
    if (pack) pack.texts[0]!.packName = name;
  }
  return project;
};

const unnamed = (type: PackType) => named(type, "");
const errorToasts = () =>
  env.notify.error.mock.calls.map(([text, options]) => [text, (options as { id?: string } | undefined)?.id]);

describe("a packaging run", () => {
  it("zips the tree, saves the project, brings the window forward and says so once the archive is written", async () => {
    const { ran } = await setup({ project: named(PackType.WORLD_SKIN, "My Castle") });
    expect(await state().packageProject(false)).toBe(true);
    expect(ran).toEqual(["clear", "world", "skin:MyCastle", "arts", "rename:MyCastle"]);
    expect(env.shell.callsOf("package_pack")).toEqual([{ path: `${OUT}/`, finalFilePath: `${DOWNLOADS}/out.zip` }]);
    expect(env.shell.callsOf("plugin:dialog|save")[0]).toEqual({
      options: { defaultPath: `${DOWNLOADS}/MyCastle.zip`, filters: [{ name: "Zip File", extensions: ["zip"] }] },
    });
    expect(env.shell.callsOf("bring_to_front")).toHaveLength(1);
    expect(JSON.parse(env.shell.readText(`${APPDATA}/Projects/project-1/project.json`)!).uuid).toBe("project-1");
    expect(env.notify.success).toHaveBeenCalledWith("Project packaged successfully", {
      id: "packaged-successfully",
      closeButton: true,
    });
    expect(flags()).toMatchObject({
      outputZipFile: `${DOWNLOADS}/out.zip`,
      packagingError: false,
      packaging: false,
      packagingRunning: false,
    });
    const logged = state().outputLogs.map((entry) => entry.message);
    expect(logged).toContain("[INFO] [packaging] [handlePackaging] → Checking world_skin Files and Forms [END]");
  });

  it.each<[string, PackType, string[]]>([
    ["skin", PackType.SKIN, ["skin:unfinishedSkinPack"]],
    ["world", PackType.WORLD, ["world"]],
    ["dynamic world", PackType.DYNAMIC_WORLD, ["dynamicWorld"]],
    ["texture", PackType.TEXTURE_PACK, ["texture:unfinishedTexturePack"]],
    ["add-on", PackType.ADD_ON, ["addon"]],
    [
      "world and texture: the texture writer gets the run's unfinished name",
      PackType.WORLD_TEXTURE,
      ["world", "texture:unfinishedWorld_texturePack"],
    ],
    ["dynamic world and skin", PackType.DYNAMIC_WORLD_SKIN, ["dynamicWorld", "skin:unfinishedDynamic_world_skinPack"]],
    ["texture and skin", PackType.TEXTURE_SKIN, ["skin:unfinishedTexture_skinPack", "texture:unfinishedTexturePack"]],
    ["mash-up with a world", PackType.MASHUP, ["skin:unfinishedMashupPack", "texture:unfinishedTexturePack", "world"]],
  ])("runs the writers of a %s project in order", async (_name, type, writers) => {
    const { ran } = await setup({ project: unnamed(type) });
    await state().packageProject(true);
    expect(ran.filter((step) => step !== "clear" && step !== "arts" && !step.startsWith("rename"))).toEqual(writers);
  });

  it("gives the texture writer the texture pack's own name next to a named world", async () => {
    const project = named(PackType.WORLD_TEXTURE, "");
    project.worldPack!.world.texts[0]!.packName = "My Castle";
    project.texturePack!.texts[0]!.packName = "Shiny Blocks";
    const { ran } = await setup({ project });
    await state().packageProject(false);
    expect(ran).toContain("texture:ShinyBlocks");
    expect(ran).toContain("rename:MyCastle");
  });

  it("runs the dynamic world writer for a mash-up that holds a dynamic world, and leaves its db folders out", async () => {
    const project = completeProject(PackType.MASHUP);
    project.dynamicWorldPack = completeProject(PackType.DYNAMIC_WORLD).dynamicWorldPack;
    project.worldPack = null;
    const { ran } = await setup({ project });
    expect(await state().packageProject(false)).toBe(true);
    expect(ran).toContain("dynamicWorld");
    expect(ran).not.toContain("world");
    expect(env.shell.callsOf("package_pack")[0]?.excludedFolders).toEqual(["db"]);
  });

  it.each<[PackType, string[] | undefined]>([
    [PackType.DYNAMIC_WORLD, ["db"]],
    [PackType.DYNAMIC_WORLD_SKIN, ["db"]],
    [PackType.DYNAMIC_WORLD_TEXTURE, ["db"]],
    [PackType.WORLD, undefined],
    [PackType.MASHUP, undefined],
    [PackType.SKIN, undefined],
  ])("leaves the db folders of a %s project out: %j", async (type, excluded) => {
    expect(excludedFoldersOf(completeProject(type))).toEqual(excluded);
    await setup({ project: completeProject(type) });
    await state().packageProject(false);
    const call = env.shell.callsOf("package_pack")[0]!;
    expect(call.excludedFolders).toEqual(excluded);
    expect("excludedFiles" in call).toBe(false);
  });
});

describe("a run that does not write its archive", () => {
  it("shows the unknown error and no success when the archive cannot be written", async () => {
    await setup({ zipAnswer: false });
    expect(await state().packageProject(false)).toBe(false);
    expect(env.notify.success).not.toHaveBeenCalled();
    expect(errorToasts()).toContainEqual(["Unknown Error please check LOGS", "zipping-error"]);
    expect(flags()).toMatchObject({ outputZipFile: undefined, packagingError: true });
    expect(env.shell.callsOf("bring_to_front")).toEqual([]);
  });

  it("treats a zip command that fails as an archive not written", async () => {
    await setup();
    env.shell.on("package_pack", () => {
      throw new Error("failed to create the archive");
    });
    expect(await state().packageProject(false)).toBe(false);
    expect(errorToasts()).toContainEqual(["Unknown Error please check LOGS", "zipping-error"]);
    expect(state().outputZipFile).toBeUndefined();
  });

  it.each([
    [
      "a full disk",
      "Error writing zip file: cannot write the archive: No space left on device (cause: disk-full)",
      "There is not enough free space on the disk. Free some space and try again.",
    ],
    [
      "an output folder removed before the archive",
      `cannot write the archive ${DOWNLOADS}/gone/out.zip: the folder it goes into is gone (No such file or directory) (cause: folder-gone)`,
      "The folder chosen for the package is gone. Choose another place for it.",
    ],
    [
      "an output folder the application may not write in",
      `cannot write the archive in ${DOWNLOADS}: Permission denied (cause: permission-denied)`,
      "The application may not write in the folder chosen for the package. Choose another folder.",
    ],
    [
      "a project file it may not read",
      `cannot list ${OUT}/Content: Permission denied (cause: permission-denied)`,
      "The application is not allowed to read or write there; check that folder's permissions.",
    ],
    [
      "an archive that lacks a file",
      "the archive lacks Content/world_template/level.dat",
      "The package was not complete (Content/world_template/level.dat is missing or differs), so it was not saved; an earlier package there is kept.",
    ],
  ])("says the cause when the archive is refused for %s", async (_case, refusal, toast) => {
    await setup();
    env.shell.on("package_pack", () => {
      throw refusal;
    });
    expect(await state().packageProject(false)).toBe(false);
    expect(errorToasts()).toContainEqual([toast, "zipping-error"]);
    expect(env.notify.success).not.toHaveBeenCalled();
  });

  it("clears the success of an earlier run as soon as a new one starts", async () => {
    await setup();
    await state().packageProject(false);
    expect(state().outputZipFile).toBeDefined();
    env.shell.on("package_pack", () => false);
    await state().packageProject(false);
    expect(state().outputZipFile).toBeUndefined();
  });

  it("ends quietly after the clearing when the save dialog is cancelled", async () => {
    const { ran } = await setup({ save: null });
    expect(await state().packageProject(false)).toBe(false);
    expect(ran).toEqual(["clear"]);
    expect(errorToasts()).toEqual([["You have to select an output folder", "no-output-folder"]]);
    expect(flags()).toMatchObject({ packagingError: false, packaging: false });
    expect(env.shell.callsOf("package_pack")).toEqual([]);
  });

  it.each([
    ["the tree itself", `${OUT}`],
    ["a file inside it", `${OUT}/Content/package.zip`],
    ["a file inside it by another spelling", `${APPDATA}/Projects/project-1/x/../out/Store Art/package.zip`],
  ])("refuses %s as the output file before anything is written", async (_name, path) => {
    const { ran } = await setup({ save: path });
    expect(await state().packageProject(false)).toBe(false);
    expect(ran).toEqual(["clear"]);
    expect(errorToasts()).toContainEqual([
      "Choose an output file outside the project's folder",
      "output-inside-project",
    ]);
    expect(env.shell.callsOf("package_pack")).toEqual([]);
  });

  it("takes a file next to the tree, whose name only starts like it", async () => {
    await setup({ save: `${APPDATA}/Projects/project-1/out.zip` });
    expect(await state().packageProject(false)).toBe(true);
  });

  it("stops at a failed writer with its toast, runs no later writer and writes no archive", async () => {
    const { ran } = await setup({
      project: completeProject(PackType.WORLD_SKIN),
      writers: { world: async () => failed("pack.errors.mapPackNeedsDescription", "bw.worldPack") },
    });
    expect(await state().packageProject(false)).toBe(false);
    expect(errorToasts()).toEqual([["You need to set a description for the World Pack", "world-pack-error"]]);
    expect(ran.some((step) => step.startsWith("skin") || step === "arts")).toBe(false);
    expect(state().packagingError).toBe(true);
    expect(env.shell.callsOf("package_pack")).toEqual([]);
  });

  it("writes no archive when a single file of the tree failed, and names the step it failed in", async () => {
    const iconFailed = async (run: PackagingRun): Promise<StepResult> => {
      run.logError("Icon file is null at pack_icon.png");
      run.fileFailed("pack.errors.packaging.failedToSaveResourcePackFile");
      run.fileFailed("pack.errors.packaging.failedToSaveBehaviorPackFile");
      return succeeded;
    };
    await setup({ project: completeProject(PackType.WORLD), writers: { world: iconFailed } });
    expect(await state().packageProject(false)).toBe(false);
    expect(env.shell.callsOf("package_pack")).toEqual([]);
    expect(env.notify.success).not.toHaveBeenCalled();
    expect(errorToasts()).toContainEqual(["Failed to save Resource Pack File", "packaging-file-failed"]);
  });

  it("stops at failed artwork in a normal run and goes past it in an unfinished one", async () => {
    const steps = { saveAllArts: async () => failed("pack.errors.notEnoughFavoriteMarketing") };
    await setup({ steps });
    expect(await state().packageProject(false)).toBe(false);
    expect(errorToasts()).toEqual([["You need to favorite at least 5 marketing arts", "save-arts-error"]]);
    await setup({ steps });
    expect(await state().packageProject(true)).toBe(true);
  });

  it("checks the artwork and the forms of a normal run before anything is touched, and skips both in an unfinished one", async () => {
    const project = completeProject(PackType.WORLD);
    project.arts.keyArt = null;
    const forms = vi.fn(async () => failed("pack.errors.mapPackNeedsFile", "bw.worldPack"));
    let recording = await setup({ project, steps: { checkPackForms: forms } });
    expect(await state().packageProject(false)).toBe(false);
    expect(errorToasts()).toEqual([["Key Art image not found", "world-pack-error"]]);
    expect(recording.ran).toEqual([]);
    expect(env.shell.callsOf("plugin:dialog|save")).toEqual([]);

    project.arts.keyArt = completeProject(PackType.WORLD).arts.keyArt;
    recording = await setup({ project, steps: { checkPackForms: forms } });
    expect(await state().packageProject(false)).toBe(false);
    expect(errorToasts()).toEqual([["You need to set a file for the World Pack", "world-pack-error-check"]]);
    expect(recording.ran).toEqual([]);
    const logged = state().outputLogs.map((entry) => entry.message);
    expect(logged).toContain("[INFO] [packaging] [handlePackaging] → Checking world Files and Forms");
    expect(logged.some((message) => message.endsWith("Files and Forms [END]"))).toBe(false);

    project.arts.keyArt = null;
    const unfinishedForms = vi.fn(async () => failed("pack.errors.mapPackNeedsFile", "bw.worldPack"));
    await setup({ project, steps: { checkPackForms: unfinishedForms } });
    expect(await state().packageProject(true)).toBe(true);
    expect(unfinishedForms).not.toHaveBeenCalled();
  });
});

describe("one run at a time", () => {
  it("refuses a second run while the first waits for its save dialog, and takes one once it has ended", async () => {
    const { ran } = await setup();
    const dialog = env.shell.hold("plugin:dialog|save");
    const first = state().packageProject(false);
    await dialog.reached;
    expect(state().packagingRunning).toBe(true);
    expect(await state().packageProject(true)).toBe(false);
    expect(env.notify.info).toHaveBeenCalledWith("A package is already being made; wait for it to finish", {
      id: "packaging-running",
    });
    dialog.release();
    expect(await first).toBe(true);
    expect(ran.filter((step) => step === "clear")).toHaveLength(1);
    expect(await state().packageProject(false)).toBe(true);
    expect(env.shell.callsOf("package_pack")).toHaveLength(2);
  });

  it("settles only once the run and the writes it held have ended", async () => {
    await setup();
    const zip = env.shell.hold("package_pack");
    const running = state().packageProject(false);
    await zip.reached;
    let settled = false;
    const settling = state()
      .whenPackagingSettled()
      .then(() => (settled = true));
    await state().writeIntoTree("project-1", async () => {
      expect(state().packagingRunning).toBe(false);
    });
    await Promise.resolve();
    expect(settled).toBe(false);
    zip.release();
    await running;
    await settling;
    expect(settled).toBe(true);
  });

  it("does nothing without an open project", async () => {
    await setup();
    state().resetSession();
    expect(await state().packageProject(false)).toBe(false);
    expect(env.shell.calls).not.toContainEqual(expect.objectContaining({ name: "plugin:dialog|save" }));
  });
});

describe("what a run leaves in the project", () => {
  it("keeps what the writers changed in the project that is saved, and nothing of a run in the record it started from", async () => {
    const project = completeProject(PackType.SKIN);
    const stamp = async (working: Project) => {
      working.skinPack!.manifest.header.uuid = "11111111-1111-4111-8111-111111111111";
      working.skinPack!.skinList[0]!.file_path = "Content/skin_pack/Red.png";
      return succeeded;
    };
    await setup({ project, writers: { skin: (run) => stamp(run.project) } });
    await state().packageProject(false);
    const saved = JSON.parse(env.shell.readText(`${APPDATA}/Projects/project-1/project.json`)!) as Project;
    expect(saved.skinPack!.manifest.header.uuid).toBe("11111111-1111-4111-8111-111111111111");
    expect(state().project!.skinPack!.skinList[0]!.file_path).toBe("Content/skin_pack/Red.png");
    expect(project.skinPack!.skinList[0]!.file_path).toBe("");
  });

  it.each([
    ["a named world", named(PackType.WORLD, "My Castle"), "MyCastle"],
    ["a name that is all dots", named(PackType.WORLD, ".."), "unfinishedWorldPack"],
    ["a name of no usable characters", named(PackType.SKIN, "日本"), "unfinishedSkinPack"],
    ["no name", unnamed(PackType.DYNAMIC_WORLD_TEXTURE), "unfinishedDynamic_world_texturePack"],
  ])("names the package of %s", (_name, project, expected) => {
    expect(packageNameOf(project)).toBe(expected);
  });
});

describe("the usage event", () => {
  it("is waited for until it is sent", async () => {
    let send: () => void = () => undefined;
    const trackAnalytic = vi.fn(() => new Promise<void>((resolve) => (send = resolve)));
    await setup({ trackAnalytic });
    let posted = false;
    const posting = state()
      .postPackagedType(PackType.SKIN)
      .then(() => (posted = true));
    await Promise.resolve();
    expect(trackAnalytic).toHaveBeenCalledWith("exportedPackagedType", "skin");
    expect(posted).toBe(false);
    send();
    await posting;
    expect(posted).toBe(true);
  });

  it("is given up at the time limit of the usage events when the host never answers", async () => {
    const trackAnalytic = vi.fn(() => new Promise<never>(() => undefined));
    await setup({ trackAnalytic });
    vi.useFakeTimers();
    try {
      let posted = false;
      const posting = state()
        .postPackagedType(PackType.SKIN)
        .then(() => (posted = true));
      await vi.advanceTimersByTimeAsync(ANALYTICS_TIME_LIMIT_MS - 1);
      expect(posted).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      await posting;
      expect(posted).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it("never lets a failing sender reach the page", async () => {
    await setup({
      trackAnalytic: () => {
        throw new Error("no host");
      },
    });
    await expect(state().postPackagedType(PackType.WORLD)).resolves.toBeUndefined();
  });
});

describe("a run with the real tree writers", () => {
  async function realSetup(project: Project, save: string | null) {
    env = setupStore({}, { packagingSteps: packagingStepsWithFakeImages() });
    env.shell.on("decompress_zip_file", fakeUnpack(env.shell));
    env.shell.on("plugin:dialog|save", () => save);
    env.shell.on("package_pack", () => true);
    await state().changeLanguage("en", false);
    await state().loadSession();
    state().setProject(project);
  }

  const worldProject = () => {
    const project = named(PackType.WORLD, "My Castle");
    const entries = { "level.dat": "level", "levelname.txt": "old", "db/": "", "db/CURRENT": "manifest" };
    project.worldPack!.world.file = new File([JSON.stringify(entries)], "castle.mcworld");
    project.arts.worldIcon = completeProject(PackType.WORLD).arts.keyArt;
    return project;
  };

  it("writes the world, its artwork and its thumbnail, then zips the tree", async () => {
    await realSetup(worldProject(), `${DOWNLOADS}/castle.zip`);
    expect(await state().packageProject(false)).toBe(true);
    const files = filesBelow(env.shell, OUT);
    expect(files).toEqual(
      expect.arrayContaining([
        "Content/world_template/level.dat",
        "Content/world_template/db/CURRENT",
        "Content/world_template/manifest.json",
        "Content/world_template/world_icon.jpeg",
        "Marketing Art/MyCastle_MarketingKeyArt.jpg",
        "Store Art/MyCastle_Thumbnail_0.jpg",
      ]),
    );
    expect(env.shell.readText(`${OUT}/Content/world_template/levelname.txt`)).toBe("My Castle");
    expect(env.shell.callsOf("package_pack")).toHaveLength(1);
    const saved = JSON.parse(env.shell.readText(`${APPDATA}/Projects/project-1/project.json`)!) as Project;
    expect(saved.worldPack!.world.manifest.header.uuid).toBe(state().project!.worldPack!.world.manifest.header.uuid);
  });

  it("keeps what the creator edits while a writer and the zip wait, and brings in what the run made", async () => {
    await realSetup(worldProject(), `${DOWNLOADS}/castle.zip`);
    const unpack = env.shell.hold("decompress_zip_file");
    const zip = env.shell.hold("package_pack");
    const edit = (change: (project: Project) => Project) => state().setProject(change(state().project!));
    const running = state().packageProject(false);
    await unpack.reached;
    edit((project) => ({
      ...project,
      worldPack: {
        ...project.worldPack!,
        world: {
          ...project.worldPack!.world,
          texts: [{ ...project.worldPack!.world.texts[0]!, packDescription: "typed while it unpacked" }],
        },
      },
    }));
    unpack.release();
    await zip.reached;
    edit((project) => ({ ...project, arts: { ...project.arts, panorama: null } }));
    zip.release();
    expect(await running).toBe(true);
    const live = state().project!;
    expect(live.worldPack!.world.texts[0]!.packDescription).toBe("typed while it unpacked");
    expect(live.arts.panorama).toBeNull();
    expect(live.worldPack!.world.manifest.header.uuid).toMatch(/^[0-9a-f-]{36}$/);
    expect(live.arts.thumbnail?.path).toBe("Store Art/MyCastle_Thumbnail_0.jpg");
    const saved = JSON.parse(env.shell.readText(`${APPDATA}/Projects/project-1/project.json`)!) as Project;
    expect(saved.worldPack!.world.texts[0]!.packDescription).toBe("typed while it unpacked");
    expect(saved.arts.panorama).toBeNull();
  });

  it("resolves the project's folder once for the whole run", async () => {
    await realSetup(worldProject(), `${DOWNLOADS}/castle.zip`);
    const zip = env.shell.hold("package_pack");
    const before = env.shell.callsOf("plugin:path|resolve_directory").length;
    const running = state().packageProject(false);
    await zip.reached;
    const resolved = env.shell.callsOf("plugin:path|resolve_directory").slice(before);
    zip.release();
    await running;
    expect(resolved.filter((args) => args.directory === "AppData")).toHaveLength(1);
  });

  it("removes only the two artwork folders when the save dialog is cancelled", async () => {
    await realSetup(worldProject(), null);
    for (const file of [
      "Content/world_template/level.dat",
      "Content/world_template/db/CURRENT",
      "Marketing Art/old.jpg",
      "Store Art/old.jpg",
    ]) {
      env.shell.writeText(`${OUT}/${file}`, "kept?");
    }
    expect(await state().packageProject(false)).toBe(false);
    expect(filesBelow(env.shell, OUT)).toEqual([
      "Content/world_template/db/CURRENT",
      "Content/world_template/level.dat",
    ]);
    expect(env.notify.error).toHaveBeenCalledWith("You have to select an output folder", { id: "no-output-folder" });
  });
});

describe("edits made while the archive is being written", () => {
  const SKIN_PACK = `${OUT}/Content/skin_pack`;
  type Edit = [string, () => unknown | Promise<unknown>, (saved: Project) => void];

  function editedProject(): Project {
    const project = named(PackType.WORLD_SKIN, "My Castle");
    const bytes = (name: string) => {
      const data = new Uint8Array(64 * 64 * 4).fill(name.length * 20);
      return new File([encodeSkinPng({ width: 64, height: 64, data }) as BlobPart], `${name}.png`, {
        type: "image/png",
      });
    };
    project.skinPack!.skinList = ["Red", "Blue", "Gold"].map((name) =>
      skinRecord(name, { url_blob_path: `blob:${name}`, file: bytes(name) }),
    );
    project.worldPack!.behaviorPack = {
      ...packPart("behavior", "castle_bp", "Castle Tools"),
      file: archiveFile("tools.mcpack", { "scripts/main.js": "run()" }),
    };
    project.arts.marketingArts = [0, 1, 2, 3, 4, 5].map((index) => ({
      ...art(`marketing${index}.jpg`),
      favorite: index !== 2,
    }));
    return project;
  }

  const skins = (project: Project) => project.skinPack!.skinList.map((entry) => entry.name);
  const shots = (project: Project) => project.arts.marketingArts.map((entry) => String(entry.url_blob_path));

  it.each<Edit>([
    [
      "a favourite toggled",
      () => state().toggleFavouriteMarketingArt(2),
      (saved) => {
        const shot = saved.arts.marketingArts.find((entry) => entry.url_blob_path === "blob:marketing2.jpg")!;
        expect(shot.favorite).toBe(true);
        expect(shot.path).toBe("Marketing Art/MyCastle_MarketingScreenshot_5.jpg");
      },
    ],
    [
      "a screenshot moved",
      () => state().moveArt("marketingArts", 0, 1),
      (saved) => expect(shots(saved).slice(0, 2)).toEqual(["blob:marketing1.jpg", "blob:marketing0.jpg"]),
    ],
    [
      "a skin deleted",
      () => state().updateSkinFile(state().project!.skinPack!.skinList[0]!, true),
      (saved) => expect(skins(saved)).toEqual(["Blue", "Gold"]),
    ],
    [
      "a skin added",
      () =>
        state().updateProject((open) => ({
          ...open,
          skinPack: {
            ...open.skinPack!,
            skinList: [...open.skinPack!.skinList, skinRecord("Green", { url_blob_path: "blob:Green" })],
          },
        })),
      (saved) => {
        expect(skins(saved)).toEqual(["Red", "Blue", "Gold", "Green"]);
        expect(saved.skinPack!.skinList[3]!.file_path).toBe("");
        expect(saved.skinPack!.skinList[1]!.file_path).toBe(`${SKIN_PACK}/custom_Blue.png`);
      },
    ],
    [
      "two skins reordered",
      async () => {
        state().updateProject((open) => {
          const [red, blue, gold] = open.skinPack!.skinList;
          return { ...open, skinPack: { ...open.skinPack!, skinList: [blue!, red!, gold!] } };
        });
        await state().refreshSkinsJson();
      },
      (saved) => expect(skins(saved)).toEqual(["Blue", "Red", "Gold"]),
    ],
    [
      "a skin renamed",
      () => state().updateSkin({ ...state().project!.skinPack!.skinList[1]!, name: "Navy" }),
      (saved) => {
        expect(skins(saved)).toEqual(["Red", "Navy", "Gold"]);
        expect(saved.skinPack!.skinList[1]!.url_blob_path).toBe("blob:Blue");
      },
    ],
    [
      "the key art replaced",
      () =>
        state().updateProject((open) => ({
          ...open,
          arts: { ...open.arts, keyArt: art("new-key.jpg"), thumbnail: null },
        })),
      (saved) => {
        expect(saved.arts.keyArt).toMatchObject({ url_blob_path: "blob:new-key.jpg", path: "" });
        expect(saved.arts.thumbnail).toBeNull();
      },
    ],
    [
      "the key art deleted",
      () => state().deleteArt("keyArt"),
      (saved) => expect([saved.arts.keyArt, saved.arts.thumbnail]).toEqual([null, null]),
    ],
    [
      "the world's behavior pack reset",
      () => state().resetWorld("BEHAVIOR_PACK"),
      (saved) => expect(saved.worldPack!.behaviorPack).toBeUndefined(),
    ],
    [
      "a text typed in another language",
      () =>
        state().updateProject((open) => ({
          ...open,
          skinPack: {
            ...open.skinPack!,
            texts: [
              { ...open.skinPack!.texts[0]!, packTextLanguage: "fr_FR.lang", packName: "Chevaliers" },
              open.skinPack!.texts[0]!,
            ],
          },
        })),
      (saved) =>
        expect(saved.skinPack!.texts.map((entry) => [entry.packTextLanguage, entry.packName])).toEqual([
          ["fr_FR.lang", "Chevaliers"],
          ["en_US.lang", "My Castle"],
        ]),
    ],
  ])("%s: the archive is what the run wrote, and the project holds the edit", async (_name, edit, check) => {
    await realTreeSetup(editedProject());
    const zip = env.shell.hold("package_pack");
    let archived: Map<string, string> | undefined;
    env.shell.on("package_pack", () => {
      archived = treeContents();
      return true;
    });
    const running = state().packageProject(false);
    await zip.reached;
    const written = treeContents();
    await edit();
    zip.release();
    expect(await running).toBe(true);
    expect(archived).toEqual(written);
    const listed = JSON.parse(archived!.get("Content/skin_pack/skins.json")!) as { skins: { texture: string }[] };
    for (const { texture } of listed.skins) expect(archived!.has(`Content/skin_pack/${texture}`)).toBe(true);
    await state().whenTreeFree("project-1");
    check(JSON.parse(env.shell.readText(`${APPDATA}/Projects/project-1/project.json`)!) as Project);
    check(state().project!);
  });

  it("brings the held writes into the tree once the run has ended", async () => {
    await realTreeSetup(editedProject());
    const zip = env.shell.hold("package_pack");
    const running = state().packageProject(false);
    await zip.reached;
    await state().resetWorld("BEHAVIOR_PACK");
    await state().updateSkinFile(state().project!.skinPack!.skinList[0]!, true);
    expect(env.notify.info).toHaveBeenCalledWith(
      "A package is being made; your change is kept and reaches the project's files once the package is finished",
      { id: "applied-after-packaging" },
    );
    expect(env.shell.has(`${OUT}/Content/world_template/behavior_packs/castle_bp/scripts/main.js`)).toBe(true);
    zip.release();
    await running;
    await state().whenTreeFree("project-1");
    expect(filesBelow(env.shell, OUT).some((path) => path.includes("behavior_packs/castle_bp"))).toBe(false);
    const listed = JSON.parse(env.shell.readText(`${SKIN_PACK}/skins.json`)!) as { skins: { texture: string }[] };
    expect(listed.skins.map((entry) => entry.texture)).toEqual(["custom_Blue.png", "custom_Gold.png"]);
  });

  it("leaves a pack reset since the last run out of the next archive, whose lists name only what it holds", async () => {
    await realTreeSetup(editedProject());
    let archived: string[] = [];
    env.shell.on("package_pack", () => {
      archived = filesBelow(env.shell, OUT);
      return true;
    });
    expect(await state().packageProject(false)).toBe(true);
    expect(archived).toContain("Content/world_template/world_behavior_packs.json");
    await state().resetWorld("BEHAVIOR_PACK");
    expect(await state().packageProject(false)).toBe(true);
    expect(archived.filter((path) => path.includes("behavior_pack"))).toEqual([]);
  });

  async function realTreeSetup(project: Project) {
    const steps = { ...packagingStepsWithFakeImages(), checkPackForms: async () => succeeded };
    env = setupStore({}, { packagingSteps: steps, imageBackend: fakeImages });
    env.shell.on("decompress_zip_file", fakeUnpack(env.shell));
    env.shell.on("plugin:dialog|save", () => `${DOWNLOADS}/castle.zip`);
    await state().changeLanguage("en", false);
    await state().loadSession();
    state().setProject(project);
  }

  function treeContents(): Map<string, string> {
    return new Map(filesBelow(env.shell, OUT).map((path) => [path, env.shell.readText(`${OUT}/${path}`) ?? ""]));
  }
});
