import { describe, expect, it } from "vitest";
import {
  DEFAULT_ADDON_PACK,
  DEFAULT_DYNAMIC_WORLD_PACK,
  DEFAULT_SKIN_PACK,
  DEFAULT_TEXTURE_PACK,
  DEFAULT_WORLD_PACK,
  emptyArts,
  newProject,
  type Arts,
  type PackContent,
  type Project,
} from "@/lib/project/model";
import { PackType, type PackType as PackTypeT } from "@/lib/project/packTypes";
import { emptyInitialAnalysis, seedPackAnalysis, type ImportMode, type ImportPackAnalysis } from "./analysisRecords";
import { fixProjectTexts, mergeArts, migrateProjects, packTypeOfPacks } from "./merge";

type Kind = "world" | "dynamic" | "texture" | "skin" | "addon";

const KINDS_OF: Record<PackTypeT, Kind[]> = {
  none: [],
  skin: ["skin"],
  world: ["world"],
  dynamic_world: ["dynamic"],
  texture: ["texture"],
  add_on: ["addon"],
  world_skin: ["world", "skin"],
  dynamic_world_skin: ["dynamic", "skin"],
  texture_skin: ["texture", "skin"],
  world_texture: ["world", "texture"],
  dynamic_world_texture: ["dynamic", "texture"],
  mashup: ["world", "texture", "skin"],
};

const tagged = <T extends object>(pack: T, tag: string): T => ({ ...pack, tag });

/** A project holding the packs of its type, each marked with where it came from. */
function projectOf(type: PackTypeT, from: string, kinds: Kind[] = KINDS_OF[type]): Project {
  const project = newProject(`${from}-uuid`, type, 1);
  project.worldPack = kinds.includes("world") ? tagged(DEFAULT_WORLD_PACK(), from) : null;
  project.dynamicWorldPack = kinds.includes("dynamic") ? tagged(DEFAULT_DYNAMIC_WORLD_PACK(), from) : null;
  project.texturePack = kinds.includes("texture") ? tagged(DEFAULT_TEXTURE_PACK(), from) : null;
  project.skinPack = kinds.includes("skin") ? tagged(DEFAULT_SKIN_PACK(), from) : null;
  project.addonPack = kinds.includes("addon") ? tagged(DEFAULT_ADDON_PACK(), from) : null;
  return project;
}

function analysisFor(kinds: Kind[]): ImportPackAnalysis {
  const analysis = seedPackAnalysis(emptyInitialAnalysis(), "Imported", "/picks/Imported.zip", false);
  analysis.isWorldPack = kinds.includes("world");
  analysis.isDynamicWorldPack = kinds.includes("dynamic");
  analysis.isTexturePack = kinds.includes("texture");
  analysis.isSkinPack = kinds.includes("skin");
  analysis.isAddonPack = kinds.includes("addon");
  analysis.hasBehaviorPack = analysis.hasResourcePack = kinds.includes("addon");
  return analysis;
}

function importOf(type: PackTypeT): Project {
  const imported = projectOf(type, "import");
  imported.packAnalysis = analysisFor(KINDS_OF[type]);
  imported.initialAnalyzeResult = emptyInitialAnalysis();
  return imported;
}

const tagOf = (pack: unknown) => (pack as { tag?: string } | null)?.tag ?? null;

function packsOf(project: Project) {
  return {
    world: tagOf(project.worldPack),
    dynamic: tagOf(project.dynamicWorldPack),
    texture: tagOf(project.texturePack),
    skin: tagOf(project.skinPack),
    addon: tagOf(project.addonPack),
  };
}

const nothing = { world: null, dynamic: null, texture: null, skin: null, addon: null };

