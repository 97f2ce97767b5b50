// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Project } from "@/lib/project/model";
import { PackType } from "@/lib/project/packTypes";
import type { FakeShell } from "@/lib/shell/fake";
import { encodeSkinPng } from "@/lib/skins/png";
import type { StepResult } from "@/lib/stepResult";
import { excludedFoldersFor, packageNameFor, renameArts, saveAllArts } from "./arts";
import { archiveFile, completeProject, packPart } from "./fixtures";
import { fakeImages, filesBelow, outOf, packagingShell } from "./testShell";
import {
  packageAddonPack,
  packageDynamicWorldPack,
  packageSkinPack,
  packageTexturePack,
  packageWorldPack,
} from "./writers";

let shell: FakeShell;
let uninstall: () => void;
beforeEach(() => {
  shell = packagingShell();
  uninstall = shell.install();
});
afterEach(() => uninstall());

const OUT = outOf("project-1");
const logs = { error: vi.fn(), info: vi.fn(), flag: vi.fn() };
beforeEach(() => {
  logs.error.mockReset();
  logs.info.mockReset();
  logs.flag.mockReset();
});

function skinPng(colour: number, size = 64): File {
  const data = new Uint8Array(size * size * 4).fill(colour);
  return new File([encodeSkinPng({ width: size, height: size, data }) as BlobPart], "skin.png", { type: "image/png" });
}

function withSkinImages(project: Project): Project {
  for (const [index, skin] of (project.skinPack?.skinList ?? []).entries()) skin.file = skinPng(10 + index);
  return project;
}

const skin = (project: Project, name: string, unfinished = false) =>
  packageSkinPack(project, logs.error, logs.info, name, logs.flag, unfinished);
const texture = (project: Project, name: string, unfinished = false) =>
  packageTexturePack(project, logs.error, logs.info, name, logs.flag, unfinished);
const icons = (project: Project) =>
  [project.arts.worldIcon, project.arts.resourcePackIcon, project.arts.behaviorPackIcon] as const;
const world = (project: Project, unfinished = false) =>
  packageWorldPack(project, logs.flag, ...icons(project), logs.error, logs.info, unfinished);
const dynamic = (project: Project, unfinished = false) =>
  packageDynamicWorldPack(project, logs.flag, ...icons(project), logs.error, logs.info, unfinished);
const addon = (project: Project, unfinished = false) =>
  packageAddonPack(
    project,
    logs.flag,
    project.arts.resourcePackIcon,
    project.arts.behaviorPackIcon,
    logs.error,
    logs.info,
    unfinished,
  );

/** The writers a run of each pack type calls, in its order, with the names it gives them. */
async function writeTree(project: Project, unfinished = false): Promise<StepResult[]> {
  const name = packageNameFor(project);
  const textureName = packageNameFor(project, PackType.TEXTURE_PACK);
  const plan: Record<string, (() => Promise<StepResult>)[]> = {
    skin: [() => skin(project, name, unfinished)],
    world: [() => world(project, unfinished)],
    world_skin: [() => world(project, unfinished), () => skin(project, name)],
    world_texture: [() => world(project, unfinished), () => texture(project, textureName, unfinished)],
    dynamic_world: [() => dynamic(project, unfinished)],
    add_on: [() => addon(project, unfinished)],
    dynamic_world_skin: [() => dynamic(project, unfinished), () => skin(project, name)],
    dynamic_world_texture: [() => dynamic(project, unfinished), () => texture(project, textureName, unfinished)],
    texture: [() => texture(project, textureName, unfinished)],
    texture_skin: [() => skin(project, name, unfinished), () => texture(project, textureName, unfinished)],
    mashup: [
      () => skin(project, name, unfinished),
      () => texture(project, textureName, unfinished),
      () => (project.worldPack ? world(project, unfinished) : dynamic(project, unfinished)),
    ],
  };
  const results: StepResult[] = [];
  for (const write of plan[project.packType]!) results.push(await write());
  return results;
}

