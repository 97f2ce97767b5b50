// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PackFilesInTree, type Project } from "@/lib/project/model";
import { PackType } from "@/lib/project/packTypes";
import type { FakeShell } from "@/lib/shell/fake";
import { decodeSkinPng, encodeSkinPng } from "@/lib/skins/png";
import { storeShotOf } from "@/lib/art/screenshotPairs";
import { clearOutFolders, renameArts, saveAllArts } from "./arts";
import { archiveFile, art, completeProject, packPart, text } from "./fixtures";
import { readLedger, settleLedger, type Ledger } from "./ledger";
import { Tree } from "./tree";
import { fakeImages, fakeUnpack, filesBelow, outOf, packagingShell } from "./testShell";
import {
  packageAddonPack,
  packageDynamicWorldPack,
  packageSkinPack,
  packageTexturePack,
  packageWorldPack,
} from "./writers";

let shell: FakeShell;
let uninstall: () => void;
const OUT = outOf("project-1");
const logError = vi.fn();
const logInfo = vi.fn();
const setError = vi.fn();
beforeEach(() => {
  shell = packagingShell();
  uninstall = shell.install();
  logError.mockReset();
  setError.mockReset();
  written = new Set();
  earlierRuns = new Map();
});
afterEach(() => uninstall());

const png = (size: number, colour = 200) =>
  new File(
    [encodeSkinPng({ width: size, height: size, data: new Uint8Array(size * size * 4).fill(colour) }) as BlobPart],
    "s.png",
    { type: "image/png" },
  );

function skinProject(type: PackType = PackType.SKIN): Project {
  const project = completeProject(type);
  for (const entry of project.skinPack?.skinList ?? []) entry.file = png(64);
  return project;
}

// The files the writers of the run under way wrote, as a packaging run shares them.
let written = new Set<string>();
let earlierRuns: Ledger = new Map();
/** Ends a run as a packaging run ends a successful one: what earlier runs wrote and this one did not goes. */
async function endRun(): Promise<void> {
  await settleLedger(new Tree(OUT, written), await readLedger(OUT), logError);
  written = new Set();
  earlierRuns = await readLedger(OUT);
}

const writeSkins = (project: Project, unfinished = false) =>
  packageSkinPack(project, logError, logInfo, "Knights", setError, unfinished, { written, earlierRuns });
const writeTexture = (project: Project, name = "Shiny", unfinished = false) =>
  packageTexturePack(project, logError, logInfo, name, setError, unfinished, { written, earlierRuns });
const writeWorld = (project: Project, unfinished = false) =>
  packageWorldPack(
    project,
    setError,
    project.arts.worldIcon,
    project.arts.resourcePackIcon,
    project.arts.behaviorPackIcon,
    logError,
    logInfo,
    unfinished,
    { written, earlierRuns },
  );
const writeDynamic = (project: Project) =>
  packageDynamicWorldPack(
    project,
    setError,
    project.arts.worldIcon,
    project.arts.resourcePackIcon,
    project.arts.behaviorPackIcon,
    logError,
    logInfo,
  );
const writeAddon = (project: Project, unfinished = false) =>
  packageAddonPack(
    project,
    setError,
    project.arts.resourcePackIcon,
    project.arts.behaviorPackIcon,
    logError,
    logInfo,
    unfinished,
    { written, earlierRuns },
  );

/** Makes a path a folder holding a file, so that no file can be written or removed there. */
const block = (path: string) => shell.writeText(`${path}/blocker`, "x");

describe("a writer on a disk that refuses writes", () => {
  it.each([
    ["No space left on device", "failureCauses.diskFull"],
    ["Read-only file system", "failureCauses.readOnly"],
  ])("(%s) fails with the cause's words", async (reason, key) => {
    shell.failWrites(reason);
    const result = await writeTexture(completeProject(PackType.TEXTURE_PACK));
    expect(result).toEqual({ success: false, message: key });
  });
});