describe("migrateProjects", () => {
  // [import type, open type, mode, resulting type, packs afterwards]
  const cases: [PackTypeT, PackTypeT, ImportMode, PackTypeT, Partial<ReturnType<typeof packsOf>>][] = [
    ["skin", "world", "NORMAL", "world_skin", { world: "open", skin: "import" }],
    ["texture_skin", "world", "NORMAL", "mashup", { world: "open", texture: "import", skin: "import" }],
    ["dynamic_world", "texture", "NORMAL", "dynamic_world_texture", { dynamic: "import", texture: "open" }],
    ["world", "texture", "NORMAL", "world_texture", { world: "import", texture: "open" }],
    ["world", "mashup", "NORMAL", "mashup", { world: "import", texture: "open", skin: "open" }],
    ["world_skin", "texture", "NORMAL", "mashup", { world: "import", texture: "open", skin: "import" }],
    ["skin", "skin", "NORMAL", "skin", { skin: "import" }],
    ["mashup", "skin", "NORMAL", "mashup", { world: "import", texture: "import", skin: "import" }],
    ["texture", "world", "NORMAL", "world_texture", { world: "open", texture: "import" }],
    ["texture", "world_skin", "NORMAL", "mashup", { world: "open", texture: "import", skin: "open" }],
    ["texture", "texture", "TEXTURE", "texture", { texture: "import" }],
    // Pairs the table leaves open take the type of the packs present.
    ["skin", "world_texture", "NORMAL", "mashup", { world: "open", texture: "open", skin: "import" }],
    ["skin", "dynamic_world_texture", "NORMAL", "mashup", { dynamic: "open", texture: "open", skin: "import" }],
    ["texture", "texture", "NORMAL", "texture", { texture: "import" }],
    ["world_skin", "world_texture", "NORMAL", "mashup", { world: "import", texture: "open", skin: "import" }],
  ];

  it.each(cases)("%s into %s (%s) gives %s", (importType, openType, mode, result, packs) => {
    const open = projectOf(openType, "open");
    const answer = migrateProjects(importOf(importType), open, { mode, takeArtwork: true });
    if (!answer.ok) throw new Error(answer.key);
    expect(answer.project.packType).toBe(result);
    expect(packsOf(answer.project)).toEqual({ ...nothing, ...packs });
    expect(answer.project.uuid).toBe("open-uuid");
    expect(answer.project.creationType).toBe("migration");
  });

  // Pairs whose packs stand for no type are refused, and the open project is not touched.
  it.each<[PackTypeT, PackTypeT]>([
    ["world", "dynamic_world"],
    ["dynamic_world", "world_skin"],
    ["skin", "add_on"],
    ["add_on", "skin"],
    ["texture", "add_on"],
  ])("%s into %s is refused", (importType, openType) => {
    const open = projectOf(openType, "open");
    const before = JSON.stringify(open);
    const answer = migrateProjects(importOf(importType), open, { mode: "NORMAL", takeArtwork: true });
    expect(answer).toMatchObject({ ok: false, key: "pack.errors.import.incompatibleMerge" });
    expect(JSON.stringify(open)).toBe(before);
  });

  it("makes the import the project when none is open, without an add-on beside a world", () => {
    const imported = importOf("world");
    imported.addonPack = DEFAULT_ADDON_PACK();
    const answer = migrateProjects(imported, null, { mode: "NORMAL", takeArtwork: true });
    if (!answer.ok) throw new Error(answer.key);
    expect(answer.project).toMatchObject({
      packType: "world",
      creationType: "import",
      addonPack: null,
      uuid: "import-uuid",
    });
  });

  it("fills the parts an imported world lacks from the open world", () => {
    const open = projectOf("world", "open");
    const openBehavior = {
      ...DEFAULT_ADDON_PACK().behaviorPack,
      filePath: "Content/world_template/behavior_packs/Open/",
    };
    open.worldPack!.behaviorPack = openBehavior;
    const imported = importOf("world");
    const answer = migrateProjects(imported, open, { mode: "NORMAL", takeArtwork: true });
    if (!answer.ok) throw new Error(answer.key);
    expect(answer.project.worldPack!.world).toEqual(fixProjectTexts(imported).worldPack!.world);
    expect(answer.project.worldPack!.behaviorPack).toBe(openBehavior);
  });

  const withPath = (pack: PackContent, filePath: string) => ({ ...pack, filePath });

  it.each([
    ["Content/behavior_packs/X/", "Content/world_template/behavior_packs/X/"],
    // Already inside the template: kept as it is, not cut back out of it.
    ["Content/world_template/behavior_packs/X/", "Content/world_template/behavior_packs/X/"],
    ["", ""],
  ])("moves an add-on's pack at %j into a world's template as %j", (path, moved) => {
    for (const openType of ["world", "dynamic_world"] as const) {
      const open = projectOf(openType, "open");
      const imported = importOf("add_on");
      imported.addonPack = {
        behaviorPack: withPath(imported.addonPack!.behaviorPack, path),
        resourcePack: withPath(imported.addonPack!.resourcePack, path.replace("behavior", "resource")),
      };
      const answer = migrateProjects(imported, open, { mode: "WORLD", takeArtwork: true });
      if (!answer.ok) throw new Error(answer.key);
      const world = openType === "world" ? answer.project.worldPack! : answer.project.dynamicWorldPack!;
      expect(answer.project.packType).toBe(openType);
      expect(answer.project.addonPack).toBeNull();
      expect(world.behaviorPack!.filePath).toBe(moved);
      expect(world.resourcePack!.filePath).toBe(moved.replace("behavior", "resource"));
      expect(open.worldPack?.behaviorPack ?? open.dynamicWorldPack?.behaviorPack).toBeUndefined();
    }
  });

  it("replaces only the add-on parts the analysis found", () => {
    const open = projectOf("add_on", "open");
    const imported = importOf("add_on");
    imported.addonPack = {
      behaviorPack: tagged(DEFAULT_ADDON_PACK().behaviorPack, "imported-bp"),
      resourcePack: tagged(DEFAULT_ADDON_PACK().resourcePack, "imported-rp"),
    };
    (imported.packAnalysis as ImportPackAnalysis).hasResourcePack = false;
    const answer = migrateProjects(imported, open, { mode: "ADDON", takeArtwork: true });
    if (!answer.ok) throw new Error(answer.key);
    expect(answer.project.packType).toBe("add_on");
    expect(tagOf(answer.project.addonPack!.behaviorPack)).toBe("imported-bp");
    expect(answer.project.addonPack!.resourcePack).toBe(open.addonPack!.resourcePack);
  });

  it("gives a texture imported from a world page to the open world's resource pack, in a copy", () => {
    const open = projectOf("world", "open");
    const imported = importOf("texture");
    const resource = tagged(DEFAULT_TEXTURE_PACK(), "imported-rp");
    imported.worldPack = { resourcePack: resource } as Project["worldPack"];
    const answer = migrateProjects(imported, open, { mode: "WORLD", takeArtwork: true });
    if (!answer.ok) throw new Error(answer.key);
    expect(answer.project.packType).toBe("world");
    expect(answer.project.worldPack!.resourcePack).toBe(resource);
    expect(answer.project.worldPack!.world).toBe(open.worldPack!.world);
    expect(open.worldPack!.resourcePack).toBeUndefined();
  });

  it.each<[PackTypeT, ImportMode, "worldPack" | "dynamicWorldPack"]>([
    ["world", "WORLD", "worldPack"],
    ["dynamic_world", "WORLD", "dynamicWorldPack"],
    ["world_skin", "DYNAMIC_WORLD", "worldPack"],
    ["dynamic_world", "DYNAMIC_WORLD", "dynamicWorldPack"],
  ])("keeps the open %s whole when a resource pack read on a world page (%s) joins it", (openType, mode, field) => {
    const open = projectOf(openType, "open");
    open[field]!.world = tagged(open[field]!.world!, "open-world");
    const imported = importOf("texture");
    // The reading marks the analysis as a world's, though no world came with the pack.
    imported.packAnalysis = analysisFor(["world", "texture"]);
    if (mode === "DYNAMIC_WORLD") imported.packAnalysis = analysisFor(["dynamic", "texture"]);
    const resource = tagged(DEFAULT_TEXTURE_PACK(), "imported-rp");
    imported[mode === "WORLD" ? "worldPack" : "dynamicWorldPack"] = { resourcePack: resource } as Project["worldPack"];
    const answer = migrateProjects(imported, open, { mode, takeArtwork: true });
    if (!answer.ok) throw new Error(answer.key);
    expect(answer.project.packType).toBe(openType);
    expect(tagOf(answer.project[field]!.world)).toBe("open-world");
    expect(answer.project[field]!.resourcePack).toBe(resource);
    expect(tagOf(answer.project[field])).toBe("open");
  });
});

