import { describe, expect, it } from "vitest";
import { DEFAULT_ADDON_PACK, type Project } from "@/lib/project/model";
import { ImportType, PACK_TYPES, PackType } from "@/lib/project/packTypes";
import {
  checkAddonPack,
  checkArtFiles,
  checkMapFilesAndForms,
  checkPackForms,
  checkSkinFilesAndForms,
  checkTextureFilesAndForms,
} from "./checks";
import { completeProject, packPart, skin, text } from "./fixtures";

const fail = (message: string, type?: string) =>
  type === undefined ? { success: false, message } : { success: false, message, type };
const ok = { success: true };

const artsOf = (project: Project) => {
  const a = project.arts;
  return checkArtFiles(project.packType, a.keyArt, a.partnerArt, a.marketingArts, a.storeArts, a.panorama, a.packIcon);
};

describe("artwork check", () => {
  type Case = [string, PackType, (project: Project) => void, ReturnType<typeof fail> | typeof ok];
  it.each<Case>([
    ["pack type none", PackType.NONE, () => {}, fail("Pack type is NONE")],
    ["no key art", PackType.SKIN, (p) => (p.arts.keyArt = null), fail("pack.errors.keyArtFileNotFound")],
    ["no partner art", PackType.WORLD, (p) => (p.arts.partnerArt = null), fail("pack.errors.partnerArtFileNotFound")],
    [
      "a skin pack needs no screenshots, panorama or icon",
      PackType.SKIN,
      (p) => {
        p.arts.marketingArts = [];
        p.arts.storeArts = [];
        p.arts.panorama = null;
        p.arts.packIcon = null;
      },
      ok,
    ],
    [
      "four marketing screenshots",
      PackType.TEXTURE_PACK,
      (p) => p.arts.marketingArts.pop(),
      fail("pack.errors.marketingArtsNotEnough"),
    ],
    ["four store screenshots", PackType.MASHUP, (p) => p.arts.storeArts.pop(), fail("pack.errors.storeArtsNotEnough")],
    ["a texture pack needs no panorama", PackType.TEXTURE_PACK, (p) => (p.arts.panorama = null), ok],
    [
      "a texture and skin pack does need one",
      PackType.TEXTURE_SKIN,
      (p) => (p.arts.panorama = null),
      fail("pack.errors.panoramaNotFound"),
    ],
    ["a world needs no pack icon", PackType.WORLD, (p) => (p.arts.packIcon = null), ok],
    ["nor a world and skin pack", PackType.WORLD_SKIN, (p) => (p.arts.packIcon = null), ok],
    [
      "a dynamic world does",
      PackType.DYNAMIC_WORLD,
      (p) => (p.arts.packIcon = null),
      fail("pack.errors.packIconNotFound"),
    ],
  ])("%s", (_name, type, change, expected) => {
    const project = completeProject(type);
    change(project);
    expect(artsOf(project)).toEqual(expected);
  });
});

