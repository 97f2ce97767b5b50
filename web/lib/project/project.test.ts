import { describe, expect, it } from "vitest";
import { DEFAULT_SKIN_PACK, newProject, PackFilesInTree, projectFileBytes, projectToJson, type Project } from "./model";
import { formatProjectName, getDefaultTextLanguage, getProjectName, getProjectPropsByPacks } from "./naming";
import { PackType } from "./packTypes";
import { toggleKind, type TileKind } from "./transitions";

const NOW = 1_700_000_000_000;
const project = (type: PackType) => newProject("p-1", type, NOW);

function withPacks(base: PackType, extra: Partial<Project>): Project {
  return { ...project(base), ...extra };
}

// Rows: open type; columns: skin, world, dynamic_world, texture, mashup, add_on ("-" = not offered).
const TRANSITIONS: [string, PackType, string[]][] = [
  [
    "skin",
    project(PackType.SKIN).packType,
    ["reset", "world_skin", "dynamic_world_skin", "texture_skin", "mashup", "-"],
  ],
  ["world", PackType.WORLD, ["world_skin", "reset", "-", "world_texture", "mashup", "-"]],
  [
    "dynamic_world",
    PackType.DYNAMIC_WORLD,
    ["dynamic_world_skin", "-", "reset", "dynamic_world_texture", "mashup", "-"],
  ],
  [
    "texture",
    PackType.TEXTURE_PACK,
    ["texture_skin", "world_texture", "dynamic_world_texture", "reset", "mashup", "-"],
  ],
  ["world_skin", PackType.WORLD_SKIN, ["world", "skin", "-", "mashup", "mashup", "-"]],
  ["dynamic_world_skin", PackType.DYNAMIC_WORLD_SKIN, ["dynamic_world", "-", "skin", "mashup", "mashup", "-"]],
  ["texture_skin", PackType.TEXTURE_SKIN, ["texture", "mashup", "mashup", "skin", "mashup", "-"]],
  ["world_texture", PackType.WORLD_TEXTURE, ["mashup", "texture", "-", "world", "mashup", "-"]],
  ["dynamic_world_texture", PackType.DYNAMIC_WORLD_TEXTURE, ["mashup", "-", "texture", "dynamic_world", "mashup", "-"]],
  ["add_on", PackType.ADD_ON, ["-", "-", "-", "-", "-", "reset"]],
];
const KINDS: TileKind[] = ["skin", "world", "dynamic_world", "texture", "mashup", "add_on"];

/** Builds an open project of a type by walking the tiles from nothing, as a user would. */
function openProjectOf(type: PackType): Project {
  const start: Record<string, [PackType, TileKind[]]> = {
    skin: [PackType.SKIN, []],
    world: [PackType.WORLD, []],
    dynamic_world: [PackType.DYNAMIC_WORLD, []],
    texture: [PackType.TEXTURE_PACK, []],
    add_on: [PackType.ADD_ON, []],
    world_skin: [PackType.WORLD, ["skin"]],
    dynamic_world_skin: [PackType.DYNAMIC_WORLD, ["skin"]],
    texture_skin: [PackType.TEXTURE_PACK, ["skin"]],
    world_texture: [PackType.WORLD, ["texture"]],
    dynamic_world_texture: [PackType.DYNAMIC_WORLD, ["texture"]],
  };
  const [first, rest] = start[type]!;
  let current = project(first);
  for (const kind of rest) {
    const step = toggleKind(current, kind);
    if (step.kind !== "change") throw new Error("setup failed");
    current = step.project;
  }
  expect(current.packType).toBe(type);
  return current;
}

/** A skin project with one skin whose file is held in memory. */
const skinProject = (): Project => {
  const skin = project(PackType.SKIN);
  skin.skinPack!.skinList.push({
    name: "A",
    file_name: "a.png",
    file_path: "out/a.png",
    url_blob_path: "blob:x",
    file: new Blob(["x"]),
    model: "slim",
    price: "paid",
  });
  return skin;
};