describe("a write or unpack that fails fails its writer with the key of its step", () => {
  const skinPack = `${OUT}/Content/skin_pack`;
  const template = `${OUT}/Content/world_template`;
  type Case = [
    string,
    () => Project,
    (project: Project) => void,
    (project: Project) => ReturnType<typeof writeSkins>,
    string,
  ];
  it.each<Case>([
    [
      "a skin image",
      skinProject,
      () => block(`${skinPack}/custom_Gold.png`),
      writeSkins,
      "pack.errors.packaging.failedToSaveSkinFiles",
    ],
    [
      "the skin list",
      skinProject,
      () => block(`${skinPack}/skins.json`),
      writeSkins,
      "pack.errors.packaging.failedToSaveSkinJSON",
    ],
    [
      "the skin pack manifest",
      skinProject,
      () => block(`${skinPack}/manifest.json`),
      writeSkins,
      "pack.errors.packaging.failedToSaveSkinManifestJSON",
    ],
    [
      "a skin pack language file",
      skinProject,
      () => block(`${skinPack}/texts/en_US.lang`),
      writeSkins,
      "pack.errors.packaging.failedToSaveSkinTexts",
    ],
    [
      "a texture pack icon",
      () => completeProject(PackType.TEXTURE_PACK),
      () => block(`${OUT}/Content/resource_packs/Shiny/pack_icon.png`),
      writeTexture,
      "pack.errors.packaging.failedToSaveResourcePackFile",
    ],
    [
      "a texture pack language list",
      () => completeProject(PackType.TEXTURE_PACK),
      () => block(`${OUT}/Content/resource_packs/Shiny/texts/languages.json`),
      writeTexture,
      "pack.errors.packaging.failedToSaveTextureTexts",
    ],
    [
      "the world icon",
      () => completeProject(PackType.WORLD),
      () => block(`${template}/world_icon.jpeg`),
      writeWorld,
      "pack.errors.packaging.failedToSaveWorldFile",
    ],
    [
      "the world's level name",
      () => completeProject(PackType.WORLD),
      () => block(`${template}/levelname.txt`),
      writeWorld,
      "pack.errors.packaging.failedToSaveWorldFile",
    ],
    [
      "the world archive's unpacking",
      () => completeProject(PackType.WORLD),
      () => shell.on("decompress_zip_file", () => false),
      writeWorld,
      "pack.errors.packaging.failedToSaveWorldFile",
    ],
    [
      "a world resource pack's archive",
      () => completeProject(PackType.WORLD),
      (project) => {
        project.worldPack!.resourcePack = { ...packPart("resource", "rp", "RP"), file: archiveFile("rp.zip", {}) };
        const unpack = fakeUnpack(shell);
        shell.on("decompress_zip_file", (args) => (String(args.fileTargetPath).endsWith("/rp") ? false : unpack(args)));
      },
      writeWorld,
      "pack.errors.packaging.failedToSaveResourcePackFile",
    ],
    [
      "a world behavior pack's manifest",
      () => completeProject(PackType.WORLD),
      (project) => {
        project.worldPack!.behaviorPack = packPart("behavior", "bp", "BP");
        block(`${template}/behavior_packs/bp/manifest.json`);
      },
      writeWorld,
      "pack.errors.packaging.failedToSaveBehaviorPackFile",
    ],
    [
      "an add-on resource pack icon",
      () => completeProject(PackType.ADD_ON),
      () => block(`${OUT}/Content/resource_packs/tools_rp/pack_icon.png`),
      writeAddon,
      "pack.errors.packaging.failedToSaveResourcePackFile",
    ],
    [
      "an add-on behavior pack language file",
      () => completeProject(PackType.ADD_ON),
      () => block(`${OUT}/Content/behavior_packs/tools_bp/texts/en_US.lang`),
      writeAddon,
      "pack.errors.packaging.failedToSaveBehaviorPackFile",
    ],
  ])("%s", async (_name, make, breakIt, write, message) => {
    const project = make();
    breakIt(project);
    expect(await write(project)).toEqual({ success: false, message });
    expect(logError).toHaveBeenCalled();
  });

  it("an unfinished run passes over what is missing but not a failed write", async () => {
    const project = completeProject(PackType.WORLD);
    project.arts.worldIcon = null;
    project.worldPack!.world.texts[0]!.packName = "";
    project.worldPack!.world.manifest.header.base_game_version = [];
    expect(await writeWorld(project, true)).toEqual({ success: true });
    expect(setError).not.toHaveBeenCalled();
    expect(shell.has(`${OUT}/Content/world_template/manifest.json`)).toBe(false);
    block(`${OUT}/Content/world_template/texts/en_US.lang`);
    expect(await writeWorld(project, true)).toEqual({
      success: false,
      message: "pack.errors.packaging.failedToSaveWorldFile",
    });
  });

  it("a missing world icon raises the flag and the world is still written", async () => {
    const project = completeProject(PackType.WORLD);
    project.arts.worldIcon = null;
    expect(await writeWorld(project)).toEqual({ success: true });
    expect(setError).toHaveBeenCalledWith(true, "pack.errors.packaging.failedToSaveWorldFile");
    expect(logError).toHaveBeenCalledWith(`Icon file is null at ${OUT}/Content/world_template/world_icon.jpeg`);
  });

  it("a new world, dynamic world or add-on without a pack analysis is written", async () => {
    for (const [type, write] of [
      [PackType.WORLD, writeWorld],
      [PackType.DYNAMIC_WORLD, writeDynamic],
      [PackType.ADD_ON, writeAddon],
    ] as const) {
      const project = completeProject(type);
      expect(project.packAnalysis).toBeNull();
      expect(await write(project), type).toEqual({ success: true });
    }
  });
});