describe("form checks", () => {
  type Case = [string, PackType, (project: Project) => void, ReturnType<typeof fail>];
  const skins = (p: Project) => p.skinPack!.skinList;
  const world = (p: Project) => p.worldPack!;
  it.each<Case>([
    [
      "a skin project without its skin pack",
      PackType.SKIN,
      (p) => (p.skinPack = null),
      fail("pack.errors.skinPackUndefined"),
    ],
    ["five skins in a skin pack", PackType.SKIN, (p) => skins(p).pop(), fail("pack.errors.skinPackNeedsMoreSkins")],
    [
      "a skin pack without a name",
      PackType.SKIN,
      (p) => (p.skinPack!.texts[0]!.packName = ""),
      fail("pack.errors.skinPackNeedsName"),
    ],
    [
      "a skin pack without texts",
      PackType.TEXTURE_SKIN,
      (p) => (p.skinPack!.texts = []),
      fail("pack.errors.skinPackNeedsName"),
    ],
    [
      "a skin pack without a version",
      PackType.SKIN,
      (p) => (p.skinPack!.manifest.header.version = []),
      fail("pack.errors.skinPackNeedsVersion"),
    ],
    [
      "71 skins, even in a mash-up",
      PackType.MASHUP,
      (p) => skins(p).push(...Array.from({ length: 65 }, (_, i) => skin(`extra${i}`))),
      fail("pack.errors.skinPackTooManySkins"),
    ],
    [
      "a skin without a name in a mash-up",
      PackType.MASHUP,
      (p) => (skins(p)[2]!.name = ""),
      fail("pack.errors.skinPackSkinNeedsName"),
    ],
    [
      "three free skins",
      PackType.SKIN,
      (p) =>
        skins(p)
          .slice(0, 3)
          .forEach((s) => (s.price = "free")),
      fail("pack.errors.exceededMaxFreeSkins"),
    ],
    [
      "a skin pack version with a letter inside",
      PackType.SKIN,
      (p) => (p.skinPack!.manifest.header.version = "1.x" as never),
      fail("pack.errors.packVersionInvalid", "bw.skinPack"),
    ],
    [
      "two skins whose files would be the same",
      PackType.SKIN,
      (p) => (skins(p)[4]!.name = "red"),
      fail("pack.errors.skinNameCollision", "red"),
    ],
    [
      "two skins whose localization names meet",
      PackType.SKIN,
      (p) => {
        skins(p)[0]!.name = "Red Knight";
        skins(p)[1]!.name = "custom_Red Knight";
      },
      fail("pack.errors.skinNameCollision", "custom_Red Knight"),
    ],
    [
      "a world project without its world pack",
      PackType.WORLD,
      (p) => (p.worldPack = null),
      fail("pack.errors.mapPackUndefined"),
    ],
    [
      "a world without texts",
      PackType.WORLD,
      (p) => (world(p).world.texts = undefined as never),
      fail("pack.errors.needsATextFile", "bw.worldPack"),
    ],
    [
      "a world with an empty text list",
      PackType.WORLD,
      (p) => (world(p).world.texts = []),
      fail("pack.errors.mapPackNeedsName", "bw.worldPack"),
    ],
    [
      "a world judged by its English text, second in the list",
      PackType.WORLD,
      (p) => {
        world(p).world.texts = [text("Burg", "de_DE.lang"), text("", "en_us.lang")];
      },
      fail("pack.errors.mapPackNeedsName", "bw.worldPack"),
    ],
    [
      "a world without a description",
      PackType.WORLD_TEXTURE,
      (p) => (world(p).world.texts[0]!.packDescription = ""),
      fail("pack.errors.mapPackNeedsDescription", "bw.worldPack"),
    ],
    [
      "a world imported as a file that lost its archive",
      PackType.WORLD,
      (p) => (world(p).world.file = null),
      fail("pack.errors.mapPackNeedsFile", "bw.worldPack"),
    ],
    [
      "a new world never given an archive",
      PackType.DYNAMIC_WORLD,
      (p) => {
        p.dynamicWorldPack!.world.file = null;
        p.dynamicWorldPack!.world.importType = ImportType.UNKNOWN;
      },
      fail("pack.errors.mapPackNeedsFile", "bw.worldPack"),
    ],
    [
      "a world's resource pack without a description",
      PackType.WORLD,
      (p) => {
        world(p).resourcePack = { ...DEFAULT_ADDON_PACK().resourcePack, texts: [text("Res", "en_US.lang", "")] };
      },
      fail("pack.errors.mapPackNeedsDescription", "bw.rp"),
    ],
    [
      "a world's behavior pack imported as a file without it",
      PackType.WORLD,
      (p) => {
        world(p).behaviorPack = {
          ...DEFAULT_ADDON_PACK().behaviorPack,
          texts: [text("Beh")],
          importType: ImportType.FILE,
        };
      },
      fail("pack.errors.mapPackNeedsFile", "bw.bp"),
    ],
    [
      "a world whose base game version was never set",
      PackType.WORLD,
      (p) => (world(p).world.manifest.header.base_game_version = []),
      fail("pack.errors.packVersionInvalid", "bw.worldPack"),
    ],
    [
      "a world and skin project whose skin pack version is broken",
      PackType.WORLD_SKIN,
      (p) => (p.skinPack!.manifest.header.version = ["a"] as never),
      fail("pack.errors.packVersionInvalid", "bw.skinPack"),
    ],
    [
      "a texture project without its pack",
      PackType.TEXTURE_PACK,
      (p) => (p.texturePack = null),
      fail("pack.errors.resourcePackUndefined"),
    ],
    [
      "a texture pack without a name",
      PackType.TEXTURE_PACK,
      (p) => (p.texturePack!.texts[0]!.packName = ""),
      fail("pack.errors.resourcePackNeedsName"),
    ],
    [
      "a texture pack without a version",
      PackType.WORLD_TEXTURE,
      (p) => (p.texturePack!.manifest.header.version = []),
      fail("pack.errors.resourcePackNeedsVersion"),
    ],
    [
      "a texture pack without modules",
      PackType.TEXTURE_PACK,
      (p) => (p.texturePack!.manifest.modules = []),
      fail("pack.errors.resourcePackNeedsModules"),
    ],
    [
      "a texture module without a type",
      PackType.TEXTURE_PACK,
      (p) => (p.texturePack!.manifest.modules![0]!.type = ""),
      fail("pack.errors.resourcePackModuleNeedsType"),
    ],
    [
      "a texture pack whose minimum engine version was left empty",
      PackType.TEXTURE_PACK,
      (p) => (p.texturePack!.manifest.header.min_engine_version = []),
      fail("pack.errors.packVersionInvalid", "bw.texturePack"),
    ],
    [
      "an add-on project without its pack",
      PackType.ADD_ON,
      (p) => (p.addonPack = null),
      fail("pack.errors.addonPackUndefined"),
    ],
    [
      "an add-on judged by its English text, whichever language comes first",
      PackType.ADD_ON,
      (p) => {
        p.addonPack!.resourcePack.texts = [text("Werkzeug", "de_DE.lang"), text("")];
      },
      fail("pack.errors.mapPackNeedsName", "bw.rp"),
    ],
    [
      "an add-on behavior pack without a description",
      PackType.ADD_ON,
      (p) => (p.addonPack!.behaviorPack.texts[0]!.packDescription = ""),
      fail("pack.errors.mapPackNeedsDescription", "bw.bp"),
    ],
    [
      "a new add-on's empty versions",
      PackType.ADD_ON,
      (p) => {
        p.addonPack!.behaviorPack.manifest = DEFAULT_ADDON_PACK().behaviorPack.manifest;
      },
      fail("pack.errors.packVersionInvalid", "bw.bp"),
    ],
    [
      "a mash-up without a world checks its dynamic world",
      PackType.MASHUP,
      (p) => {
        p.dynamicWorldPack = p.worldPack;
        p.worldPack = null;
        p.dynamicWorldPack!.world.texts = [];
      },
      fail("pack.errors.mapPackNeedsName", "bw.worldPack"),
    ],
    [
      "a mash-up runs the skin check first",
      PackType.MASHUP,
      (p) => {
        skins(p)[0]!.name = "";
        p.texturePack = null;
      },
      fail("pack.errors.skinPackSkinNeedsName"),
    ],
  ])("%s", (_name, type, change, expected) => {
    const project = completeProject(type);
    change(project);
    expect(checkPackForms(project)).toEqual(expected);
  });

  type Place = (p: Project) => { texts: unknown[]; manifest: { header: Record<string, unknown> } };
  it.each<[string, PackType, Place, Record<string, unknown>, ReturnType<typeof fail> | typeof ok]>([
    [
      "an add-on behavior pack named only in its manifest",
      PackType.ADD_ON,
      (p) => p.addonPack!.behaviorPack,
      { name: "Mobs", description: "Adds mobs" },
      ok,
    ],
    [
      "an add-on resource pack whose manifest points at language files it lacks",
      PackType.ADD_ON,
      (p) => p.addonPack!.resourcePack,
      { name: "pack.name", description: "Looks" },
      fail("pack.errors.mapPackNeedsName", "bw.rp"),
    ],
    [
      "a world's behavior pack named, but not described, in its manifest",
      PackType.WORLD,
      (p) => p.worldPack!.behaviorPack!,
      { name: "Mobs", description: "" },
      fail("pack.errors.mapPackNeedsDescription", "bw.bp"),
    ],
    ["a texture pack named only in its manifest", PackType.TEXTURE_PACK, (p) => p.texturePack!, { name: "Crisp" }, ok],
    [
      "a texture pack without language files or a name of its own",
      PackType.TEXTURE_PACK,
      (p) => p.texturePack!,
      { name: "pack.name" },
      fail("pack.errors.resourcePackNeedsName"),
    ],
  ])("%s", (_name, type, place, header, expected) => {
    const project = completeProject(type);
    if (type === PackType.WORLD) project.worldPack!.behaviorPack = packPart("behavior", "castle_bp", "Castle BP");
    const pack = place(project);
    pack.texts = [];
    Object.assign(pack.manifest.header, header);
    expect(checkPackForms(project)).toEqual(expected);
  });

  it("every complete project passes, and an unknown type ends the run", () => {
    for (const type of PACK_TYPES.filter((t) => t !== PackType.NONE))
      expect(checkPackForms(completeProject(type)), type).toEqual(ok);
    expect(checkPackForms({ ...completeProject(PackType.SKIN), packType: "castle" as never })).toEqual(
      fail("[checkFiles] [handlePackaging] → Unknown Pack Type"),
    );
  });

  it("the six-skin minimum holds for pure skin packs only", () => {
    const pack = completeProject(PackType.SKIN).skinPack!;
    pack.skinList.pop();
    expect(checkSkinFilesAndForms(pack, PackType.TEXTURE_SKIN)).toEqual(ok);
    expect(checkSkinFilesAndForms(pack, PackType.MASHUP)).toEqual(ok);
    expect(checkSkinFilesAndForms(pack, PackType.SKIN)).toEqual(fail("pack.errors.skinPackNeedsMoreSkins"));
  });

  it("a world skin project passes with a skin pack that a mash-up refuses", () => {
    const project = completeProject(PackType.WORLD_SKIN);
    project.skinPack!.skinList[0]!.name = "";
    expect(checkPackForms(project)).toEqual(ok);
  });

  it("a world folder import passes the file rule; the tree decides when the caller looked", () => {
    const pack = completeProject(PackType.WORLD).worldPack!;
    pack.world.file = null;
    pack.world.importType = ImportType.FOLDER;
    expect(checkMapFilesAndForms(pack)).toEqual(ok);
    expect(checkMapFilesAndForms(pack, { levelDatInTree: false })).toEqual(
      fail("pack.errors.mapPackNeedsFile", "bw.worldPack"),
    );
    pack.world.importType = ImportType.UNKNOWN;
    expect(checkMapFilesAndForms(pack, { levelDatInTree: true })).toEqual(ok);
  });

  it("an empty add-on passes its text rules; a texture pack needs no file", () => {
    expect(checkAddonPack({} as never)).toEqual(ok);
    const texture = completeProject(PackType.TEXTURE_PACK).texturePack!;
    texture.importType = ImportType.FILE;
    expect(checkTextureFilesAndForms(texture)).toEqual(ok);
  });

  it("every key a check answers has a text", async () => {
    const en = (await import("@/dictionaries/en.json")).default as Record<string, unknown>;
    const { CHECK_MESSAGES } = await import("./checks");
    const has = (key: string) =>
      key.split(".").reduce<unknown>((node, part) => (node as Record<string, unknown> | undefined)?.[part], en);
    const keys = Object.values(CHECK_MESSAGES).filter((message) => message.startsWith("pack."));
    expect(keys.filter((key) => typeof has(key) !== "string")).toEqual([]);
  });
});

