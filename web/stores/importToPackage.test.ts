// @vitest-environment jsdom
// What an import brings, followed through to the package: names, languages and files that the
// editing pages, the checks and the packaging run read.
import { afterEach, describe, expect, it, vi } from "vitest";
import { filesBelow } from "@/lib/packaging/testShell";
import { packageAddonPack, packageTexturePack, packageWorldPack } from "@/lib/packaging/writers";
import { type Project } from "@/lib/project/model";
import { textureFormOf } from "@/components/packs/TexturePackPage";
import { checkAddonPack, checkMapFilesAndForms, checkTextureFilesAndForms } from "@/lib/packaging/checks";
import { packText, skinPackLangFile } from "@/lib/manifests/texts";
import { skinsJson } from "@/lib/manifests/skinList";
import { withTexturePackText } from "@/lib/packs/edits";
import { getDefaultTextLanguage, getProjectNameFormatted } from "@/lib/project/naming";
import { PackType } from "@/lib/project/packTypes";
import { manifests, PNG_BYTES, type Files } from "@/lib/import/testing/packFixtures";
import { skinPackFiles } from "@/lib/import/testing/samplePicks";
import { copyLikeNative, DOWNLOADS, env, offerArchive, PROJECTS, started, state, writeFolder } from "./importTestStore";

afterEach(() => env?.uninstall());

