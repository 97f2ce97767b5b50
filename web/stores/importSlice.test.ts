// @vitest-environment jsdom
// The import slice's state and the order of its steps: what the dialog shows of a pick and of a
// run, what a failed step leaves, and how a run meets a packaging run on the same tree.
import { afterEach, describe, expect, it, vi } from "vitest";
import { projectToJson, newProject } from "@/lib/project/model";
import { ImportStatus } from "@/lib/import/importRun";
import { manifests, zipBytes } from "@/lib/import/testing/packFixtures";
import { looks, skinPackFiles, skinPackWithoutSkins, worldFiles } from "@/lib/import/testing/samplePicks";
import { filesBelow } from "@/lib/packaging/testShell";
import type { Project } from "@/lib/project/model";
import { succeeded } from "@/lib/stepResult";
import { DEFAULT_PACKAGING_STEPS, type PackagingSteps } from "./packagingSteps";
import { passingPackagingSteps } from "./testStore";
import {
  DOWNLOADS,
  env,
  offerArchive,
  openWorldProject,
  PROJECTS,
  started,
  state,
  unpackLikeNative,
} from "./importTestStore";

afterEach(() => env?.uninstall());

describe("picking", () => {
  it("leaves the analysis and the open project as they were when the pick is cancelled", async () => {
    await started();
    offerArchive("Skins.zip", skinPackFiles);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(true);
    const open = openWorldProject();
    const before = state().importState;
    env.shell.on("plugin:dialog|open", () => null);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(false);
    expect(state().importState).toBe(before);
    expect(state().project).toBe(open);
  });

  it("does not put a fresh analysis into the open project before it is imported", async () => {
    await started();
    const open = openWorldProject();
    offerArchive("Skins.zip", skinPackFiles);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(true);
    expect(state().importState.packAnalysis?.isSkinPack).toBe(true);
    expect(state().project).toBe(open);
  });

  it.each<[string, Uint8Array, RegExp]>([
    ["broken.zip", Uint8Array.from([1, 2, 3, 4]), /cannot be read/i],
    [
      "hostile.zip",
      zipBytes([["../../outside/manifest.json", manifests.behavior]]),
      /outside its folder: \.\.\/\.\.\/outside\/manifest\.json/,
    ],
  ])("says in the dialog why %s cannot be imported", async (name, bytes, message) => {
    await started();
    env.shell.files.set(`${DOWNLOADS}/${name}`, bytes);
    env.shell.on("plugin:dialog|open", () => `${DOWNLOADS}/${name}`);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(false);
    expect(state().importPickError).toMatch(message);
    expect(state().importState.packAnalysis).toBeNull();
  });
});

