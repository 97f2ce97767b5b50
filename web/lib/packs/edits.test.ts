import { describe, expect, it } from "vitest";
import { DEFAULT_ADDON_PACK, newProject, type Project } from "@/lib/project/model";
import { withHeaderVersion, withTexturePackText, type PackPlace } from "./edits";

describe("versions written into a pack's header", () => {
  const project = (): Project => ({ ...newProject("p", "world", 0), addonPack: DEFAULT_ADDON_PACK() });

  it.each([
    ["world version, header has one", { field: "worldPack", part: "world" }, "version", true, [2, 0, 0]],
    ["base game version, header has one", { field: "worldPack", part: "world" }, "base_game_version", true, [2, 0, 0]],
    ["add-on engine version", { field: "addonPack", part: "resourcePack" }, "min_engine_version", true, [2, 0, 0]],
    [
      "world engine version, header has none",
      { field: "worldPack", part: "world" },
      "min_engine_version",
      true,
      undefined,
    ],
    [
      "world engine version, written anyway",
      { field: "worldPack", part: "world" },
      "min_engine_version",
      false,
      [2, 0, 0],
    ],
  ] as const)("%s", (_name, place, key, onlyWhenPresent, stored) => {
    const before = project();
    const version = [2, 0, 0];
    const after = withHeaderVersion(before, place as PackPlace, key, version, onlyWhenPresent);
    const holder = after[place.field] as unknown as Record<string, { manifest: { header: Record<string, unknown> } }>;
    expect(holder[place.part]!.manifest.header[key]).toEqual(stored);
    if (stored) expect(holder[place.part]!.manifest.header[key]).not.toBe(version);
  });

  it("never makes up a pack that is not there", () => {
    const before = project();
    delete (before.addonPack as Partial<typeof before.addonPack>)!.behaviorPack;
    expect(withHeaderVersion(before, { field: "addonPack", part: "behaviorPack" }, "version", [1, 0, 0], false)).toBe(
      before,
    );
    expect(withHeaderVersion(before, { field: "dynamicWorldPack", part: "world" }, "version", [1, 0, 0], false)).toBe(
      before,
    );
  });
});

describe("texture pack texts", () => {
  const texts = () => [
    { packTextLanguage: "es_ES.lang", packName: "Nombre", packDescription: "Descripción", translations: [] },
    { packTextLanguage: "en_US.lang", packName: "Name", packDescription: "Description", translations: [] },
  ];

  it.each([
    ["packName", { packName: "New" }],
    ["packDescription", { packDescription: "New" }],
  ] as const)("%s changes every text, in every language", (field, change) => {
    const project = newProject("p", "texture", 0);
    project.texturePack = { ...project.texturePack!, texts: texts() };
    const after = withTexturePackText(project, field, "New");
    expect(after.texturePack!.texts).toEqual(texts().map((text) => ({ ...text, ...change })));
    expect(project.texturePack.texts).toEqual(texts());
  });
});