describe("skins", () => {
  it("each image is masked by its own size; one of no mask's size fails the step", async () => {
    const project = skinProject();
    project.skinPack!.skinResolution = "64x64";
    project.skinPack!.skinList[0]!.file = png(128);
    expect(await writeSkins(project)).toEqual({ success: true });
    const written = decodeSkinPng(shell.files.get(`${OUT}/Content/skin_pack/custom_Red.png`)!);
    if (!written.ok) throw new Error(written.message);
    expect(written.image.width).toBe(128);
    // (0,0) lies outside every model's layout, (16,0) inside the head's top at the doubled size.
    expect(written.image.data[3]).toBe(0);
    expect(written.image.data[(0 * 128 + 16) * 4 + 3]).toBe(200);
    project.skinPack!.skinList[1]!.file = png(32);
    expect(await writeSkins(project)).toEqual({ success: false, message: "pack.errors.skinMaskMissing" });
  });

  it("a skin whose image the page does not hold is read from the tree, never dropped", async () => {
    const project = skinProject();
    const first = project.skinPack!.skinList[0]!;
    expect(await writeSkins(project)).toEqual({ success: true });
    first.file = null;
    expect(await clearOutFolders(project, logError, {})).toBe(true);
    expect(await writeSkins(project)).toEqual({ success: true });
    expect(shell.has(`${OUT}/Content/skin_pack/custom_Red.png`)).toBe(true);
    first.file_path = "";
    shell.files.delete(`${OUT}/Content/skin_pack/custom_Red.png`);
    expect(await writeSkins(project)).toEqual({
      success: false,
      message: "pack.errors.packaging.failedToSaveSkinFiles",
    });
  });
});

describe("a clean-up that fails", () => {
  it("names the clean-up, whichever writer ran it", async () => {
    shell.writeText(`${OUT}/stray.txt`, "stray");
    const handlers = (shell as unknown as { handlers: Map<string, (args: Record<string, unknown>) => unknown> })
      .handlers;
    const remove = handlers.get("plugin:fs|remove")!;
    shell.on("plugin:fs|remove", (args) => {
      if (String(args.path).endsWith("stray.txt")) throw new Error("permission denied");
      return remove(args);
    });
    expect(await writeTexture(completeProject(PackType.TEXTURE_PACK))).toEqual({ success: true });
    expect(setError).toHaveBeenCalledWith(true, "pack.errors.packaging.failedToCleanUp");
  });
});

