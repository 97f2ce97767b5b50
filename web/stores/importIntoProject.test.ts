// @vitest-environment jsdom
// Imports taken into the open project: what it keeps, what the import replaces, and where the
// imported packs land beside what it holds.
import { afterEach, describe, expect, it } from "vitest";
import { newProject, type Project } from "@/lib/project/model";
import { PackType } from "@/lib/project/packTypes";
import { joinUnder } from "@/lib/import/packSource";
import { manifests, PNG_BYTES, type Files } from "@/lib/import/testing/packFixtures";
import { addonFiles, looks, skinPackFiles, worldFiles } from "@/lib/import/testing/samplePicks";
import { env, offerArchive, openWorldProject, PROJECTS, started, state } from "./importTestStore";

afterEach(() => env?.uninstall());

describe("importing into the open project", () => {
  it("merges a skin pack into an open world, replacing only the key art's file", async () => {
    await started();
    openWorldProject();
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    state().setImportFlag("arts", true);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = state().project!;
    expect(project).toMatchObject({ uuid: "open-1", packType: "world_skin", creationType: "migration" });
    expect(project.arts.keyArt?.path).toBe("Marketing Art/Skins_MarketingKeyArt.jpg");
    expect(env.shell.has(`${PROJECTS}/open-1/out/Marketing Art/Old_MarketingKeyArt.jpg`)).toBe(false);
    expect(env.shell.readText(`${PROJECTS}/open-1/out/Content/world_template/level.dat`)).toBe("old level");
    expect(env.shell.has(`${PROJECTS}/open-1/out/Content/skin_pack/steve_red.png`)).toBe(true);
  });

  it.each([
    [
      "a recorded file that climbs out of the tree",
      {
        path: "Marketing Art/Old_MarketingKeyArt.jpg",
        local_path: `${PROJECTS}/open-1/out/../../open-2/out/Marketing Art/Other.jpg`,
      },
    ],
    ["a stored path that climbs out of the tree", { path: "../../open-2/out/Marketing Art/Other.jpg" }],
    [
      "a file in a folder whose name starts like the tree's",
      {
        path: "Marketing Art/Old_MarketingKeyArt.jpg",
        local_path: `${PROJECTS}/open-1/out-old/Marketing Art/Other.jpg`,
      },
    ],
  ])("replaces the key art but leaves its old file outside the package tree: %s", async (_case, keyArt) => {
    await started();
    openWorldProject().arts.keyArt = keyArt;
    const outside = [
      `${PROJECTS}/open-2/out/Marketing Art/Other.jpg`,
      `${PROJECTS}/open-1/out-old/Marketing Art/Other.jpg`,
    ];
    for (const file of outside) env.shell.writeText(file, "another project's art");
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    state().setImportFlag("arts", true);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(state().project!.arts.keyArt?.path).toBe("Marketing Art/Skins_MarketingKeyArt.jpg");
    for (const file of outside) expect(env.shell.readText(file)).toBe("another project's art");
  });

  it("keeps the open artwork and its files with the Art switch off", async () => {
    await started();
    const open = openWorldProject();
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    state().setImportFlag("arts", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(state().project!.arts.keyArt).toEqual(open.arts.keyArt);
    expect(env.shell.readText(`${PROJECTS}/open-1/out/Marketing Art/Old_MarketingKeyArt.jpg`)).toBe("old key art");
  });
});

describe("a resource pack taken on a world's page", () => {
  it.each([PackType.WORLD, PackType.DYNAMIC_WORLD])(
    "joins the open %s beside what it holds, in the world's own pack folder",
    async (type) => {
      await started();
      const open = newProject("open-5", type, 5);
      open.paths = { basePath: `${PROJECTS}/open-5`, outPath: `${PROJECTS}/open-5/out`, fileOrFolderPath: "" };
      const field = type === PackType.WORLD ? "worldPack" : "dynamicWorldPack";
      const world = open[field]!;
      world.world = { ...world.world, filePath: "Content/world_template" };
      const behaviorPack = { ...world.behaviorPack!, filePath: "Content/world_template/behavior_packs/Mobs" };
      world.behaviorPack = behaviorPack;
      env.shell.writeText(`${PROJECTS}/open-5/out/Content/world_template/level.dat`, "level");
      env.store.setState({ project: open });
      offerArchive("Looks.zip", looks);
      expect(await state().openFileOrFolder("WORLD", false)).toBe(true);
      expect((await state().importPack("WORLD")).error).toBeNull();
      const project = state().project!;
      expect(project.packType).toBe(type);
      const merged = project[field]!;
      expect(merged.world).toMatchObject({ filePath: world.world.filePath, manifest: world.world.manifest });
      expect(merged.behaviorPack).toMatchObject({ filePath: behaviorPack.filePath });
      expect(merged.resourcePack?.filePath).toBe("Content/world_template/resource_packs/Looks");
      const out = `${PROJECTS}/open-5/out`;
      expect(env.shell.has(`${out}/${merged.resourcePack!.filePath}/textures/a.png`)).toBe(true);
      expect(env.shell.has(`${out}/${project.arts.resourcePackIcon!.path}`)).toBe(true);
      expect(env.shell.readText(`${out}/Content/world_template/level.dat`)).toBe("level");
    },
  );
});

describe("an add-on imported into a project with a world", () => {
  const withWorld = (type: PackType): Project => {
    const project = newProject("open-3", type, 5);
    const dynamic = type.startsWith("dynamic_");
    if (!dynamic && !project.worldPack) project.worldPack = newProject("x", PackType.WORLD, 0).worldPack;
    if (dynamic && !project.dynamicWorldPack)
      project.dynamicWorldPack = newProject("x", PackType.DYNAMIC_WORLD, 0).dynamicWorldPack;
    if (type.endsWith("_skin") || type === PackType.MASHUP)
      project.skinPack ??= newProject("x", PackType.SKIN, 0).skinPack;
    if (type.endsWith("_texture") || type === PackType.MASHUP)
      project.texturePack ??= newProject("x", PackType.TEXTURE_PACK, 0).texturePack;
    project.paths = { basePath: `${PROJECTS}/open-3`, outPath: `${PROJECTS}/open-3/out`, fileOrFolderPath: "" };
    env.shell.writeText(`${PROJECTS}/open-3/out/Content/world_template/level.dat`, "level");
    return project;
  };
  const packaged: Files = [
    ["Content/behavior_packs/MyBP/manifest.json", manifests.behavior],
    ["Content/behavior_packs/MyBP/scripts/main.js", "console.log(1)"],
    ["Content/resource_packs/MyRP/manifest.json", manifests.resource],
    ["Content/resource_packs/MyRP/textures/a.png", PNG_BYTES],
  ];
  const types = [
    PackType.WORLD,
    PackType.WORLD_SKIN,
    PackType.WORLD_TEXTURE,
    PackType.MASHUP,
    PackType.DYNAMIC_WORLD,
    PackType.DYNAMIC_WORLD_SKIN,
    PackType.DYNAMIC_WORLD_TEXTURE,
  ];
  const runs = types.flatMap((type) => [
    [type, "an .mcaddon", "Kit.mcaddon", addonFiles] as const,
    [type, "a packaged add-on", "Kit.zip", packaged] as const,
  ]);

  it.each(runs)("%s, from %s: the records point at the files", async (type, _what, name, files) => {
    await started();
    env.store.setState({ project: withWorld(type) });
    offerArchive(name, files);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(true);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = state().project!;
    expect(project.packType).toBe(type);
    const world = project.worldPack ?? project.dynamicWorldPack;
    const out = `${PROJECTS}/open-3/out`;
    for (const [pack, file] of [
      [world?.behaviorPack, "scripts/main.js"],
      [world?.resourcePack, "textures/a.png"],
    ] as const) {
      expect(pack?.filePath).toMatch(/^Content\/world_template\//);
      expect(env.shell.has(joinUnder(`${out}/${pack!.filePath}`, file)), `${pack!.filePath}${file}`).toBe(true);
    }
    expect(env.shell.has(`${out}/Content/behavior_packs`)).toBe(false);
    expect(project.addonPack).toBeNull();
  });
});

describe("importing into a project with skins", () => {
  it("adds no skin twice when a world follows a skin pack", async () => {
    await started();
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    offerArchive("World.mcworld", worldFiles);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(state().project!.packType).toBe("world_skin");
    expect(state().project!.skinPack!.skinList.map((skin) => skin.name)).toEqual(["Red Steve", "alex_blue"]);
  });
});