describe("importing", () => {
  it("makes a skin pack archive a new project, unpacked into its package tree with its skins loaded", async () => {
    await started();
    const archive = offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    const result = await state().importPack("NORMAL");
    expect(result.error).toBeNull();
    const project = state().project!;
    expect(project).toMatchObject({ packType: "skin", creationType: "import", uuid: "project-1" });
    expect(project.paths).toEqual({
      basePath: `${PROJECTS}/project-1`,
      outPath: `${PROJECTS}/project-1/out`,
      fileOrFolderPath: archive,
    });
    const [call] = env.shell.callsOf("decompress_zip_file");
    expect(call).toMatchObject({ filePath: archive, deleteFile: false, pathToReplace: "Skins/" });
    expect(env.shell.has(`${PROJECTS}/project-1/out/Content/skin_pack/skins.json`)).toBe(true);
    expect(env.shell.has(`${PROJECTS}/project-1/import-staging`)).toBe(false);
    expect(project.skinPack!.skinList.map((skin) => [skin.name, skin.model, skin.price])).toEqual([
      ["Red Steve", "default", "free"],
      ["alex_blue", "slim", "paid"],
    ]);
    expect(JSON.parse(env.shell.readText(`${PROJECTS}/project-1/project.json`)!)).toMatchObject({ packType: "skin" });
    expect(state().importState).toMatchObject({ importing: false, fileLoaded: true });
  });

  it.each([
    ["the command answers false", () => false],
    [
      "the command is refused",
      () => {
        throw new Error("not allowed");
      },
    ],
  ])("leaves the open project and its files as they were when %s", async (_case, answer) => {
    await started();
    const open = openWorldProject();
    const treeBefore = env.shell.listTree(`${PROJECTS}/open-1`);
    env.shell.on("decompress_zip_file", answer);
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    const result = await state().importPack("NORMAL");
    expect(result.error?.message).toBe("Error while unzipping File");
    expect(projectToJson(state().project)).toBe(projectToJson(open));
    expect(env.shell.listTree(`${PROJECTS}/open-1`)).toEqual(treeBefore);
    expect(env.shell.readText(`${PROJECTS}/open-1/out/Marketing Art/Old_MarketingKeyArt.jpg`)).toBe("old key art");
    expect(state().importState).toMatchObject({ importing: false, fileLoaded: true });
    expect(state().importState.importStatus).toMatchObject({
      skinPack: ImportStatus.ERROR_WHILE_IMPORTING,
      marketingArts: ImportStatus.ERROR_WHILE_IMPORTING,
    });
  });

  it("says the cause when the unpack is refused for a full disk", async () => {
    await started();
    env.shell.on("decompress_zip_file", () => {
      throw "Error creating file /p/out/a.png: No space left on device (cause: disk-full)";
    });
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    const result = await state().importPack("NORMAL");
    expect(result.error?.message).toBe("There is not enough free space on the disk. Free some space and try again.");
  });

  it.each([
    [
      'Error unpacking /d/Skins.zip: the entries "Skins/skins.json" (entry 2) and "Skins/skins.json" (entry 7) would be written to one place (/p/out/Content/skin_pack/skins.json) (cause: same-target)',
      "The pick holds two entries named Skins/skins.json: one would be written over the other. Rename or remove one of them and import again.",
    ],
    [
      'Error unpacking /d/Skins.zip: the entries "Skins.mcpack" and "Skins.mcpack/skins.json" would be written to one place (/p/out/Content/skin_pack) (cause: same-target)',
      "The pick holds two entries that would be written to one place, one over the other: Skins.mcpack and Skins.mcpack/skins.json. Rename or remove one of them and import again.",
    ],
    [
      'invalid args `packFolders` for command `decompress_addon_zip_file`: the routes from "Red" to "Content/skin_pack" and from "Blue" to "Content/skin_pack" would put two packs into one folder',
      "Two packs of the pick, in Red and Blue, would be unpacked into one folder (Content/skin_pack), mixing their files. Import them one at a time.",
    ],
  ])("names both entries when the unpack refuses two that meet: %s", async (refusal, said) => {
    await started();
    env.shell.on("decompress_zip_file", () => {
      throw refusal;
    });
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error?.message).toBe(said);
    expect(state().project).toBeNull();
  });

  it("leaves no project and no folder behind when a first import's unpack fails", async () => {
    await started();
    env.shell.on("decompress_zip_file", () => false);
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).not.toBeNull();
    expect(state().project).toBeNull();
    expect(env.shell.has(`${PROJECTS}/project-1`)).toBe(false);
  });

  it("refuses an import the open project cannot take, before anything is unpacked", async () => {
    await started();
    const open = newProject("open-2", "dynamic_world", 5);
    open.paths = { basePath: `${PROJECTS}/open-2`, outPath: `${PROJECTS}/open-2/out`, fileOrFolderPath: "" };
    env.store.setState({ project: open });
    offerArchive("World.mcworld", worldFiles);
    await state().openFileOrFolder("NORMAL", false);
    const result = await state().importPack("NORMAL");
    expect(result.error?.message).toBe(
      "This import cannot be merged into the open project: a pack of type World does not fit a project of type Dynamic World",
    );
    expect(state().project).toBe(open);
    expect(env.shell.callsOf("decompress_zip_file")).toEqual([]);
  });

  it("marks a pack that cannot be read, and ends the run", async () => {
    await started();
    offerArchive("Skins.zip", skinPackWithoutSkins);
    await state().openFileOrFolder("NORMAL", false);
    const result = await state().importPack("NORMAL");
    expect(result.error?.message).toBe("Failed to import Skin Pack.");
    expect(state().importState.importStatus.skinPack).toBe(ImportStatus.ERROR_WHILE_IMPORTING);
    expect(state().importState).toMatchObject({ importing: false, fileLoaded: true });
    expect(state().project).toBeNull();
  });

  it("says which manifest stopped a pack's read, and why", async () => {
    await started();
    offerArchive("Glow.mcworld", [
      ["levelname.txt", "Glow"],
      ["level.dat", "level"],
      ["behavior_packs/Mobs/manifest.json", '{ "header": { "name": "Mobs", } '],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    const result = await state().importPack("NORMAL");
    expect(result.error?.message).toBe(
      "Failed to import Behavior Pack. The manifest behavior_packs/Mobs/manifest.json is not valid JSON",
    );
    expect(state().importState.importStatus.worldBehaviorPack).toBe(ImportStatus.ERROR_WHILE_IMPORTING);
  });

  it("shows the unzipping toast while the native unpack runs, and the success once the project is saved", async () => {
    await started();
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    // The toast speaks of the unpack: it leaves when the unpack ends, not when the saves do.
    const savedWhenDismissed: boolean[] = [];
    vi.mocked(state().notify.dismiss).mockImplementation((id) => {
      if (id === "unzipping-file") savedWhenDismissed.push(env.shell.has(`${PROJECTS}/project-1/project.json`));
    });
    const hold = env.shell.hold("decompress_zip_file");
    const run = state().importPack("NORMAL");
    await hold.reached;
    expect(state().notify.loading).toHaveBeenCalledWith("Unzipping File", { id: "unzipping-file" });
    expect(state().notify.success).not.toHaveBeenCalled();
    hold.release();
    expect((await run).error).toBeNull();
    expect(savedWhenDismissed[0]).toBe(false);
    expect(env.shell.has(`${PROJECTS}/project-1/project.json`)).toBe(true);
    expect(state().notify.success).toHaveBeenCalledWith("File successfully unzipped");
  });

  it("starts no second run while one is under way", async () => {
    await started();
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    const hold = env.shell.hold("decompress_zip_file");
    const first = state().importPack("NORMAL");
    await hold.reached;
    expect(state().importState.importing).toBe(true);
    expect((await state().importPack("NORMAL")).error?.message).toBe("An import is already under way");
    state().resetImport();
    expect(state().importState.importing).toBe(true);
    hold.release();
    expect((await first).error).toBeNull();
    expect(env.shell.callsOf("decompress_zip_file")).toHaveLength(1);
  });
});