describe("what an earlier run left", () => {
  it("removed skins and languages lose their files; a renamed texture pack keeps its textures", async () => {
    const project = skinProject(PackType.TEXTURE_SKIN);
    project.skinPack!.texts.push({ ...project.skinPack!.texts[0]!, packTextLanguage: "es_ES.lang" });
    expect(await writeSkins(project)).toEqual({ success: true });
    expect(await writeTexture(project, "Shiny")).toEqual({ success: true });
    await endRun();
    shell.writeText(`${OUT}/Content/resource_packs/Shiny/textures/blocks/stone.png`, "stone");
    project.skinPack!.skinList.splice(1, 1);
    project.skinPack!.texts.pop();
    expect(await writeSkins(project)).toEqual({ success: true });
    expect(await writeTexture(project, "Glossy")).toEqual({ success: true });
    await endRun();
    const tree = filesBelow(shell, OUT);
    expect(
      tree.filter((path) => path.startsWith("Content/skin_pack/") && (path.endsWith(".png") || path.endsWith(".lang"))),
    ).toEqual(
      ["Gold", "Green", "Grey", "Pink", "Red"]
        .map((name) => `Content/skin_pack/custom_${name}.png`)
        .concat("Content/skin_pack/texts/en_US.lang")
        .sort(),
    );
    expect(tree.filter((path) => path.startsWith("Content/resource_packs/"))).toEqual([
      "Content/resource_packs/Glossy/manifest.json",
      "Content/resource_packs/Glossy/pack_icon.png",
      "Content/resource_packs/Glossy/texts/en_US.lang",
      "Content/resource_packs/Glossy/texts/languages.json",
      "Content/resource_packs/Glossy/textures/blocks/stone.png",
    ]);
  });

  it.each<[string, string, "FILE" | "FOLDER"]>([
    ["a folder named with spaces", "My Sample Pack", "FOLDER"],
    ["an archive named with accents", "P\u00e2ck \u00dcn\u00ef", "FILE"],
  ])("an imported texture pack from %s is packaged in the folder it came in, once", async (_name, folder, kind) => {
    const project = completeProject(PackType.TEXTURE_PACK);
    const pack = project.texturePack!;
    Object.assign(pack, { importType: kind, filePath: `Content/resource_packs/${folder}/`, folderName: `${folder}/` });
    if (kind === "FILE") pack.file = new PackFilesInTree();
    const packs = `${OUT}/Content/resource_packs`;
    shell.writeText(
      `${packs}/${folder}/manifest.json`,
      JSON.stringify({ header: { uuid: pack.manifest.header.uuid } }),
    );
    shell.writeText(`${packs}/${folder}/textures/blocks/stone.png`, "stone");
    pack.texts = [text("Typed Name")];
    // The run's names: the package's for the first, a renamed project's for the second.
    for (const packageName of ["MySamplePack", "Renamed"]) {
      expect(await writeTexture(project, packageName)).toEqual({ success: true });
      await endRun();
    }
    expect(filesBelow(shell, OUT).filter((path) => path.startsWith("Content/"))).toEqual(
      ["manifest.json", "pack_icon.png", "texts/en_US.lang", "texts/languages.json", "textures/blocks/stone.png"].map(
        (rel) => `Content/resource_packs/${folder}/${rel}`,
      ),
    );
    expect(shell.readText(`${packs}/${folder}/texts/en_US.lang`)).toMatch(/^pack\.name=Typed Name\n/);
    expect(JSON.parse(shell.readText(`${packs}/${folder}/manifest.json`)!).header.uuid).toBe(pack.manifest.header.uuid);
  });

  it("a folder of another pack in resource_packs stays", async () => {
    const project = completeProject(PackType.TEXTURE_PACK);
    shell.writeText(
      `${OUT}/Content/resource_packs/Other/manifest.json`,
      JSON.stringify({ header: { uuid: "11111111-1111-4111-8111-111111111111" } }),
    );
    expect(await writeTexture(project)).toEqual({ success: true });
    expect(shell.has(`${OUT}/Content/resource_packs/Other/manifest.json`)).toBe(true);
  });

  it("a world keeps what an import placed, and loses the pack an earlier run wrote that it no longer holds", async () => {
    const project = completeProject(PackType.WORLD);
    project.worldPack!.world.file = null;
    const template = `${OUT}/Content/world_template`;
    shell.writeText(`${template}/level.dat`, "imported level");
    shell.writeText(`${template}/db/000005.ldb`, "chunks");
    shell.writeText(`${template}/resource_packs/imported_rp/textures/a.png`, "a");
    project.worldPack!.behaviorPack = packPart("behavior", "old_bp", "BP");
    expect(await writeWorld(project)).toEqual({ success: true });
    await endRun();
    delete project.worldPack!.behaviorPack;
    project.worldPack!.resourcePack = packPart("resource", "new_rp", "RP");
    expect(await writeWorld(project)).toEqual({ success: true });
    await endRun();
    expect(shell.readText(`${template}/level.dat`)).toBe("imported level");
    expect(shell.readText(`${template}/db/000005.ldb`)).toBe("chunks");
    expect(shell.readText(`${template}/resource_packs/imported_rp/textures/a.png`)).toBe("a");
    expect(shell.has(`${template}/behavior_packs/old_bp`)).toBe(false);
    expect(shell.has(`${template}/world_behavior_packs.json`)).toBe(false);
    expect(shell.has(`${template}/resource_packs/new_rp/manifest.json`)).toBe(true);
  });

  it("a copy an import placed beside the whole pack, with the same manifest, takes nothing of the whole pack", async () => {
    const project = completeProject(PackType.TEXTURE_PACK);
    const manifest = JSON.stringify({ header: { uuid: project.texturePack!.manifest.header.uuid } });
    const packs = `${OUT}/Content/resource_packs`;
    shell.writeText(`${packs}/Full/manifest.json`, manifest);
    shell.writeText(`${packs}/Full/textures/blocks/stone.png`, "stone");
    shell.writeText(`${packs}/Zcopy/manifest.json`, manifest);
    expect(await writeTexture(project, "Zcopy")).toEqual({ success: true });
    await endRun();
    expect(shell.readText(`${packs}/Full/textures/blocks/stone.png`)).toBe("stone");
    expect(shell.readText(`${packs}/Full/manifest.json`)).toBe(manifest);
  });

  it("a file of a name an earlier run wrote, placed since by an import, stays", async () => {
    const project = completeProject(PackType.TEXTURE_PACK);
    project.texturePack!.texts.push({ ...project.texturePack!.texts[0]!, packTextLanguage: "es_ES.lang" });
    expect(await writeTexture(project, "Shiny")).toEqual({ success: true });
    await endRun();
    // The imported file was over the text limit, so the project keeps no record of it.
    const imported = `${OUT}/Content/resource_packs/Shiny/texts/es_ES.lang`;
    shell.writeText(imported, "pack.name=Brillante\n" + "x".repeat(5000));
    project.texturePack!.texts.pop();
    expect(await writeTexture(project, "Shiny")).toEqual({ success: true });
    await endRun();
    expect(shell.readText(imported)).toMatch(/^pack\.name=Brillante/);
  });

  it("an imported skin image that an unfinished run cannot process stays where the import put it", async () => {
    const project = skinProject();
    const imported = `${OUT}/Content/skin_pack/imported_Red.png`;
    shell.writeText(imported, "not a png");
    project.skinPack!.skinList[0] = { ...project.skinPack!.skinList[0]!, file: null, file_path: imported };
    expect(await writeSkins(project, true)).toEqual({ success: true });
    await endRun();
    expect(shell.readText(imported)).toBe("not a png");
    expect(shell.has(`${OUT}/Content/skin_pack/custom_Blue.png`)).toBe(true);
  });

  it("packaging twice keeps the UUIDs of the first run", async () => {
    const project = completeProject(PackType.ADD_ON);
    project.addonPack!.behaviorPack.manifest.header.uuid = "";
    expect(await writeAddon(project)).toEqual({ success: true });
    const first = shell.readText(`${OUT}/Content/behavior_packs/tools_bp/manifest.json`);
    expect(JSON.parse(first!).header.uuid).toMatch(/^[0-9a-f-]{36}$/);
    expect(await writeAddon(project)).toEqual({ success: true });
    expect(shell.readText(`${OUT}/Content/behavior_packs/tools_bp/manifest.json`)).toBe(first);
  });
});