describe("choosing a tile on an open project", () => {
  const cases = TRANSITIONS.flatMap(([name, type, outcomes]) =>
    KINDS.map((kind, column) => [name, kind, outcomes[column]!, type] as const).filter(
      ([, , outcome]) => outcome !== "-",
    ),
  );
  it.each(cases)("%s + %s gives %s", (_name, kind, outcome, type) => {
    const result = toggleKind(openProjectOf(type), kind);
    expect(result.kind === "reset" ? "reset" : result.project.packType).toBe(outcome);
  });

  it.each([
    ["a mash-up with a world", false, "skin", "world_texture"],
    ["a mash-up with a dynamic world", true, "skin", "dynamic_world_texture"],
    ["a mash-up with a world", false, "texture", "world_skin"],
    ["a mash-up with a dynamic world", true, "texture", "dynamic_world_skin"],
    ["a mash-up with a world", false, "world", "texture_skin"],
    ["a mash-up with a dynamic world", true, "dynamic_world", "texture_skin"],
    ["a mash-up with a world", false, "mashup", "reset"],
  ] as const)("%s + %s gives %s", (_name, dynamic, kind, outcome) => {
    const mashup = toggleKind(
      openProjectOf(dynamic ? PackType.DYNAMIC_WORLD_TEXTURE : PackType.WORLD_TEXTURE),
      "mashup",
    );
    if (mashup.kind !== "change") throw new Error("setup failed");
    expect(mashup.project.packType).toBe("mashup");
    const result = toggleKind(mashup.project, kind);
    expect(result.kind === "reset" ? "reset" : result.project.packType).toBe(outcome);
  });

  it("removes only the folder of the pack that goes", () => {
    const result = toggleKind(openProjectOf(PackType.WORLD_TEXTURE), "texture");
    expect(result).toMatchObject({ kind: "change", removedFolders: ["Content/resource_packs"] });
    expect(toggleKind(openProjectOf(PackType.WORLD), "texture").removedFolders).toEqual([]);
  });

  it("adds a world to a dynamic-world project only when the mash-up lacks both", () => {
    const result = toggleKind(openProjectOf(PackType.DYNAMIC_WORLD_SKIN), "mashup");
    if (result.kind !== "change") throw new Error("expected a change");
    expect(result.project.worldPack).toBeNull();
    expect(result.project.dynamicWorldPack).not.toBeNull();
  });
});

describe("pack type from the packs present", () => {
  const x = {};
  it.each([
    ["nothing", null, null, null, null, "none"],
    ["world and dynamic world", null, x, null, x, "none"],
    ["all four", x, x, x, x, "mashup"],
    ["skin, dynamic world, texture", x, null, x, x, "mashup"],
    ["skin and texture", x, null, x, null, "texture_skin"],
    ["dynamic world and skin", x, null, null, x, "dynamic_world_skin"],
    ["dynamic world alone", null, null, null, x, "dynamic_world"],
    ["skin, world and dynamic world", x, x, null, x, "none"],
  ])("%s gives %s", (_name, skin, world, texture, dynamic, type) => {
    expect(getProjectPropsByPacks(skin, world, texture, dynamic).packType).toBe(type);
  });
});

describe("project names", () => {
  it.each([
    ["  über Pack", "berPack"],
    ["x /etc", "xetc"],
    ["one two.three", "oneTwo.three"],
    ["my cool  pack", "myCoolPack"],
    ["", ""],
  ])("%j in file form is %j", (name, formatted) => {
    expect(formatProjectName(name)).toBe(formatted);
  });

  it("names a texture project after the analysed folder, whatever its pack name says", () => {
    const texture = withPacks(PackType.TEXTURE_PACK, {
      packAnalysis: { resourcePack: { folderName: "CoolTextures" } },
    });
    texture.texturePack!.texts[0]!.packName = "Something else";
    expect(getProjectName(texture, "texture")).toBe("CoolTextures");
    const textureSkin = { ...texture, packType: PackType.TEXTURE_SKIN, skinPack: DEFAULT_SKIN_PACK() };
    expect(getProjectName(textureSkin, "texture_skin")).toBe("CoolTextures");
  });

  it("names an add-on from its artwork when neither pack has texts", () => {
    const addon = project(PackType.ADD_ON);
    addon.addonPack!.behaviorPack.texts = [];
    addon.addonPack!.resourcePack.texts = [];
    addon.arts.keyArt = { path: "Marketing Art/_keyart.jpg" };
    addon.arts.marketingArts = [{ path: "Marketing Art/Castle_MarketingScreenshot_0.jpg" }];
    expect(getProjectName(addon, "add_on")).toBe("Castle");
  });

  it.each([
    ["the behavior pack's text", "Castle", "", "Castle Logic", "Castle Looks", "Castle"],
    ["the behavior pack's manifest when it has no texts", null, "", "Castle Logic", "Castle Looks", "Castle Logic"],
    ["the resource pack's manifest when the behavior pack names nothing", null, null, "pack.name", "Looks", "Looks"],
    ["the manifest when a text leaves the name blank", " ", "", "Castle Logic", "", "Castle Logic"],
    ["the artwork when nothing names a pack", null, null, "pack.name", "", "Art"],
  ])("names an add-on after %s", (_case, bpText, rpText, bpHeader, rpHeader, name) => {
    const addon = project(PackType.ADD_ON);
    const texts = (packName: string | null) =>
      packName === null ? [] : [{ packTextLanguage: "en_US.lang", packName, packDescription: "", translations: [] }];
    addon.addonPack!.behaviorPack.texts = texts(bpText);
    addon.addonPack!.resourcePack.texts = texts(rpText);
    addon.addonPack!.behaviorPack.manifest = { header: { name: bpHeader } } as never;
    addon.addonPack!.resourcePack.manifest = { header: { name: rpHeader } } as never;
    addon.arts.keyArt = { path: "Marketing Art/Art_MarketingKeyArt.jpg" };
    expect(getProjectName(addon, "add_on")).toBe(name);
  });

  it("takes the first English text in any case, else the first, as the import and the forms do", () => {
    const texts = [
      { packTextLanguage: "en_us.lang", packName: "lower", packDescription: "", translations: [] },
      { packTextLanguage: "es_ES.lang", packName: "es", packDescription: "", translations: [] },
      { packTextLanguage: "en_US.lang", packName: "en", packDescription: "", translations: [] },
    ];
    expect(getDefaultTextLanguage({ texts }).packName).toBe("lower");
    expect(getDefaultTextLanguage({ texts: texts.slice(1) }).packName).toBe("en");
    expect(getDefaultTextLanguage({ texts: texts.slice(1, 2) }).packName).toBe("es");
    expect(getDefaultTextLanguage({ texts: [] })).toEqual({
      packTextLanguage: "",
      packName: "",
      packDescription: "",
      translations: [],
    });
  });
});

