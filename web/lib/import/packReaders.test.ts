import { describe, expect, it } from "vitest";
import { packText } from "@/lib/manifests/texts";
import { newProject, PackFilesInTree, projectToJson, type Manifest, type TextRecord } from "@/lib/project/model";
import { PackType } from "@/lib/project/packTypes";
import { analyzePick } from "./importAnalysis";
import { getDefaultLangIndex, parseLangFile, unsanitizedPath } from "./langFiles";
import { completeManifest, isUuid, uuidSupply, type ManifestKind } from "./manifestCompletion";
import { importBehaviorPack, importResourcePack, importSkinPack, importWorldPack } from "./packReaders";
import { archivePick, BOM, folderPick, manifests, PNG_BYTES, SKINS_JSON, type Files } from "./testing/packFixtures";

const U0 = "11111111-1111-4111-8111-111111111111";
const U1 = "22222222-2222-4222-8222-222222222222";
const KEPT = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

/** A fixture manifest whose header points at the language files for the pack's name. */
const namedInTexts = (manifest: string) => manifest.replace(/"name": "[^"]*"/, '"name": "pack.name"');

async function analysed(path: string, files: Files) {
  const pick = await archivePick(path, files);
  const outcome = await analyzePick(pick.source, pick.names);
  if (!outcome.ok) throw new Error(JSON.stringify(outcome.failure));
  return { source: pick.source, archive: pick.source.archive!, analysis: outcome.packAnalysis };
}

describe("completing a manifest", () => {
  const supply = () => uuidSupply([U0, U1]);

  it.each<[string, ManifestKind, unknown, unknown]>([
    [
      "a resource pack of format 1 becomes format 2 with the engine version format 2 needs, all else as read",
      "resource",
      {
        format_version: 1,
        header: { name: "RP", description: "d", uuid: KEPT, version: [2, 1, 0], custom: true },
        modules: [{ type: "resources", uuid: KEPT, version: [1, 0, 0] }],
        subpacks: [{ name: "low" }],
      },
      {
        format_version: 2,
        header: {
          name: "RP",
          description: "d",
          uuid: KEPT,
          version: [2, 1, 0],
          custom: true,
          min_engine_version: [1, 13, 0],
        },
        modules: [{ type: "resources", uuid: KEPT, version: [1, 0, 0] }],
        subpacks: [{ name: "low" }],
      },
    ],
    [
      "a raised resource pack keeps the engine version it declared; a later format stays",
      "resource",
      {
        header: { name: "RP", description: "d", uuid: KEPT, min_engine_version: [1, 16, 0] },
        modules: [{ type: "resources", uuid: KEPT }],
      },
      {
        format_version: 2,
        header: { name: "RP", description: "d", uuid: KEPT, min_engine_version: [1, 16, 0] },
        modules: [{ type: "resources", uuid: KEPT }],
      },
    ],
    [
      "a resource pack of format 3 is not lowered",
      "resource",
      { format_version: 3, header: { name: "RP", description: "d", uuid: KEPT }, modules: [] },
      { format_version: 3, header: { name: "RP", description: "d", uuid: KEPT }, modules: [] },
    ],
    [
      "missing identifiers and texts are filled, each module its own identifier",
      "behavior",
      {
        format_version: 2,
        header: { name: "", version: [1, 0, 0] },
        modules: [{ type: "data" }, { type: "script", uuid: "" }],
      },
      {
        format_version: 2,
        header: { name: "pack.name", version: [1, 0, 0], uuid: U0, description: "pack.description" },
        modules: [
          { type: "data", uuid: U1 },
          { type: "script", uuid: expect.toSatisfy(isUuid) },
        ],
      },
    ],
    [
      "an identifier that is no UUID is replaced",
      "world",
      {
        header: { name: "W", description: "D", uuid: "not-a-uuid" },
        modules: [{ type: "world_template", uuid: "1234" }],
      },
      { header: { name: "W", description: "D", uuid: U0 }, modules: [{ type: "world_template", uuid: U1 }] },
    ],
    [
      "a skin pack's description is left alone",
      "skin",
      { format_version: 1, header: { name: "", uuid: "" }, modules: [{ type: "skin_pack" }] },
      { format_version: 1, header: { name: "pack.name", uuid: U0 }, modules: [{ type: "skin_pack", uuid: U1 }] },
    ],
  ])("%s", (_name, kind, parsed, expected) => {
    expect(completeManifest(parsed, kind, supply())).toEqual(expected);
  });

  it("gives two modules without identifiers two different ones", () => {
    const manifest = completeManifest(
      { header: { uuid: KEPT }, modules: [{ type: "data" }, { type: "data" }] },
      "behavior",
      uuidSupply([]),
    )!;
    const [first, second] = manifest.modules!.map((module) => module.uuid);
    expect(isUuid(first) && isUuid(second) && first !== second).toBe(true);
  });

  it.each([
    ["no header", { modules: [] }],
    ["no modules", { header: {} }],
    ["not an object", [1, 2]],
  ])("answers nothing for a manifest with %s", (_name, parsed) => {
    expect(completeManifest(parsed, "behavior", supply())).toBeNull();
  });

  it("uses the service's identifiers only while they are valid", () => {
    const next = uuidSupply(["", "garbage", U1], () => "local");
    expect([next(), next()]).toEqual([U1, "local"]);
  });
});