describe("archives", () => {
  it("unpacks the world first, then its packs, then writes every fixed file over them", async () => {
    const project = completeProject(PackType.WORLD);
    project.worldPack!.world.file = archiveFile("castle.mcworld", {
      "level.dat": "level",
      "manifest.json": "stale",
      "world_icon.jpeg": "stale",
      "texts/en_US.lang": "pack.name=stale\npack.description=stale\n",
      "resource_packs/rp/manifest.json": "from the world",
      "resource_packs/rp/textures/a.png": "from the world",
    });
    project.worldPack!.resourcePack = {
      ...packPart("resource", "rp", "RP"),
      file: archiveFile("rp.zip", { "textures/a.png": "from the pack", "manifest.json": "stale" }),
    };
    expect(await writeWorld(project)).toEqual({ success: true });
    const template = `${OUT}/Content/world_template`;
    const targets = shell.callsOf("decompress_zip_file").map((args) => String(args.fileTargetPath));
    expect(targets).toEqual([template, `${template}/resource_packs/rp`]);
    expect(shell.readText(`${template}/resource_packs/rp/textures/a.png`)).toBe("from the pack");
    for (const file of ["manifest.json", "world_icon.jpeg", "texts/en_US.lang", "resource_packs/rp/manifest.json"]) {
      expect(shell.readText(`${template}/${file}`), file).not.toMatch(/stale|from the world/);
    }
    expect(filesBelow(shell, OUT).filter((path) => path.includes(".upload-"))).toEqual([]);
  });

  it("a pack an import placed is packaged from the tree, whatever became of the picked archive", async () => {
    const template = `${OUT}/Content/world_template`;
    shell.writeText(`${template}/level.dat`, "level");
    shell.writeText(`${template}/resource_packs/SkyRP/textures/sky.png`, "sky");
    const project = completeProject(PackType.WORLD);
    project.worldPack!.world.file = new PackFilesInTree();
    project.worldPack!.resourcePack = {
      ...packPart("resource", "SkyRP", "Sky"),
      file: new PackFilesInTree(),
      filePath: "Content/world_template/resource_packs/SkyRP",
    };
    expect(await writeWorld(project)).toEqual({ success: true });
    expect(shell.callsOf("decompress_zip_file")).toEqual([]);
    expect(shell.readText(`${template}/level.dat`)).toBe("level");
    expect(shell.readText(`${template}/resource_packs/SkyRP/textures/sky.png`)).toBe("sky");
    expect(shell.has(`${template}/resource_packs/SkyRP/manifest.json`)).toBe(true);
  });

  it("an imported pack whose files are gone from the tree fails its part", async () => {
    const project = completeProject(PackType.ADD_ON);
    project.addonPack!.behaviorPack.file = new PackFilesInTree();
    expect(await writeAddon(project)).toEqual({
      success: false,
      message: "pack.errors.packaging.failedToSaveBehaviorPackFile",
    });
  });
});

