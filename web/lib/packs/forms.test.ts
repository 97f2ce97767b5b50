import { describe, expect, it } from "vitest";
import {
  DEFAULT_ADDON_PACK,
  DEFAULT_WORLD_PACK,
  newProject,
  type PackContent,
  type Project,
} from "@/lib/project/model";
import {
  applyDefaultValues,
  dottedVersion,
  isIconSlotEnabled,
  isPackLoaded,
  isTexturePackLoaded,
  newestVersion,
  parseVersion,
  versionMessage,
} from "./forms";

const pack = (importType: PackContent["importType"], file: Blob | null): PackContent => ({
  ...DEFAULT_ADDON_PACK().behaviorPack,
  importType,
  file,
});

describe("loaded packs", () => {
  it.each([
    ["a folder", pack("FOLDER", null), true, true],
    ["a file that is there", pack("FILE", new Blob(["x"])), true, true],
    ["a file record without its file", pack("FILE", null), false, true],
    ["the empty record of a new project", pack("UNKNOWN", null), false, false],
    ["no record", undefined, false, false],
  ])("%s", (_name, record, loaded, textureLoaded) => {
    expect(isPackLoaded(record)).toBe(loaded);
    expect(isTexturePackLoaded(record)).toBe(textureLoaded);
  });
});

describe("versions", () => {
  it.each([
    [[1, 21, 0], "1.21.0"],
    [[1, null, 0], "1..0"],
    [[1, Number.NaN, 0], "1..0"],
    [[], ""],
    ["1,2,x", "1.2."],
    [undefined, ""],
  ])("%j shows as %j", (stored, shown) => {
    expect(dottedVersion(stored)).toBe(shown);
  });

  it.each([
    ["1.21.0", [1, 21, 0]],
    ["1.21", [1, 21]],
    ["007", [7]],
    ["1..0", null],
    ["1.", null],
    [".1", null],
    ["", null],
    ["1.2a", null],
    ["1.-2.0", null],
    ["1.99999999999999999999.0", null],
  ])("%j is read as %j", (typed, version) => {
    expect(parseVersion(typed)).toEqual(version);
  });

  it.each([
    ["1.21.50", null],
    ["1.21.9", "pack.errors.doesntExistVersionInList"],
    ["1.21", "pack.errors.invalidVersion"],
    ["1..0", "pack.errors.invalidVersion"],
    ["", "pack.errors.invalidVersion"],
    ["1.21.50.1", "pack.errors.invalidVersion"],
  ])("the combo box's message for %j is %j", (text, message) => {
    expect(versionMessage(text, ["1.21.50", "1.21.40"])).toBe(message);
  });

  it("takes the newest version from the first choice, none from an empty list", () => {
    expect(newestVersion([{ value: "1.21.50" }, { value: "1.21.40" }])).toEqual([1, 21, 50]);
    expect(newestVersion([])).toBeNull();
  });
});

function worldProject(base: unknown[], engine: unknown[] | undefined): Project {
  const project = newProject("p", "world", 0);
  const world = DEFAULT_WORLD_PACK().world;
  world.manifest.header.base_game_version = base as number[];
  const behaviorPack = engine
    ? { ...pack("FOLDER", null), manifest: { header: { min_engine_version: engine as number[] } } }
    : undefined;
  project.worldPack = {
    world,
    behaviorPack,
    resourcePack: engine
      ? { ...pack("FOLDER", null), manifest: { header: { min_engine_version: [...(engine as number[])] } } }
      : undefined,
  };
  return project;
}

describe("replacing outdated versions", () => {
  it.each([
    [
      [1, 16, 0],
      [1, 21, 50],
    ],
    [
      [1, 13, 0],
      [1, 21, 50],
    ],
    [
      [1, 16, 100],
      [1, 16, 100],
    ],
    [
      [1, 17, 0],
      [1, 17, 0],
    ],
    [
      [2, 16, 0],
      [2, 16, 0],
    ],
    [[], []],
  ])("a world and packs on %j end on %j", (before, after) => {
    const project = worldProject(before, before);
    const answer = applyDefaultValues(project, [1, 21, 50]);
    expect(answer.world?.manifest.header.base_game_version).toEqual(after);
    expect(answer.behaviorPack?.manifest.header.min_engine_version).toEqual(after);
    expect(answer.resourcePack?.manifest.header.min_engine_version).toEqual(after);
    // The project itself is changed only by whoever merges the answer.
    expect(project.worldPack!.world.manifest.header.base_game_version).toEqual(before);
  });

  it("changes nothing without a newest version", () => {
    expect(applyDefaultValues(worldProject([1, 16, 0], undefined), null)).toEqual({});
  });

  it("gives a pack without a world an empty world that targets the newest version", () => {
    const project = newProject("p", "world", 0);
    project.worldPack = {} as never;
    const answer = applyDefaultValues(project, [1, 21, 50]);
    expect(Object.keys(answer)).toEqual(["world"]);
    expect(answer.world).toMatchObject({
      importType: "UNKNOWN",
      file: null,
      defaultLangIndex: 0,
      texts: [{ packTextLanguage: "en_US.lang", packName: "" }],
    });
    expect(answer.world!.manifest.header).toMatchObject({
      base_game_version: [1, 21, 50],
      version: [1, 0, 0],
      uuid: "",
      lock_template_options: true,
    });
    expect(isPackLoaded(answer.world)).toBe(false);
  });

  it("works on the pack it is given, not on the world pack of a project that holds both", () => {
    const project = worldProject([1, 17, 0], undefined);
    project.dynamicWorldPack = worldProject([1, 13, 0], undefined).worldPack;
    expect(
      applyDefaultValues(project, [1, 21, 50], "dynamicWorldPack").world!.manifest.header.base_game_version,
    ).toEqual([1, 21, 50]);
    expect(applyDefaultValues(project, [1, 21, 50], "worldPack").world!.manifest.header.base_game_version).toEqual([
      1, 17, 0,
    ]);
  });
});

describe("icon slots", () => {
  const project = worldProject([1, 21, 0], undefined);
  project.worldPack!.world.manifest.header.uuid = "";
  const texture = newProject("t", "texture", 0);
  it.each([
    ["worldIcon", project, "WORLD", false],
    ["worldIcon", project, "ADDON", true],
    ["behaviorPackIcon", project, "WORLD", false],
    ["behaviorPackIcon", worldProject([1, 21, 0], [1, 21, 0]), "WORLD", true],
    ["resourcePackIcon", project, "WORLD", false],
    ["resourcePackIcon", texture, null, true],
    ["textureIcon", project, null, true],
  ] as const)("%s in a %s project of kind %s takes uploads: %s", (slot, owner, kind, enabled) => {
    expect(isIconSlotEnabled(slot, owner, kind)).toBe(enabled);
  });

  it("leaves the world icon enabled when there is no world", () => {
    const bare = newProject("p", "world", 0);
    bare.worldPack = {} as never;
    expect(isIconSlotEnabled("worldIcon", bare, "WORLD")).toBe(true);
  });
});