describe("packTypeOfPacks", () => {
  it.each<[Kind[], PackTypeT]>([
    [["skin", "dynamic", "texture"], "mashup"],
    [["world", "texture"], "world_texture"],
    [["addon"], "add_on"],
    [["addon", "world"], "none"],
    [["world", "dynamic"], "none"],
    [[], "none"],
  ])("%j is %s", (kinds, type) => {
    expect(packTypeOfPacks(projectOf(PackType.NONE, "x", kinds))).toBe(type);
  });
});

describe("mergeArts", () => {
  const art = (path: string) => ({ path });
  const openArts = (): Arts => ({
    ...emptyArts(),
    keyArt: art("Marketing Art/Old_KeyArt.jpg"),
    panorama: art("Store Art/Old_panorama.jpg"),
    marketingArts: [art("a_0.jpg")],
  });

  it("replaces only the kinds the import holds and appends screenshots, leaving the open record alone", () => {
    const open = openArts();
    const before = JSON.stringify(open);
    const imported = {
      ...emptyArts(),
      keyArt: art("Marketing Art/New_KeyArt.jpg"),
      marketingArts: [art("b_0.jpg"), art("b_1.jpg")],
    };
    const { arts, replacedArts } = mergeArts(imported, open, false, true);
    expect(arts.keyArt).toEqual(art("Marketing Art/New_KeyArt.jpg"));
    expect(arts.panorama).toEqual(art("Store Art/Old_panorama.jpg"));
    expect(arts.marketingArts.map((entry) => entry.path)).toEqual(["a_0.jpg", "b_0.jpg", "b_1.jpg"]);
    expect(replacedArts).toEqual([{ kind: "keyArt", art: art("Marketing Art/Old_KeyArt.jpg") }]);
    expect(JSON.stringify(open)).toBe(before);
  });

  it("takes only icons with the Art switch off", () => {
    const imported = {
      ...emptyArts(),
      keyArt: art("New.jpg"),
      marketingArts: [art("b_0.jpg")],
      worldIcon: art("Content/world_template/world_icon.jpeg"),
    };
    const { arts, replacedArts } = mergeArts(imported, openArts(), true, false);
    expect(arts).toEqual({ ...openArts(), worldIcon: art("Content/world_template/world_icon.jpeg") });
    expect(replacedArts).toEqual([]);
  });

  it.each<[string | undefined, boolean, string]>([
    ["Content/resource_packs/RP/pack_icon.png", true, "Content/world_template/resource_packs/RP/pack_icon.png"],
    [
      "Content/world_template/resource_packs/RP/pack_icon.png",
      true,
      "Content/world_template/resource_packs/RP/pack_icon.png",
    ],
    ["Content/resource_packs/RP/pack_icon.png", false, "Content/resource_packs/RP/pack_icon.png"],
    [undefined, true, ""],
  ])("puts a pack icon at %j (world held: %s) at %j", (path, holdsWorld, expected) => {
    const imported = { ...emptyArts(), resourcePackIcon: path === undefined ? {} : art(path) };
    expect(mergeArts(imported, emptyArts(), holdsWorld, true).arts.resourcePackIcon!.path).toBe(expected);
  });
});