describe("what an import placed in the tree stays", () => {
  const imported: Record<string, string> = {
    "Content/behavior_packs/tools_bp/manifest.json": "{}",
    "Content/behavior_packs/tools_bp/recipes/pick.json": "recipe",
    "Content/behavior_packs/tools_bp/loot_tables/chest.json": "loot",
    "Content/behavior_packs/mobs_bp/manifest.json": "mobs manifest",
    "Content/behavior_packs/mobs_bp/entities/cow.json": "cow",
    "Content/resource_packs/tools_rp/textures/pick.png": "pick",
  };
  const importedAddon = () => {
    for (const [path, content] of Object.entries(imported)) shell.writeText(`${OUT}/${path}`, content);
    const project = completeProject(PackType.ADD_ON);
    // The import records a folder it routed with the separator after it.
    project.addonPack!.behaviorPack.folderName = "tools_bp/";
    project.addonPack!.resourcePack.folderName = "tools_rp/";
    for (const part of [project.addonPack!.behaviorPack, project.addonPack!.resourcePack])
      part.file = new PackFilesInTree();
    return project;
  };

  it("an add-on writes into the folders the import made and keeps every other imported pack", async () => {
    expect(await writeAddon(importedAddon())).toEqual({ success: true });
    for (const [path, content] of Object.entries(imported)) {
      if (path !== "Content/behavior_packs/tools_bp/manifest.json")
        expect(shell.readText(`${OUT}/${path}`), path).toBe(content);
    }
    expect(JSON.parse(shell.readText(`${OUT}/Content/behavior_packs/tools_bp/manifest.json`)!).header.name).toBe(
      "pack.name",
    );
    expect(filesBelow(shell, OUT).filter((path) => path.includes("_/"))).toEqual([]);
  });

  it("a later run removes only what an earlier run wrote and the project no longer holds", async () => {
    const project = importedAddon();
    shell.writeText(`${OUT}/Content/behavior_packs/tools_bp/texts/de_DE.lang`, "pack.name=Werkzeug");
    project.addonPack!.behaviorPack.texts = [text("Tools"), text("Outils", "fr_FR.lang")];
    expect(await writeAddon(project)).toEqual({ success: true });
    await endRun();
    expect(shell.has(`${OUT}/Content/behavior_packs/tools_bp/texts/fr_FR.lang`)).toBe(true);

    project.addonPack!.behaviorPack.texts = [text("Tools")];
    expect(await writeAddon(project)).toEqual({ success: true });
    await endRun();
    expect(shell.has(`${OUT}/Content/behavior_packs/tools_bp/texts/fr_FR.lang`)).toBe(false);
    expect(shell.readText(`${OUT}/Content/behavior_packs/tools_bp/texts/de_DE.lang`)).toBe("pack.name=Werkzeug");
    expect(shell.readText(`${OUT}/Content/behavior_packs/mobs_bp/entities/cow.json`)).toBe("cow");
    expect(shell.has(`${outOf("project-1").replace(/\/out$/, "")}/packaged-files.json`)).toBe(true);
  });
});