const SKIN_NAMES = ["Red", "Blue", "Green", "Gold", "Grey", "Pink"];
const skinTree = [
  "Content/skin_pack/manifest.json",
  "Content/skin_pack/skins.json",
  ...SKIN_NAMES.map((name) => `Content/skin_pack/custom_${name}.png`),
  "Content/skin_pack/texts/en_US.lang",
  "Content/skin_pack/texts/languages.json",
];
const worldTree = [
  "Content/world_template/db/CURRENT",
  "Content/world_template/level.dat",
  "Content/world_template/levelname.txt",
  "Content/world_template/manifest.json",
  "Content/world_template/texts/en_US.lang",
  "Content/world_template/texts/languages.json",
  "Content/world_template/world_icon.jpeg",
];
const packTree = (folder: string) => [
  `${folder}/manifest.json`,
  `${folder}/pack_icon.png`,
  `${folder}/texts/en_US.lang`,
  `${folder}/texts/languages.json`,
];
const artTree = (name: string) => [
  `Marketing Art/${name}_MarketingKeyArt.jpg`,
  `Marketing Art/${name}_PartnerArt.jpg`,
  ...[0, 1, 2, 3, 4].map((index) => `Marketing Art/${name}_MarketingScreenshot_${index}.jpg`),
  `Store Art/${name}_Thumbnail_0.jpg`,
  `Store Art/${name}_packicon_0.jpg`,
  `Store Art/${name}_panorama.jpg`,
  ...[0, 1, 2, 3, 4].map((index) => `Store Art/${name}_screenshot_${index}.jpg`),
];