describe("fixProjectTexts", () => {
  const text = (language: string, name = "", description = "") => ({
    packTextLanguage: language,
    packName: name,
    packDescription: description,
    translations: [],
  });

  it("puts English first and fills blank names with the pack's default name", () => {
    const project = importOf("world");
    project.worldPack!.world.texts = [text("fr_FR.lang", "  ", "Mon monde"), text("en_US.lang", "My World")];
    const fixed = fixProjectTexts(project);
    expect(fixed.worldPack!.world.texts).toEqual([
      text("en_US.lang", "My World", "Default Imported World Pack Description"),
      text("fr_FR.lang", "Imported", "Mon monde"),
    ]);
    expect(fixed.worldPack!.world.manifest.header).toMatchObject({
      name: "pack.name",
      description: "pack.description",
    });
    expect(project.worldPack!.world.texts[0]!.packTextLanguage).toBe("fr_FR.lang");
  });

  it.each<[string, Partial<PackContent>, [string, string]]>([
    ["named only in its manifest", { texts: [] }, ["Mobs", "Adds mobs"]],
    [
      "named in a language file, described only in its manifest",
      { texts: [text("en_US.lang", "Mob Pack")] },
      ["Mob Pack", "Adds mobs"],
    ],
    [
      "with the manifest pointing at language files it lacks",
      { texts: [], manifest: { header: { name: "pack.name", description: "pack.description" } } },
      ["Imported Behavior Pack", "Default Imported Behavior Pack Description"],
    ],
  ])("keeps the names a world's behavior pack carries: %s", (_name, pack, [name, description]) => {
    const project = importOf("world");
    project.packAnalysis = { ...analysisFor(["world"]), hasBehaviorPack: true };
    project.worldPack!.behaviorPack = {
      ...DEFAULT_ADDON_PACK().behaviorPack,
      manifest: { header: { name: "Mobs", description: "Adds mobs" } },
      ...pack,
    } as PackContent;
    const fixed = fixProjectTexts(project).worldPack!.behaviorPack!;
    expect(fixed.texts).toEqual([text("en_US.lang", name, description)]);
    expect(fixed.manifest.header).toEqual({ name: "pack.name", description: "pack.description" });
  });

  it("keeps a world's own name from its manifest over the pick's file name", () => {
    const project = importOf("world");
    project.worldPack!.world.texts = [];
    project.worldPack!.world.manifest.header.name = "Castle Template";
    expect(fixProjectTexts(project).worldPack!.world.texts).toEqual([
      text("en_US.lang", "Castle Template", "Default Imported World Pack Description"),
    ]);
  });

  it("gives a skin pack without texts one English record", () => {
    const project = importOf("skin");
    project.skinPack!.texts = [];
    expect(fixProjectTexts(project).skinPack!.texts).toEqual([
      text("en_US.lang", "Imported", "Default Imported Skin Pack Description"),
    ]);
  });
});