describe("paths stay inside the package tree", () => {
  it("folder names, package names and art paths that climb out are kept in", async () => {
    const project = completeProject(PackType.ADD_ON);
    project.addonPack!.behaviorPack.folderName = "../../../escape";
    project.addonPack!.resourcePack.folderName = "..";
    expect(await writeAddon(project)).toEqual({ success: true });
    const texture = completeProject(PackType.TEXTURE_PACK, "project-2");
    expect(await writeTexture(texture, "../../evil")).toEqual({ success: true });
    project.arts.keyArt!.path = "/home/user/.local/share/Vellumark/settings.json";
    shell.writeText("/home/user/.local/share/Vellumark/settings.json", "{}");
    await renameArts(project, "../Tools", logError);
    const outside = [...shell.files.keys()].filter(
      (path) => !path.startsWith(OUT + "/") && !path.startsWith(outOf("project-2") + "/"),
    );
    expect(outside).toEqual(["/home/user/.local/share/Vellumark/settings.json"]);
    expect(filesBelow(shell, OUT).some((path) => path.startsWith("Content/behavior_packs/.._.._.._escape/"))).toBe(
      true,
    );
    expect(filesBelow(shell, OUT)).toContain("Content/resource_packs/manifest.json");
  });
});

describe("a project whose identifier is not a folder name", () => {
  it("is refused by every writer without a throw or a file", async () => {
    const before = [...shell.files.keys()];
    const project = completeProject(PackType.MASHUP, "../../elsewhere");
    expect(await writeWorld(project)).toEqual({ success: false, message: "bw.unknownError" });
    expect(await writeTexture(project)).toEqual({ success: false, message: "bw.unknownError" });
    expect(await saveAllArts(project, logError, logInfo, { images: fakeImages })).toEqual({
      success: false,
      message: "pack.errors.saveArtsError",
    });
    expect(await clearOutFolders(project, logError)).toBe(false);
    expect([...shell.files.keys()]).toEqual(before);
  });
});