describe("the package tree of every pack type", () => {
  it.each<[PackType, string, string[]]>([
    [PackType.SKIN, "Knights", skinTree],
    [PackType.WORLD, "Castle", worldTree],
    [PackType.DYNAMIC_WORLD, "Castle", worldTree],
    [PackType.WORLD_SKIN, "Castle", [...worldTree, ...skinTree]],
    [PackType.DYNAMIC_WORLD_SKIN, "Castle", [...worldTree, ...skinTree]],
    [PackType.WORLD_TEXTURE, "Castle", [...worldTree, ...packTree("Content/resource_packs/Shiny")]],
    [PackType.DYNAMIC_WORLD_TEXTURE, "Castle", [...worldTree, ...packTree("Content/resource_packs/Shiny")]],
    [PackType.TEXTURE_PACK, "Shiny", packTree("Content/resource_packs/Shiny")],
    [PackType.TEXTURE_SKIN, "Knights", [...skinTree, ...packTree("Content/resource_packs/Shiny")]],
    [PackType.MASHUP, "Castle", [...skinTree, ...packTree("Content/resource_packs/Shiny"), ...worldTree]],
    [
      PackType.ADD_ON,
      "Tools",
      [...packTree("Content/behavior_packs/tools_bp"), ...packTree("Content/resource_packs/tools_rp")],
    ],
  ])("%s", async (type, name, content) => {
    const project = withSkinImages(completeProject(type));
    shell.writeText(`${OUT}/stray.txt`, "left by hand");
    shell.makeDirs(`${OUT}/stray folder`);
    // Twice: a second run over the first one's tree must come to the same tree.
    for (const run of [1, 2]) {
      for (const result of await writeTree(project)) expect(result, `run ${run}`).toEqual({ success: true });
    }
    expect(await saveAllArts(project, logs.error, logs.info, { images: fakeImages })).toEqual({ success: true });
    await renameArts(project, name, logs.error);
    expect(filesBelow(shell, OUT)).toEqual([...content, ...artTree(name)].sort());
    expect(shell.has(`${OUT}/stray folder`)).toBe(false);
    expect(logs.error).not.toHaveBeenCalled();
    expect(logs.flag).not.toHaveBeenCalled();
    for (const file of filesBelow(shell, OUT).filter((path) => path.endsWith(".json"))) {
      expect(() => JSON.parse(shell.readText(`${OUT}/${file}`)!), file).not.toThrow();
    }
    for (const file of filesBelow(shell, OUT).filter((path) => path.endsWith(".jpg"))) {
      expect([...shell.files.get(`${OUT}/${file}`)!.slice(0, 2)], file).toEqual([0xff, 0xd8]);
    }
  });

  it("a world writes its own name over the archive's, its packs' lists and folders", async () => {
    const project = completeProject(PackType.WORLD);
    project.worldPack!.resourcePack = packPart("resource", "castle_rp", "Castle RP");
    project.worldPack!.resourcePack.file = archiveFile("rp.zip", {
      "textures/stone.png": "stone",
      "manifest.json": "{}",
    });
    expect(await world(project)).toEqual({ success: true });
    const template = `${OUT}/Content/world_template`;
    expect(shell.readText(`${template}/levelname.txt`)).toBe("Castle");
    expect(JSON.parse(shell.readText(`${template}/world_resource_packs.json`)!)).toEqual([
      { version: [1, 0, 0], pack_id: project.worldPack!.resourcePack.manifest.header.uuid },
    ]);
    expect(shell.has(`${template}/world_behavior_packs.json`)).toBe(false);
    expect(shell.has(`${template}/behavior_packs`)).toBe(false);
    // The archive's manifest came first; the project's is written over it.
    expect(JSON.parse(shell.readText(`${template}/resource_packs/castle_rp/manifest.json`)!).header.uuid).toBe(
      project.worldPack!.resourcePack.manifest.header.uuid,
    );
    expect(shell.readText(`${template}/resource_packs/castle_rp/textures/stone.png`)).toBe("stone");
    expect(filesBelow(shell, template).filter((path) => path.includes(".upload-"))).toEqual([]);
  });

  it("keeps every pack the world's own lists name, with the edited pack's entry brought up to date", async () => {
    const project = completeProject(PackType.WORLD);
    project.worldPack!.behaviorPack = packPart("behavior", "castle_bp", "Castle BP");
    const edited = project.worldPack!.behaviorPack.manifest.header;
    edited.version = [2, 0, 0];
    const other = "0b1c2d3e-0000-4000-8000-0000000000ff";
    const template = `${OUT}/Content/world_template`;
    shell.writeText(
      `${template}/world_behavior_packs.json`,
      JSON.stringify([
        { pack_id: other, version: [1, 4, 0] },
        { pack_id: edited.uuid, version: [1, 0, 0] },
      ]),
    );
    for (const run of [1, 2]) expect(await world(project), `run ${run}`).toEqual({ success: true });
    expect(JSON.parse(shell.readText(`${template}/world_behavior_packs.json`)!)).toEqual([
      { pack_id: other, version: [1, 4, 0] },
      { pack_id: edited.uuid, version: [2, 0, 0] },
    ]);
  });
});

describe("excluded folders and package names", () => {
  it.each<[string, (project: Project) => void, PackType, string[] | undefined]>([
    ["a world", () => {}, PackType.WORLD, undefined],
    ["a dynamic world", () => {}, PackType.DYNAMIC_WORLD, ["db"]],
    ["a dynamic world with a texture pack", () => {}, PackType.DYNAMIC_WORLD_TEXTURE, ["db"]],
    ["a mash-up of a world", () => {}, PackType.MASHUP, undefined],
    [
      "a mash-up of a dynamic world",
      (p) => {
        p.dynamicWorldPack = p.worldPack;
        p.worldPack = null;
      },
      PackType.MASHUP,
      ["db"],
    ],
  ])("%s", (_name, change, type, expected) => {
    const project = completeProject(type);
    change(project);
    expect(excludedFoldersFor(project)).toEqual(expected);
  });

  it.each([
    ["a plain name", "Castle", "Castle"],
    ["a name of dots only", "..", "unfinishedWorldPack"],
    ["a name of letters the file name cannot hold", "Château", "Chteau"],
    ["a name with nothing left", "城堡", "unfinishedWorldPack"],
  ])("%s", (_name, packName, expected) => {
    const project = completeProject(PackType.WORLD);
    project.worldPack!.world.texts[0]!.packName = packName;
    expect(packageNameFor(project)).toBe(expected);
  });
});