describe("language files", () => {
  it.each<[string, string, boolean, object]>([
    [
      "names, descriptions and translations",
      "pack.name=My Pack\npack.description=Nice\nitem.sword=Blade",
      false,
      { packName: "My Pack", packDescription: "Nice", translations: [{ key: "item.sword", value: "Blade" }] },
    ],
    [
      "a value holding = is kept whole",
      "pack.name=A=B\nurl.help=https://x.test/?a=1&b=2",
      false,
      { packName: "A=B", translations: [{ key: "url.help", value: "https://x.test/?a=1&b=2" }] },
    ],
    [
      "Windows line ends and a byte-order mark",
      `${BOM}pack.name=My Pack\r\npack.description=Nice\r\n`,
      false,
      { packName: "My Pack", packDescription: "Nice", translations: [] },
    ],
    [
      "a value ends where a tab and # open a comment, as the game reads it",
      "pack.name=My Pack\t#\npack.description=Nice\t# made by hand\r\nitem.gun=Gun #1\nskin.a.b=Knight \t#x",
      false,
      {
        packName: "My Pack",
        packDescription: "Nice",
        translations: [
          { key: "item.gun", value: "Gun #1" },
          { key: "skin.a.b", value: "Knight" },
        ],
      },
    ],
    [
      "lines without = or without a value are dropped",
      "## comment\n\nempty.value=\n=no key\nok=yes",
      false,
      { translations: [{ key: "ok", value: "yes" }] },
    ],
    [
      "a skin pack's name key",
      "skinpack.MySkins=My Skins\nskin.MySkins.steve=Steve",
      true,
      { packName: "My Skins", translations: [{ key: "skin.MySkins.steve", value: "Steve" }] },
    ],
    [
      "the same key outside a skin pack",
      "skinpack.MySkins=My Skins",
      false,
      { packName: "", translations: [{ key: "skinpack.MySkins", value: "My Skins" }] },
    ],
    [
      "a skin pack's author line after its name",
      "skinpack.MySkins=My Skins\nskinpack.MySkins.by=Studio\nskin.MySkins.steve=Steve",
      true,
      {
        packName: "My Skins",
        translations: [
          { key: "skinpack.MySkins.by", value: "Studio" },
          { key: "skin.MySkins.steve", value: "Steve" },
        ],
      },
    ],
    [
      "a skin pack's name line under another key than its list gives: the key its other lines extend",
      "skinpack.Old.by=Studio\nskinpack.Old=Old Skins",
      true,
      { packName: "Old Skins", translations: [{ key: "skinpack.Old.by", value: "Studio" }] },
    ],
  ])("%s", (_name, content, isSkinPack, expected) => {
    // The byte-order mark is taken off where the file's bytes are decoded.
    const text = new TextDecoder().decode(new TextEncoder().encode(content));
    // A skin pack's list names it "MySkins".
    expect(parseLangFile("en_US.lang", text, isSkinPack, isSkinPack ? "MySkins" : undefined)).toMatchObject({
      packTextLanguage: "en_US.lang",
      ...expected,
    });
  });

  it.each<[string[], number]>([
    [["de_DE.lang", "en_US.lang"], 1],
    [["de_DE.lang", "EN_us.lang"], 1],
    [["de_DE.lang", "fr_FR.lang"], 0],
    [[], 0],
  ])("the default language of %j is at %i", (files, index) => {
    expect(getDefaultLangIndex(files.map((name) => parseLangFile(name, "", false)))).toBe(index);
  });
});

