import { describe, expect, it } from "vitest";
import { INITIAL_SETTINGS, readStoredSettings, SETTINGS_KEYS, settingsToJson } from "./settingsFile";

describe("the settings file", () => {
  it("writes every field in the file's fixed order, leaving out only a missing metadata url", () => {
    expect(Object.keys(JSON.parse(settingsToJson({})))).toEqual([
      "debug",
      "minecraftVersions",
      "defaultPartnerArt",
      "defaultPartnerArtEnabled",
      "autoImportFile",
      "autoImportPackIcon",
      "deleteProjectEveryTime",
      "language",
      "animatedLayout",
      "projectMetadataAuthors",
      "projectMetadataAuthorsSelectedType",
    ]);
    expect(SETTINGS_KEYS.at(-1)).toBe("projectMetadataUrl");
    expect(JSON.parse(settingsToJson({ projectMetadataUrl: "https://example.test" })).projectMetadataUrl).toBe(
      "https://example.test",
    );
  });

  it("starts the store with the documented values", () => {
    expect(INITIAL_SETTINGS).toEqual({
      debug: false,
      minecraftVersions: [],
      defaultPartnerArt: null,
      defaultPartnerArtEnabled: false,
      autoImportFile: false,
      autoImportPackIcon: true,
      deleteProjectEveryTime: 5,
      language: "en",
      animatedLayout: true,
      projectMetadataAuthors: [],
      projectMetadataAuthorsSelectedType: "OVERRIDE",
      projectMetadataUrl: undefined,
    });
  });

  it.each([
    [
      "values of the wrong form count as missing",
      {
        debug: "yes",
        autoImportFile: 1,
        animatedLayout: null,
        projectMetadataAuthors: ["Ann", 2],
        projectMetadataAuthorsSelectedType: "ALL",
        deleteProjectEveryTime: "5",
        language: 3,
      },
    ],
    ["an empty file", {}],
  ])(
    "%s: the defaults are filled in, while debug, the threshold, the language and the url stay absent",
    (_name, raw) => {
      const read = readStoredSettings(raw);
      expect(read).toMatchObject({
        autoImportFile: false,
        autoImportPackIcon: true,
        animatedLayout: true,
        projectMetadataAuthors: [],
        projectMetadataAuthorsSelectedType: "OVERRIDE",
        defaultPartnerArt: null,
        defaultPartnerArtEnabled: false,
        minecraftVersions: [],
      });
      for (const key of ["debug", "deleteProjectEveryTime", "language", "projectMetadataUrl"] as const)
        expect(read[key], key).toBeUndefined();
    },
  );

  it("never reads the partner-art flag back, and reads the versions as choices", () => {
    const read = readStoredSettings({
      defaultPartnerArtEnabled: true,
      minecraftVersions: ["1.21.50.7", { value: "1.22.0", label: "1.22.0" }, "x"],
    });
    expect(read.defaultPartnerArtEnabled).toBe(false);
    expect(read.minecraftVersions).toEqual([
      { value: "1.22.0", label: "1.22.0" },
      { value: "1.21.50", label: "1.21.50" },
    ]);
  });
});