describe("what an import brings, through to the package", () => {
  it("keys every imported skin's name in each language as the packaged skin list names the skin", async () => {
    await started();
    // As published: the lines follow the pack's own keys, in an order of their own, and one
    // language names only one of the skins.
    offerArchive("Skins.zip", [
      ...skinPackFiles.filter(([name]) => !name.endsWith(".lang")),
      [
        "Skins/Content/skin_pack/texts/en_US.lang",
        "skinpack.MySkins=My Skins\nskin.MySkins.alex_blue=Blue Alex\nskin.MySkins.steve_red=Red Steve\n",
      ],
      ["Skins/Content/skin_pack/texts/pt_BR.lang", "skinpack.MySkins=Minhas Skins\nskin.MySkins.alex_blue=Alex Azul\n"],
      ["Skins/Content/skin_pack/texts/languages.json", JSON.stringify(["en_US", "pt_BR"])],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const pack = state().project!.skinPack!;
    expect(pack.skinList.map((skin) => skin.name)).toEqual(["Red Steve", "Blue Alex"]);
    const listed = JSON.parse(skinsJson(pack.skinList, "Pkg")).skins.map(
      (skin: { localization_name: string }) => skin.localization_name,
    );
    const named = (language: string) =>
      skinPackLangFile(
        pack.texts.find((text) => text.packTextLanguage.startsWith(language))!,
        "Pkg",
        pack.skinList,
      )
        .split("\n")
        .slice(1, -1);
    expect(named("en_US")).toEqual(
      listed.map((key: string, at: number) => `skin.Pkg.${key}=${["Red Steve", "Blue Alex"][at]}`),
    );
    expect(named("pt_BR")).toEqual(
      listed.map((key: string, at: number) => `skin.Pkg.${key}=${["Red Steve", "Alex Azul"][at]}`),
    );
  });

  it("keeps what packaging needs in the tree: a world's packs package after the picked archive is gone", async () => {
    await started();
    const archive = offerArchive("Sky.mcworld", [
      ["levelname.txt", "Sky"],
      ["level.dat", "level"],
      ["db/CURRENT", "x"],
      ["behavior_packs/SkyBP/manifest.json", manifests.behavior],
      ["resource_packs/SkyRP/manifest.json", manifests.resource],
      ["resource_packs/SkyRP/textures/sky.png", PNG_BYTES],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    env.shell.files.delete(archive);
    const project = state().project!;
    expect(project.worldPack!.resourcePack!.filePath).toBe("Content/world_template/resource_packs/SkyRP");
    expect(project.worldPack!.behaviorPack!.filePath).toBe("Content/world_template/behavior_packs/SkyBP");
    const logError = vi.fn();
    const answer = await packageWorldPack(
      project,
      () => undefined,
      null,
      null,
      null,
      logError,
      () => undefined,
      true,
    );
    expect(answer).toEqual({ success: true });
    const template = `${PROJECTS}/project-1/out/Content/world_template`;
    expect(env.shell.files.get(`${template}/resource_packs/SkyRP/textures/sky.png`)).toEqual(PNG_BYTES);
    expect(env.shell.readText(`${template}/level.dat`)).toBe("level");
    expect(env.shell.callsOf("decompress_zip_file").map((args) => args.filePath)).toEqual([archive]);
  });
});

describe("a large resource pack's languages", () => {
  // The first language has no name, as in the game's own packs; each file carries its table.
  const LANGUAGES = ["bg_BG", "de_DE", "en_US", "ja_JP"];
  const table = (language: string, pairs: number) =>
    Array.from({ length: pairs }, (_, index) => `tile.block_${index}.name=${language} block ${index}`).join("\n");
  const langFiles = (pairs: number): Files =>
    LANGUAGES.map((language): [string, string] => [
      `texts/${language}.lang`,
      `${language === "bg_BG" ? "" : `pack.name=${language} name\npack.description=${language} description\n`}${table(language, pairs)}\n`,
    ]);
  const packFiles = (pairs: number): Files => [
    // Named in its language files, as the game's own packs are.
    ["manifest.json", manifests.resource.replace('"name": "RP"', '"name": "pack.name"')],
    ["texts/languages.json", JSON.stringify(LANGUAGES)],
    ...langFiles(pairs),
    ["textures/a.png", PNG_BYTES],
  ];
  const projectFile = () => env.shell.readText(`${PROJECTS}/project-1/project.json`)!;
  const sessionFile = () =>
    [...env.shell.files.keys()]
      .filter((path) => path.endsWith("session.json"))
      .map((path) => env.shell.readText(path)!)
      .join("");

  async function imported(pairs: number, name = "Vanilla.mcpack"): Promise<void> {
    await started();
    offerArchive(name, packFiles(pairs));
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
  }

  it("keeps each language's name and description in the project, and its table in the pack's own file", async () => {
    await imported(50);
    const pack = state().project!.texturePack!;
    expect(pack.texts.map((text) => [text.packTextLanguage, text.packName, text.translations])).toEqual([
      ["bg_BG.lang", "", []],
      ["de_DE.lang", "de_DE name", []],
      ["en_US.lang", "en_US name", []],
      ["ja_JP.lang", "ja_JP name", []],
    ]);
    expect(env.shell.readText(`${PROJECTS}/project-1/out/Content/resource_packs/Vanilla/texts/de_DE.lang`)).toContain(
      "tile.block_49.name=de_DE block 49",
    );
  });

  it("writes files per edit whose size does not grow with the pack's translation tables", async () => {
    const sizes: number[] = [];
    for (const pairs of [10, 5000]) {
      await imported(pairs);
      env.store.setState({ project: withTexturePackText(state().project!, "packName", "Vanilla Plus") });
      await state().saveAllData();
      expect(projectFile()).not.toContain("block 3");
      expect(sessionFile()).not.toContain("block 3");
      sizes.push(projectFile().length + sessionFile().length);
      env.uninstall();
    }
    expect(Math.abs(sizes[1]! - sizes[0]!)).toBeLessThan(200);
  });

  it.each<[string, (project: Project) => Project, (project: Project) => string]>([
    [
      "the texture-pack page",
      (project) => withTexturePackText(project, "packName", "Vanilla Plus"),
      (project) => textureFormOf(project.texturePack!).rpName,
    ],
    [
      "the add-on page",
      (project) => {
        const resourcePack = {
          ...project.texturePack!,
          texts: project.texturePack!.texts.map((text) => ({ ...text, packName: "" })),
        };
        // A named behavior pack beside it, so that only the resource pack's name is in question.
        const behaviorPack = {
          ...resourcePack,
          texts: [{ packTextLanguage: "en_US.lang", packName: "BP", packDescription: "BP", translations: [] }],
        };
        env.store.setState({
          project: { ...project, packType: "add_on", texturePack: null, addonPack: { behaviorPack, resourcePack } },
        });
        state().updateTextName("ADDON_RESOURCE_PACK", "Vanilla Plus");
        return state().project!;
      },
      (project) => getDefaultTextLanguage(project.addonPack!.resourcePack).packName,
    ],
  ])("shows, writes and checks one record on %s, whichever language comes first", async (_page, type, shown) => {
    await imported(10);
    const typed = type(state().project!);
    expect(shown(typed)).toBe("Vanilla Plus");
    const check = typed.addonPack ? checkAddonPack(typed.addonPack) : checkTextureFilesAndForms(typed.texturePack);
    expect(check).toEqual(expect.objectContaining({ success: true }));
  });
});

describe("the names a pick carries, through to the package", () => {
  const manifest = (type: string, uuid: string, name: string, description: string) =>
    JSON.stringify({
      format_version: 2,
      header: { name, description, uuid, version: [1, 0, 0], min_engine_version: [1, 20, 0] },
      modules: [{ type, uuid: uuid.replace(/^./, "9"), version: [1, 0, 0] }],
    });
  const ALPHA = "a1111111-1111-4111-8111-111111111111";
  const BETA = "b2222222-2222-4222-8222-222222222222";
  const noFlag = () => undefined;

  it("a world keeps its levelname.txt, its packs their manifests' names, and its lists every pack", async () => {
    await started();
    offerArchive("MyGreatWorld.mcworld", [
      ["levelname.txt", "My Great World"],
      ["level.dat", "level"],
      ["db/CURRENT", "x"],
      ["behavior_packs/Alpha/manifest.json", manifest("data", ALPHA, "Alpha Mobs", "Adds alpha mobs")],
      ["behavior_packs/Beta/manifest.json", manifest("data", BETA, "pack.name", "pack.description")],
      ["behavior_packs/Beta/texts/en_US.lang", "pack.name=Beta Lang\npack.description=Beta from its file"],
      [
        "world_behavior_packs.json",
        JSON.stringify([
          { pack_id: ALPHA, version: [1, 0, 0] },
          { pack_id: BETA, version: [1, 0, 0] },
        ]),
      ],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = state().project!;
    const world = project.worldPack!;
    expect(packText(world.world).packName).toBe("My Great World");
    const recorded = world.behaviorPack!.manifest.header.uuid === ALPHA ? "Alpha" : "Beta";
    const own = { Alpha: ["Alpha Mobs", "Adds alpha mobs"], Beta: ["Beta Lang", "Beta from its file"] }[recorded];
    const shown = packText(world.behaviorPack);
    expect([shown.packName, shown.packDescription]).toEqual(own);
    expect(checkMapFilesAndForms(world)).toEqual({ success: true });

    expect(await packageWorldPack(project, noFlag, null, null, null, vi.fn(), noFlag, true)).toEqual({ success: true });
    const template = `${PROJECTS}/project-1/out/Content/world_template`;
    expect(env.shell.readText(`${template}/levelname.txt`)).toBe("My Great World");
    const listed = JSON.parse(env.shell.readText(`${template}/world_behavior_packs.json`)!) as { pack_id: string }[];
    expect(listed.map((entry) => entry.pack_id).sort()).toEqual([ALPHA, BETA]);
    expect(env.shell.readText(`${template}/behavior_packs/${recorded}/texts/en_US.lang`)).toContain(
      `pack.name=${own[0]}\n`,
    );
  });

  it("an add-on's behavior pack named only in its manifest is named on its page, passes, and packages so", async () => {
    await started();
    offerArchive("Mobs.mcaddon", [
      ["Mobs BP/manifest.json", manifest("data", ALPHA, "Mobs", "Adds mobs\nand more")],
      ["Mobs BP/entities/zombie.json", "{}"],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = state().project!;
    const behavior = project.addonPack!.behaviorPack;
    expect([packText(behavior).packName, packText(behavior).packDescription]).toEqual(["Mobs", "Adds mobs\nand more"]);
    expect(checkAddonPack(project.addonPack)).toEqual({ success: true });
    expect(await packageAddonPack(project, noFlag, null, null, vi.fn(), noFlag, true)).toEqual({ success: true });
    const folder = `${PROJECTS}/project-1/out/Content/behavior_packs/${behavior.folderName}`;
    expect(JSON.parse(env.shell.readText(`${folder}/manifest.json`)!).header).toMatchObject({
      name: "Mobs",
      description: "Adds mobs\nand more",
    });
  });
  it.each<[string, string, boolean]>([
    ["a folder named with spaces", "My Sample Pack", true],
    ["a .mcpack named with accents", "P\u00e2ck \u00dcn\u00ef.mcpack", false],
  ])("a texture pack picked as %s is packaged once, with the name typed on its page", async (_name, pick, folder) => {
    await started();
    const files: Files = [
      ["manifest.json", manifests.resource.replace('"name": "RP"', '"name": "pack.name"')],
      ["texts/en_US.lang", "pack.name=Sample\npack.description=Looks\n"],
      ["textures/blocks/stone.png", PNG_BYTES],
    ];
    if (folder) {
      writeFolder(`${DOWNLOADS}/${pick}`, files);
      env.shell.on("plugin:dialog|open", () => `${DOWNLOADS}/${pick}`);
      env.shell.on("copy_folder_command", copyLikeNative);
    } else offerArchive(pick, files);
    await state().openFileOrFolder("NORMAL", folder);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = withTexturePackText(state().project!, "packName", "Typed Name");
    const packageName = getProjectNameFormatted(project, PackType.TEXTURE_PACK)!;
    expect(await packageTexturePack(project, vi.fn(), noFlag, packageName, noFlag, true)).toEqual({ success: true });
    const out = `${PROJECTS}/project-1/out`;
    const folders = new Set(filesBelow(env.shell, out).map((path) => path.split("/").slice(0, 3).join("/")));
    const own = `Content/resource_packs/${pick.replace(/\.mcpack$/, "")}`;
    expect([...folders].filter((path) => path.startsWith("Content/"))).toEqual([own]);
    expect(env.shell.readText(`${out}/${own}/texts/en_US.lang`)).toBe("pack.name=Typed Name\npack.description=Looks\n");
  });
});