describe("what the writers need beyond the forms, named before anything is touched", () => {
  type Case = [string, PackType, (project: Project) => void, ReturnType<typeof fail> | typeof ok];
  it.each<Case>([
    [
      "a world without its icon",
      PackType.WORLD,
      (p) => (p.arts.worldIcon = null),
      fail("pack.errors.worldIconNotFound"),
    ],
    [
      "a world icon record whose image the page lost",
      PackType.DYNAMIC_WORLD,
      (p) => (p.arts.worldIcon = { ...p.arts.worldIcon!, file: null }),
      fail("pack.errors.worldIconNotFound"),
    ],
    [
      "a world whose first language has no name for its level",
      PackType.WORLD_SKIN,
      (p) => {
        p.worldPack!.world.texts = [text("", "de_DE.lang"), text("Castle")];
      },
      fail("pack.errors.worldNeedsLevelName"),
    ],
    [
      "a world's resource pack without its icon",
      PackType.WORLD,
      (p) => {
        p.worldPack!.resourcePack = completeProject(PackType.ADD_ON).addonPack!.resourcePack;
        p.arts.resourcePackIcon = null;
      },
      fail("pack.errors.resourcePackIconNotFound"),
    ],
    [
      "a world without packs needs no pack icons",
      PackType.WORLD,
      (p) => {
        p.arts.resourcePackIcon = null;
        p.arts.behaviorPackIcon = null;
      },
      ok,
    ],
    [
      "an add-on's behavior pack without its icon",
      PackType.ADD_ON,
      (p) => (p.arts.behaviorPackIcon = null),
      fail("pack.errors.behaviorPackIconNotFound"),
    ],
    [
      "a texture pack without its icon",
      PackType.TEXTURE_SKIN,
      (p) => (p.arts.textureIcon = null),
      fail("pack.errors.textureIconNotFound"),
    ],
    [
      "a skin pack needs no icon of these",
      PackType.SKIN,
      (p) => {
        p.arts.worldIcon = p.arts.textureIcon = p.arts.behaviorPackIcon = p.arts.resourcePackIcon = null;
      },
      ok,
    ],
  ])("%s", (_name, type, change, expected) => {
    const project = completeProject(type);
    change(project);
    expect(checkPackForms(project)).toEqual(expected);
  });
});