describe("names stored under a prefix", () => {
  it.each<[string, string | null, string]>([
    ["Content/skin_pack/skins.json", null, "Content/skin_pack/skins.json"],
    ["Content/skin_pack/skins.json", "MyPack/", "MyPack/Content/skin_pack/skins.json"],
    ["MyPack/Content/x", "MyPack/", "MyPack/Content/x"],
    ["", "MyPack/", "MyPack/"],
    ["MyPackage/Content/x", "MyPack/", "MyPack/MyPackage/Content/x"],
  ])("%s under %s is %s", (name, prefix, stored) => {
    expect(unsanitizedPath(name, prefix)).toBe(stored);
  });
});

describe("reading the packs an analysis found", () => {
  const addon: Files = [
    [
      "Creatures BP/manifest.json",
      JSON.stringify({ format_version: 2, header: { name: "", version: [1, 0, 0] }, modules: [{ type: "data" }] }),
    ],
    ["Creatures BP/texts/de_DE.lang", "pack.name=Kreaturen"],
    ["Creatures BP/texts/en_US.lang", `${BOM}pack.name=Creatures\npack.description=Mobs = fun`],
    ["Creatures RP/manifest.json", manifests.resource],
    ["Creatures RP/textures/cow.png", PNG_BYTES],
  ];

  it("reads a behavior pack of an add-on archive", async () => {
    const { source, analysis } = await analysed("/home/maker/Creatures.mcaddon", addon);
    const read = await importBehaviorPack(source, analysis.behaviorPack, null, { uuids: [U0, U1] });
    expect(read.error).toBe(false);
    expect(read.response).toMatchObject({
      manifest: {
        header: { name: "pack.name", description: "pack.description", uuid: U0 },
        modules: [{ type: "data", uuid: U1 }],
      },
      texts: [
        { packTextLanguage: "de_DE.lang", packName: "Kreaturen" },
        { packTextLanguage: "en_US.lang", packName: "Creatures", packDescription: "Mobs = fun" },
      ],
      filePath: "Content/behavior_packs/Creatures BP/",
      importType: "FILE",
      defaultLangIndex: 1,
      folderName: "Creatures BP/",
    });
    expect(Object.keys(read.response!)).toEqual([
      "manifest",
      "texts",
      "file",
      "filePath",
      "importType",
      "defaultLangIndex",
      "folderName",
    ]);
  });

  it("fails a reader whose manifest is broken, naming the file", async () => {
    const { source, analysis } = await analysed("/home/maker/Creatures.mcaddon", addon);
    const broken = { ...analysis.resourcePack, manifest: "Creatures RP/textures/cow.png" };
    const read = await importResourcePack(source, broken, null);
    expect(read).toMatchObject({
      response: null,
      error: true,
      error_message: expect.stringContaining("Creatures RP/textures/cow.png is not valid JSON"),
      brokenManifest: { name: "Creatures RP/textures/cow.png", reason: "notJson" },
    });
  });

  it("uses the default manifest for a pack without one", async () => {
    const { source, analysis } = await analysed("/home/maker/Castle.mcworld", [
      ["levelname.txt", "Castle"],
      ["level.dat", PNG_BYTES],
    ]);
    const read = await importWorldPack(source, analysis.worldPackFilePaths, null, { uuids: [U0, U1] });
    expect(read.response?.manifest).toEqual({
      format_version: 2,
      header: {
        name: "pack.name",
        description: "pack.description",
        uuid: U0,
        version: [1, 0, 0],
        base_game_version: [1, 20, 0],
        lock_template_options: true,
      },
      modules: [{ type: "world_template", uuid: U1, version: [1, 0, 0] }],
      metadata: {},
    });
  });

  const worldManifest = (name: string) =>
    JSON.stringify({ header: { name, uuid: KEPT, version: [1, 0, 0] }, modules: [{ type: "world_template" }] });

  it.each<[string, Files, object[]]>([
    [
      "a saved world is named by its levelname.txt",
      [
        ["levelname.txt", "My Great World\n"],
        ["level.dat", PNG_BYTES],
      ],
      [{ packTextLanguage: "en_US.lang", packName: "My Great World", packDescription: "" }],
    ],
    [
      "a language file's name comes before levelname.txt; a blank one takes it",
      [
        ["levelname.txt", "My Great World"],
        ["level.dat", PNG_BYTES],
        ["manifest.json", worldManifest("pack.name")],
        ["texts/en_US.lang", "pack.name=Glow\npack.description=Bright"],
        ["texts/fr_FR.lang", "pack.description=Brillant"],
      ],
      [
        { packTextLanguage: "en_US.lang", packName: "Glow" },
        { packTextLanguage: "fr_FR.lang", packName: "My Great World", packDescription: "Brillant" },
      ],
    ],
    [
      "a name in the manifest comes before levelname.txt",
      [
        ["levelname.txt", "My Great World"],
        ["level.dat", PNG_BYTES],
        ["manifest.json", worldManifest("Castle Template")],
      ],
      [],
    ],
  ])("%s", async (_name, files, texts) => {
    const { source, analysis } = await analysed("/home/maker/MyGreatWorld.mcworld", files);
    const read = await importWorldPack(source, analysis.worldPackFilePaths, null, { uuids: [U0, U1] });
    expect(read.response?.texts).toEqual(texts.map((text) => expect.objectContaining(text)));
  });

  const named = (type: string, name: string, description: string) =>
    JSON.stringify({ header: { name, description, uuid: KEPT, version: [1, 0, 0] }, modules: [{ type }] });
  const GAME_TRANSLATION =
    "pack.name=\u5316\u5b66\t#\npack.description=\u5316\u5b66\u5305\t#\ntile.stone.name=\u77f3\u5934\t#\n";
  it.each<[string, Files, (read: Awaited<ReturnType<typeof analysed>>) => Promise<unknown>, [string, string]]>([
    [
      "a texture pack named in its manifest, beside a game translation that holds a name",
      [
        ["manifest.json", named("resources", "\u00a7lSquareful", "pack.description")],
        ["texts/zh_CN.lang", GAME_TRANSLATION],
      ],
      ({ source, analysis }) => importResourcePack(source, analysis.resourcePack, null),
      ["\u00a7lSquareful", "\u5316\u5b66\u5305"],
    ],
    [
      "a behavior pack described in its manifest, named in its language file",
      [
        ["manifest.json", named("data", "pack.name", "Adds mobs")],
        ["texts/en_US.lang", "pack.name=Mobs\t# the name\npack.description=Something else"],
      ],
      ({ source, analysis }) => importBehaviorPack(source, analysis.behaviorPack, null),
      ["Mobs", "Adds mobs"],
    ],
    [
      "a world named in its manifest",
      [
        ["manifest.json", named("world_template", "Castle Template", "A castle")],
        ["level.dat", PNG_BYTES],
        ["texts/en_US.lang", GAME_TRANSLATION],
      ],
      ({ source, analysis }) => importWorldPack(source, analysis.worldPackFilePaths, null),
      ["Castle Template", "A castle"],
    ],
  ])("names %s as its manifest says", async (_name, files, read, shown) => {
    const answer = (await read(await analysed("/home/maker/Pack.mcpack", files))) as {
      response: { texts: TextRecord[]; manifest: Manifest };
    };
    const text = packText(answer.response);
    expect([text.packName, text.packDescription]).toEqual(shown);
    // Every language says so, as the game shows it in each.
    expect(answer.response.texts.map((each) => [each.packName, each.packDescription])).toEqual([shown]);
  });

  it("reads only the recorded pack's own language files in a world with two of a kind", async () => {
    const { source, analysis } = await analysed("/home/maker/Glow.mcworld", [
      ["levelname.txt", "Glow"],
      ["level.dat", PNG_BYTES],
      ["behavior_packs/Alpha/manifest.json", namedInTexts(manifests.behavior)],
      ["behavior_packs/Alpha/texts/en_US.lang", "pack.name=Alpha BP"],
      ["behavior_packs/Beta/manifest.json", namedInTexts(manifests.behavior)],
      ["behavior_packs/Beta/texts/en_US.lang", "pack.name=Beta BP"],
      ["behavior_packs/Beta/texts/de_DE.lang", "pack.name=Beta DE"],
    ]);
    // Which of the two the analysis records is its business; either keeps only its own texts.
    const own = { Alpha: ["Alpha BP"], Beta: ["Beta DE", "Beta BP"] };
    const recorded = analysis.behaviorPack.manifest.includes("Alpha") ? "Alpha" : "Beta";
    const read = await importBehaviorPack(source, analysis.behaviorPack, null);
    expect(read.response!.texts.map((text) => text.packName)).toEqual(own[recorded]);
  });

  it("marks a pack read from an archive as held in the package tree, written {} in the project file", async () => {
    const { source, analysis } = await analysed("/home/maker/Valley.zip", [
      ["MyPack/Content/world_template/manifest.json", manifests.world],
      ["MyPack/Content/world_template/levelname.txt", "Valley"],
    ]);
    const read = await importWorldPack(source, analysis.worldPackFilePaths, analysis.pathToReplace);
    expect(read.response!.file).toBeInstanceOf(PackFilesInTree);
    const project = newProject("p", PackType.WORLD, 0);
    project.worldPack!.world.file = read.response!.file;
    expect(JSON.parse(projectToJson(project)).worldPack.world.file).toEqual({});
  });

  it("reads a folder pick from disk, with no handle", async () => {
    const pick = folderPick("/home/maker/Shiny", [
      ["manifest.json", namedInTexts(manifests.resource)],
      ["texts/en_US.lang", "pack.name=Shiny"],
    ]);
    const outcome = await analyzePick(pick.source, pick.names);
    if (!outcome.ok) throw new Error("analysis failed");
    const read = await importResourcePack(pick.source, outcome.packAnalysis.resourcePack, null);
    expect(read.response).toMatchObject({
      file: null,
      importType: "FOLDER",
      packName: "Shiny/",
      texts: [{ packName: "Shiny" }],
    });
    expect(pick.reads).toContain("/home/maker/Shiny/texts/en_US.lang");
  });
});