describe("artwork", () => {
  it("clearing empties the two art folders, keeps Content and the images' bytes", async () => {
    const project = completeProject(PackType.WORLD);
    expect(await saveAllArts(project, logError, logInfo, { images: fakeImages })).toEqual({ success: true });
    shell.writeText(`${OUT}/Content/world_template/level.dat`, "level");
    project.arts.partnerArt!.file = null;
    project.arts.customKeyArt = true;
    project.arts.partnerArt!.virtual_path = "asset://partner";
    project.arts.thumbnail!.virtual_path = "asset://thumbnail";
    project.arts.textureIcon!.virtual_path = "asset://texture-icon";
    expect(await clearOutFolders(project, logError)).toBe(true);
    expect(project.arts.partnerArt!.virtual_path).toBe("");
    expect(project.arts.thumbnail!.virtual_path).toBe("asset://thumbnail");
    expect(project.arts.textureIcon!.virtual_path).toBe("asset://texture-icon");
    expect(shell.has(`${OUT}/Marketing Art`)).toBe(false);
    expect(shell.has(`${OUT}/Store Art`)).toBe(false);
    expect(shell.has(`${OUT}/Content/world_template/level.dat`)).toBe(true);
    expect(project.arts.customKeyArt).toBeUndefined();
    expect(project.arts.partnerArt!.file).toBeInstanceOf(Blob);
    expect(await saveAllArts(project, logError, logInfo, { images: fakeImages })).toEqual({ success: true });
    expect(shell.has(`${OUT}/Marketing Art/Castle_PartnerArt.jpg`)).toBe(true);
    expect(await clearOutFolders(null, logError)).toBe(false);
  });

  it("a PNG given as key art is written as a JPEG; a failed art write fails the step", async () => {
    const project = completeProject(PackType.WORLD);
    project.arts.keyArt = art("KEY.PNG", new Uint8Array([0x89, 0x50, 0x4e, 0x47]), "image/png");
    expect(await saveAllArts(project, logError, logInfo, { images: fakeImages })).toEqual({ success: true });
    expect([...shell.files.get(`${OUT}/Marketing Art/Castle_MarketingKeyArt.jpg`)!.slice(0, 2)]).toEqual([0xff, 0xd8]);
    expect(shell.readText(`${OUT}/Store Art/Castle_Thumbnail_0.jpg`)).toContain("800x450");
    await clearOutFolders(project, logError);
    shell.on("plugin:fs|write_file", (args, body) => {
      if (String(args.path).endsWith("_screenshot_3.jpg")) throw "failed to write_file: No space left on device";
      shell.files.set(String(args.path), body!.slice());
      return null;
    });
    expect(await saveAllArts(project, logError, logInfo, { images: fakeImages })).toEqual({
      success: false,
      message: "pack.errors.saveArtsError",
    });
  });

  it("favourites come first, in the files and in the project", async () => {
    const project = completeProject(PackType.WORLD);
    const shots = [0, 1, 2, 3, 4, 5, 6].map((index) => ({
      ...art(`m${index}.jpg`),
      favorite: [0, 3, 6].includes(index),
    }));
    project.arts.marketingArts = [...shots];
    expect(await saveAllArts(project, logError, logInfo, { images: fakeImages })).toEqual({
      success: false,
      message: "pack.errors.notEnoughFavoriteMarketing",
    });
    shots[2]!.favorite = true;
    shots[4]!.favorite = true;
    expect(await saveAllArts(project, logError, logInfo, { images: fakeImages })).toEqual({ success: true });
    expect(project.arts.marketingArts.map((shot) => shot.url_blob_path)).toEqual(
      [0, 2, 3, 4, 6, 1, 5].map((index) => shots[index]!.url_blob_path),
    );
    expect(shell.readText(`${OUT}/Marketing Art/Castle_MarketingScreenshot_1.jpg`)).toContain("m2.jpg");
    expect(shell.readText(`${OUT}/Marketing Art/Castle_MarketingScreenshot_6.jpg`)).toContain("m5.jpg");
    expect(project.arts.marketingArts[6]!.path).toBe("Marketing Art/Castle_MarketingScreenshot_6.jpg");
  });

  it("putting the favourites first keeps each store screenshot paired with the marketing screenshot it was made with", async () => {
    const project = completeProject(PackType.WORLD);
    // Saved before screenshots carried pair ids: each pair stands at the same place in both lists.
    project.arts.marketingArts = [0, 1, 2, 3, 4, 5].map((index) => ({
      ...art(`m${index}.jpg`),
      favorite: index !== 0,
    }));
    project.arts.storeArts = [0, 1, 2, 3, 4, 5].map((index) => art(`s${index}.jpg`));
    expect(await saveAllArts(project, logError, logInfo, { images: fakeImages })).toEqual({ success: true });
    const label = (shot: unknown) => String((shot as { url_blob_path: string }).url_blob_path).slice(6, 7);
    const { marketingArts, storeArts } = project.arts;
    expect(marketingArts.map(label)).toEqual(["1", "2", "3", "4", "5", "0"]);
    expect(marketingArts.map((_, index) => label(storeArts[storeShotOf(project.arts, index)]))).toEqual(
      marketingArts.map(label),
    );
    expect(storeArts.map(label)).toEqual(["0", "1", "2", "3", "4", "5"]);
  });

  it("renaming moves each image to the run's name", async () => {
    const project = completeProject(PackType.WORLD);
    expect(await saveAllArts(project, logError, logInfo, { images: fakeImages })).toEqual({ success: true });
    await renameArts(project, "unfinishedWorldPack", logError);
    expect(filesBelow(shell, OUT).filter((path) => path.includes("Castle"))).toEqual([]);
    expect(project.arts.thumbnail!.path).toBe("Store Art/unfinishedWorldPack_Thumbnail_0.jpg");
    expect(shell.has(`${OUT}/Store Art/unfinishedWorldPack_Thumbnail_0.jpg`)).toBe(true);
  });
});