describe("an import while the open project is being packaged", () => {
  const OUT = `${PROJECTS}/open-1/out`;
  const RUN_UUID = "9a0c4c1e-6f7d-4b8e-9a51-2f3c4d5e6f70";

  /** A store whose run writes one file of its own into the tree and answers every check. */
  async function startedWithRun(): Promise<string[]> {
    const events: string[] = [];
    const steps: PackagingSteps = {
      ...DEFAULT_PACKAGING_STEPS,
      checkPackForms: async () => succeeded,
      clearOutFolders: async () => true,
      writers: {
        ...DEFAULT_PACKAGING_STEPS.writers,
        world: async (run) => {
          env.shell.writeText(`${run.out}/Content/world_template/levelname.txt`, "Castle");
          run.project.worldPack!.world.manifest.header.uuid = RUN_UUID;
          return succeeded;
        },
      },
      saveAllArts: async () => succeeded,
      renameArts: async () => undefined,
    };
    await started({ packagingSteps: steps });
    env.shell.on("decompress_zip_file", (args) => {
      events.push("unpack");
      return unpackLikeNative(args);
    });
    env.shell.on("plugin:dialog|save", () => `${DOWNLOADS}/castle.zip`);
    return events;
  }

  it("unpacks only once the run has ended, so the archive is exactly what the run wrote", async () => {
    const events = await startedWithRun();
    openWorldProject();
    let archived: string[] = [];
    env.shell.on("package_pack", () => {
      events.push("archive");
      archived = filesBelow(env.shell, OUT);
      return true;
    });
    const zip = env.shell.hold("package_pack");
    const running = state().packageProject(true);
    await zip.reached;
    const written = filesBelow(env.shell, OUT);

    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    const importing = state().importPack("NORMAL");
    await vi.waitFor(() =>
      expect(env.notify.info).toHaveBeenCalledWith(expect.stringContaining("A package is being made"), {
        id: "applied-after-packaging",
      }),
    );
    expect(state().importState.importing).toBe(true);
    zip.release();
    expect(await running).toBe(true);
    expect((await importing).error).toBeNull();

    expect(events).toEqual(["archive", "unpack"]);
    expect(archived).toEqual(written);
    expect(archived.some((path) => path.includes("skin_pack"))).toBe(false);
    // The import is built on the project the run left, and its files follow the run's.
    const project = state().project!;
    expect(project.packType).toBe("world_skin");
    expect(project.worldPack!.world.manifest.header.uuid).toBe(RUN_UUID);
    expect(env.shell.has(`${OUT}/Content/skin_pack/steve_red.png`)).toBe(true);
    expect(env.shell.readText(`${OUT}/Content/world_template/levelname.txt`)).toBe("Castle");
  });

  it("holds back a run started while the import places its files until they are in place", async () => {
    const events = await startedWithRun();
    openWorldProject();
    env.shell.on("package_pack", () => {
      events.push("archive");
      return true;
    });
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    const unpack = env.shell.hold("decompress_zip_file");
    const importing = state().importPack("NORMAL");
    await unpack.reached;
    const running = state().packageProject(true);
    // Time enough for a run that did not wait to write its archive.
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(env.shell.callsOf("package_pack")).toEqual([]);
    unpack.release();
    expect((await importing).error).toBeNull();
    expect(await running).toBe(true);
    expect(events).toEqual(["unpack", "archive"]);
  });

  it("refuses an import the open project cannot take at once, without a word that it goes in later", async () => {
    await started({ packagingSteps: passingPackagingSteps() });
    env.shell.on("plugin:dialog|save", () => `${DOWNLOADS}/dynamic.zip`);
    env.shell.on("package_pack", () => true);
    const open = newProject("open-2", "dynamic_world", 5);
    open.paths = { basePath: `${PROJECTS}/open-2`, outPath: `${PROJECTS}/open-2/out`, fileOrFolderPath: "" };
    env.store.setState({ project: open });
    const zip = env.shell.hold("package_pack");
    const running = state().packageProject(true);
    await zip.reached;

    offerArchive("World.mcworld", worldFiles);
    await state().openFileOrFolder("NORMAL", false);
    // Answered while the run still writes its archive.
    const result = await state().importPack("NORMAL");
    expect(result.error?.message).toBe(
      "This import cannot be merged into the open project: a pack of type World does not fit a project of type Dynamic World",
    );
    expect(env.notify.info).not.toHaveBeenCalledWith(expect.anything(), { id: "applied-after-packaging" });
    expect(env.shell.callsOf("decompress_zip_file")).toEqual([]);
    zip.release();
    expect(await running).toBe(true);
    expect(state().project?.uuid).toBe("open-2");
    expect(state().project?.packType).toBe("dynamic_world");
  });

  it("does not wait for a run that packages another project", async () => {
    const events = await startedWithRun();
    openWorldProject();
    const zip = env.shell.hold("package_pack");
    env.shell.on("package_pack", () => {
      events.push("archive");
      return true;
    });
    const running = state().packageProject(true);
    await zip.reached;
    // The creator went on to a new project while the run works on the first one's tree.
    env.store.setState({ project: null });
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(events).toEqual(["unpack"]);
    zip.release();
    await running;
  });
});