describe("reading a skin pack", () => {
  const skinPack = (skinsJson: string, prefix = ""): Files => [
    [`${prefix}Content/skin_pack/manifest.json`, manifests.skin],
    [`${prefix}Content/skin_pack/skins.json`, skinsJson],
    [`${prefix}Content/skin_pack/texts/en_US.lang`, "skinpack.MySkins=My Skins\nskin.MySkins.steve_red=Red"],
    [`${prefix}Content/skin_pack/steve_red.png`, PNG_BYTES],
  ];

  it("reads the skin list and texts below a prefix folder", async () => {
    const { source, analysis } = await analysed("/home/maker/Skins.zip", skinPack(SKINS_JSON, "MyPack/"));
    const read = await importSkinPack(source, analysis.skinPackPaths, analysis.pathToReplace);
    expect(read.error).toBe(false);
    expect(read.response).toMatchObject({
      manifest: { format_version: 1, header: { uuid: KEPT } },
      skinsJSON: JSON.parse(SKINS_JSON),
      skinResolution: "64x64",
      texts: [{ packName: "My Skins", translations: [{ key: "skin.MySkins.steve_red", value: "Red" }] }],
      skinList: [],
    });
  });

  it.each<[string, string, string]>([
    [
      "a list without skins",
      JSON.stringify({ skins: [], serialize_name: "x", localization_name: "x" }),
      "No skins found in pack",
    ],
    ["a list that is not JSON", "{ skins: ", "No skins found in pack"],
    [
      "a skin that climbs out",
      JSON.stringify({ skins: [{ texture: "../../../../outside.png" }] }),
      "The skin list names a file outside the pack: ../../../../outside.png",
    ],
  ])("fails on %s", async (_name, skinsJson, message) => {
    const pick = await archivePick("/home/maker/Skins.zip", skinPack(skinsJson));
    const paths = {
      skinFiles: [],
      textFiles: [],
      manifest: "Content/skin_pack/manifest.json",
      text_json: "",
      skins_json: "Content/skin_pack/skins.json",
    };
    expect(await importSkinPack(pick.source, paths, null)).toEqual({
      response: null,
      error: true,
      error_message: message,
    });
  });

  it("is refused at analysis when its list names a file outside the pack", async () => {
    const pick = await archivePick(
      "/home/maker/Hostile.zip",
      skinPack(JSON.stringify({ skins: [{ texture: "../../../../outside.png", type: "free" }] })),
    );
    expect(await analyzePick(pick.source, pick.names)).toEqual({
      ok: false,
      failure: { kind: "unsafeEntry", name: "../../../../outside.png" },
    });
  });
});