describe("new projects", () => {
  it("never share pack records with the defaults or with each other", () => {
    const first = project(PackType.SKIN);
    first.skinPack!.texts[0]!.packName = "Named";
    first.skinPack!.manifest.header.uuid = "abc";
    first.skinPack!.manifest.header.version!.push(9);
    const second = project(PackType.SKIN);
    expect(second.skinPack!.texts[0]!.packName).toBe("");
    expect(second.skinPack!.manifest.header).toEqual({ name: "pack.name", uuid: "", version: [1, 0, 0] });
  });

  it("writes the file form with the record's key order and a file as {}", () => {
    const parsed = JSON.parse(projectToJson(skinProject())) as Record<string, unknown>;
    expect(Object.keys(parsed)).toEqual([
      "uuid",
      "packType",
      "addonPack",
      "dateCreated",
      "dateUpdated",
      "worldPack",
      "dynamicWorldPack",
      "skinPack",
      "texturePack",
      "arts",
      "paths",
      "packAnalysis",
      "initialAnalyzeResult",
      "creationType",
    ]);
    expect((parsed.skinPack as { skinList: { file: unknown }[] }).skinList[0]!.file).toEqual({});
  });
});

describe("the project's file text, member by member", () => {
  const decoded = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

  it.each<[string, () => Project | null]>([
    ["a new project of each kind", () => project(PackType.MASHUP)],
    ["skins with their files", skinProject],
    [
      "a pack read into the tree",
      () => ({
        ...project(PackType.TEXTURE_PACK),
        texturePack: { ...project(PackType.TEXTURE_PACK).texturePack!, file: new PackFilesInTree() },
      }),
    ],
    ["a member without a value", () => ({ ...project(PackType.SKIN), packAnalysis: undefined as unknown as null })],
    [
      "names outside ASCII",
      () => {
        const open = skinProject();
        return {
          ...open,
          skinPack: { ...open.skinPack!, skinList: [{ ...open.skinPack!.skinList[0]!, name: "Ärger 雪 🐉" }] },
        };
      },
    ],
    ["no project", () => null],
  ])("is the text JSON.stringify writes: %s", (_name, make) => {
    const value = make();
    const first = projectFileBytes(value);
    expect(decoded(first.bytes)).toBe(JSON.stringify(value));
    expect(decoded(projectFileBytes(value, first.members).bytes)).toBe(JSON.stringify(value));
  });

  it("takes the earlier members only where they are still the same value", () => {
    const open = skinProject();
    const { members } = projectFileBytes(open);
    const renamed: Project = {
      ...open,
      dateUpdated: NOW + 1,
      skinPack: { ...open.skinPack!, skinList: [{ ...open.skinPack!.skinList[0]!, name: "B" }] },
    };
    expect(decoded(projectFileBytes(renamed, members).bytes)).toBe(JSON.stringify(renamed));
  });
});