describe("a pick that holds no pack", () => {
  it("leaves nothing to import, so the next press of Open File picks again", async () => {
    await started();
    offerArchive("Notes.zip", [
      ["readme.txt", "nothing here"],
      ["docs/guide.txt", "still nothing"],
    ]);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(false);
    expect(env.notify.error).toHaveBeenCalledWith("The imported File is not a valid Pack");
    expect(state().importState).toMatchObject({ packFilePath: null, packAnalysis: null, initialAnalyzeResult: null });
    expect(state().importedPick).toBeNull();
    expect((await state().importPack("NORMAL")).error).not.toBeNull();
    expect(env.shell.callsOf("decompress_zip_file")).toEqual([]);
    expect(state().project).toBeNull();
  });

  it("drops an earlier valid pick as well", async () => {
    await started();
    offerArchive("Skins.zip", skinPackFiles);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(true);
    offerArchive("Notes.zip", [["readme.txt", "nothing here"]]);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(false);
    expect(state().importState.packFilePath).toBeNull();
    expect((await state().importPack("NORMAL")).error).not.toBeNull();
    expect(env.shell.callsOf("decompress_zip_file")).toEqual([]);
  });
});

describe("a new project's unpack, started while its packs are read", () => {
  it("leaves no folder once a read fails, though the unpack was still writing when it failed", async () => {
    await started();
    offerArchive("Skins.zip", skinPackWithoutSkins);
    await state().openFileOrFolder("NORMAL", false);
    const hold = env.shell.hold("decompress_zip_file");
    const run = state().importPack("NORMAL");
    await hold.reached;
    await vi.waitFor(() => expect(state().importState.importStatus.skinPack).toBe(ImportStatus.ERROR_WHILE_IMPORTING));
    hold.release();
    expect((await run).error?.message).toBe("Failed to import Skin Pack.");
    expect(state().project).toBeNull();
    expect(env.shell.has(`${PROJECTS}/project-1`)).toBe(false);
    expect(state().notify.dismiss).toHaveBeenCalledWith("unzipping-file");
  });

  // The packs are read only once the unpack has been asked for: a staging folder that cannot be
  // made must still let the read go on, and end the import, not keep it waiting.
  it("ends with the unpacking error when the staging folder cannot be made", async () => {
    await started();
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    env.shell.failWrites("Read-only file system");
    expect((await state().importPack("NORMAL")).error?.message).toBe("Error while unzipping File");
    expect(env.shell.callsOf("decompress_zip_file")).toHaveLength(0);
    expect(state().project).toBeNull();
    expect(env.shell.has(`${PROJECTS}/project-1`)).toBe(false);
  });

  // The add-on and world dialogs make a loose resource pack part of what they import only once
  // it is read: the files must still land where the project's record says, and nowhere else.
  it.each([
    ["ADDON", (project: Project) => project.addonPack?.resourcePack?.filePath],
    ["WORLD", (project: Project) => project.worldPack?.resourcePack?.filePath],
  ] as const)("puts a resource pack taken in the %s dialog where its record points", async (mode, folderOf) => {
    await started();
    offerArchive("Looks.zip", looks);
    expect(await state().openFileOrFolder(mode, false)).toBe(true);
    expect((await state().importPack(mode)).error).toBeNull();
    const folder = folderOf(state().project!)?.replace(/\/+$/, "");
    expect(folder).toMatch(/^Content\/.*Looks$/);
    expect(filesBelow(env.shell, `${PROJECTS}/project-1`).filter((path) => path.endsWith("a.png"))).toEqual([
      `out/${folder}/textures/a.png`,
    ]);
  });
});
