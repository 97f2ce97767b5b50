import { describe, expect, it, vi } from "vitest";
import {
  DEFAULT_ADDON_PACK,
  DEFAULT_SKIN_PACK,
  DEFAULT_WORLD_PACK,
  newProject,
  type Manifest,
  type Project,
} from "@/lib/project/model";
import { PackType } from "@/lib/project/packTypes";
import { dedupeDependencies, linkDependency } from "./dependencies";
import { fixProjectMetadata, mergeAuthors, type AuthorsMode } from "./metadata";
import { fixAddonPackManifests } from "./packManifests";
import {
  findSkinNameCollision,
  formatLocalizationSkinName,
  formatSkinFilePath,
  getSkinDefaultName,
  skinListNames,
} from "./skinList";
import { fillDefaultTexts, langFileName } from "./texts";
import { assignPackUuids, getUUIDs, isValidUuid } from "./uuids";
import { checkPackVersions, normalizeVersion, validVersion } from "./versions";

const A = "0b1c2d3e-0000-4000-8000-00000000000a";
const B = "0b1c2d3e-0000-4000-8000-00000000000b";
const C = "0b1c2d3e-0000-4000-8000-00000000000c";
const S1 = "5e5e5e5e-0000-4000-8000-000000000001";
const S2 = "5e5e5e5e-0000-4000-8000-000000000002";

const project = (type: PackType) => newProject("p", type, 0);

/** A project of the type whose every version is set, so a case breaks exactly one. */
function complete(type: PackType): Project {
  const made = project(type);
  const finish = (manifest: Manifest, minEngine: boolean) => {
    manifest.header.version = [1, 0, 0];
    if (minEngine) manifest.header.min_engine_version = [1, 21, 0];
    for (const module of manifest.modules ?? []) module.version = [1, 0, 0];
  };
  for (const world of [made.worldPack, made.dynamicWorldPack])
    if (world) world.world.manifest.header.base_game_version = [1, 21, 0];
  if (made.texturePack) finish(made.texturePack.manifest, true);
  if (made.addonPack) {
    finish(made.addonPack.behaviorPack.manifest, true);
    finish(made.addonPack.resourcePack.manifest, true);
  }
  return made;
}

describe("versions", () => {
  it.each([
    ["1.20.0", [1, 20, 0]],
    [
      [1, 20, 0],
      [1, 20, 0],
    ],
    ["v1.2.3", [1, 2, 3]],
    ["1,2,3", [1, 2, 3]],
  ])("%j reads as %j", (held, expected) => {
    expect(normalizeVersion(held)).toEqual(expected);
    expect(validVersion(held)).toEqual(expected);
  });

  it.each([[""], [[]], ["beta"], ["1..2"], [[1, null, 2]], [undefined], [null]])("%j is no version", (held) => {
    expect(validVersion(held)).toBeUndefined();
  });

  const worldOf = (made: Project) => made.worldPack!;
  it.each<[string, PackType, (made: Project) => void, string | undefined]>([
    ["a new skin project", PackType.SKIN, () => {}, undefined],
    [
      "a skin pack whose version was cleared",
      PackType.SKIN,
      (made) => (made.skinPack!.manifest.header.version = []),
      "bw.skinPack",
    ],
    [
      "a skin pack whose module version is text",
      PackType.SKIN,
      (made) => (made.skinPack!.manifest.modules![0]!.version = "x" as never),
      "bw.skinPack",
    ],
    [
      "a world and skin project's skin pack, which its writers write too",
      PackType.WORLD_SKIN,
      (made) => {
        made.skinPack = DEFAULT_SKIN_PACK();
        made.skinPack.manifest.header.version = [];
      },
      "bw.skinPack",
    ],
    [
      "a world whose base game version was never set",
      PackType.WORLD,
      (made) => (worldOf(made).world.manifest.header.base_game_version = []),
      "bw.worldPack",
    ],
    [
      "a world without a base game version key",
      PackType.WORLD,
      (made) => delete worldOf(made).world.manifest.header.base_game_version,
      undefined,
    ],
    [
      "a world version typed as text with a stray letter",
      PackType.WORLD,
      (made) => (worldOf(made).world.manifest.header.version = "v1.2.3" as never),
      undefined,
    ],
    [
      "a world version with a letter inside",
      PackType.WORLD,
      (made) => (worldOf(made).world.manifest.header.version = "1.x.3" as never),
      "bw.worldPack",
    ],
    [
      "a world's resource pack without a minimum engine version",
      PackType.WORLD,
      (made) => {
        worldOf(made).resourcePack = { ...DEFAULT_ADDON_PACK().resourcePack };
        worldOf(made).resourcePack!.manifest.header = { uuid: "", version: [1, 0, 0] };
        worldOf(made).resourcePack!.manifest.modules = [];
      },
      "bw.rp",
    ],
    [
      "a texture pack's minimum engine version left empty",
      PackType.TEXTURE_PACK,
      (made) => (made.texturePack!.manifest.header.min_engine_version = []),
      "bw.texturePack",
    ],
    [
      "a texture pack without a minimum engine version key",
      PackType.TEXTURE_PACK,
      (made) => delete made.texturePack!.manifest.header.min_engine_version,
      undefined,
    ],
    [
      "a new add-on: its behavior pack comes first",
      PackType.ADD_ON,
      (made) => (made.addonPack = DEFAULT_ADDON_PACK()),
      "bw.bp",
    ],
    [
      "an add-on whose resource module has no version",
      PackType.ADD_ON,
      (made) => delete made.addonPack!.resourcePack.manifest.modules![0]!.version,
      "bw.rp",
    ],
    [
      "a mash-up of a dynamic world",
      PackType.MASHUP,
      (made) => {
        made.worldPack = null;
        made.dynamicWorldPack = DEFAULT_WORLD_PACK();
      },
      "bw.worldPack",
    ],
  ])("%s", (_name, type, change, failingType) => {
    const made = complete(type);
    change(made);
    expect(checkPackVersions(made)).toEqual(
      failingType
        ? { success: false, message: "pack.errors.packVersionInvalid", type: failingType }
        : { success: true },
    );
  });

  it("a complete project of every type passes", () => {
    for (const type of Object.values(PackType))
      expect(checkPackVersions(complete(type)), type).toEqual({ success: true });
  });
});

describe("UUIDs", () => {
  const allUuids = (made: Project) => {
    const manifests = [
      made.skinPack,
      made.worldPack?.world,
      made.worldPack?.resourcePack,
      made.worldPack?.behaviorPack,
      made.texturePack,
      made.addonPack?.behaviorPack,
      made.addonPack?.resourcePack,
    ]
      .filter((pack) => pack != null)
      .map((pack) => pack.manifest);
    return manifests.flatMap((manifest) => [
      manifest.header.uuid,
      ...(manifest.modules ?? []).map((module) => module.uuid),
    ]);
  };
  const service = (...answer: string[]) => vi.fn(async (count: number) => answer.slice(0, count + 5));

  it("fills empty ones from the service", async () => {
    const made = project(PackType.SKIN);
    await assignPackUuids(made, service(S1, S2));
    expect(allUuids(made)).toEqual([S1, S2]);
  });

  it("gives a header and a module that share a UUID two fresh ones", async () => {
    const made = project(PackType.WORLD);
    made.worldPack!.world.manifest.header.uuid = A;
    made.worldPack!.world.manifest.modules![0]!.uuid = A.toUpperCase();
    await assignPackUuids(made, service(S1, S2));
    expect(allUuids(made)).toEqual([S1, S2]);
  });

  it("never changes a valid header UUID that only another pack repeats", async () => {
    const made = project(PackType.WORLD);
    made.worldPack!.world.manifest.header.uuid = A;
    made.worldPack!.world.manifest.modules![0]!.uuid = B;
    made.worldPack!.resourcePack = { ...made.worldPack!.world, manifest: { header: { uuid: A }, modules: [] } };
    await assignPackUuids(made, service(S1));
    expect(made.worldPack!.world.manifest.header.uuid).toBe(A);
    expect(made.worldPack!.resourcePack.manifest.header.uuid).toBe(S1);
  });

  it.each([
    ["answers lines that are not UUIDs", service("<html>", "Too Many Requests")],
    ["offers a UUID the project already has", service(A, A)],
    ["fails", vi.fn(async () => Promise.reject(new Error("offline")))],
    ["is not configured", vi.fn(async () => [])],
  ])("makes its own when the service %s", async (_name, source) => {
    const made = project(PackType.SKIN);
    made.skinPack!.manifest.header.uuid = A;
    made.skinPack!.manifest.modules![0]!.uuid = "not-a-uuid";
    await assignPackUuids(made, source);
    const [header, module] = allUuids(made);
    expect(header).toBe(A);
    expect(isValidUuid(module) && module !== A).toBe(true);
  });

  it("leaves a project whose UUIDs are all valid and distinct alone, without asking", async () => {
    const made = project(PackType.SKIN);
    made.skinPack!.manifest.header.uuid = A;
    made.skinPack!.manifest.modules![0]!.uuid = B;
    const source = service(S1);
    await assignPackUuids(made, source);
    expect(allUuids(made)).toEqual([A, B]);
    expect(source).not.toHaveBeenCalled();
  });

  it("gives a whole project distinct valid UUIDs when imported packs share theirs", async () => {
    const made = project(PackType.MASHUP);
    const world = made.worldPack!;
    world.behaviorPack = DEFAULT_ADDON_PACK().behaviorPack;
    world.resourcePack = DEFAULT_ADDON_PACK().resourcePack;
    for (const pack of [made.skinPack!, world.world, world.behaviorPack, world.resourcePack, made.texturePack!]) {
      pack.manifest.header.uuid = A;
      for (const module of pack.manifest.modules ?? []) module.uuid = A;
    }
    await assignPackUuids(made, service(A, "", B));
    const uuids = allUuids(made);
    // Each header shares A with its own module, so none keeps it.
    expect(uuids).not.toContain(A);
    expect(uuids[0]).toBe(B);
    expect(uuids.every(isValidUuid)).toBe(true);
    expect(new Set(uuids).size).toBe(uuids.length);
  });

  it("points a dependency at the new UUID of a header whose UUID was malformed", async () => {
    const made = project(PackType.ADD_ON);
    const { behaviorPack, resourcePack } = made.addonPack!;
    resourcePack.manifest.header.uuid = "rp-1";
    behaviorPack.manifest.dependencies = [{ uuid: "rp-1", version: [1, 0, 0] }];
    await assignPackUuids(made, service());
    expect(behaviorPack.manifest.dependencies[0]!.uuid).toBe(resourcePack.manifest.header.uuid);
    expect(isValidUuid(resourcePack.manifest.header.uuid)).toBe(true);
  });

  it("reads the service's answer one UUID per line, carriage returns dropped", async () => {
    const fetcher = vi.fn(async (_url: string) => new Response(`${S1}\r\n${S2}\r\n\r\n`, { status: 503 }));
    expect(await getUUIDs(2, { host: "http://127.0.0.1:9/", fetch: fetcher as typeof fetch })).toEqual([S1, S2]);
    expect(fetcher.mock.calls[0]![0]).toBe("http://127.0.0.1:9/api/version1/2");
  });

  it("asks nothing when no host is configured, and logs a failed request", async () => {
    const fetcher = vi.fn(async () => Promise.reject(new Error("refused")));
    const logged: string[] = [];
    expect(await getUUIDs(2, { host: "", fetch: fetcher as typeof fetch })).toEqual([]);
    expect(fetcher).not.toHaveBeenCalled();
    expect(
      await getUUIDs(2, {
        host: "http://127.0.0.1:9",
        fetch: fetcher as typeof fetch,
        logError: (m) => logged.push(m),
      }),
    ).toEqual([]);
    expect(logged).toEqual(["[uuid] [getUUIDs] → Error fetching UUIDs | refused"]);
  });
});

describe("dependencies", () => {
  function pair() {
    const { behaviorPack, resourcePack } = DEFAULT_ADDON_PACK();
    for (const [pack, uuid] of [
      [behaviorPack, A],
      [resourcePack, B],
    ] as const) {
      Object.assign(pack.manifest.header, { uuid, version: [2, 0, 0], min_engine_version: [1, 21, 0] });
      pack.manifest.modules![0]!.version = [1, 0, 0];
    }
    return { behaviorPack, resourcePack, addon: { behaviorPack, resourcePack } };
  }

  it.each([
    ["no dependencies", [], [{ uuid: B, version: [2, 0, 0] }]],
    [
      "a script module first",
      [{ module_name: "@minecraft/server", version: "1.8.0-beta" }],
      [
        { uuid: B, version: [2, 0, 0] },
        { module_name: "@minecraft/server", version: "1.8.0-beta" },
      ],
    ],
    [
      "an old link to its resource pack",
      [
        { uuid: C, version: [1, 0, 0] },
        { uuid: B, version: [1, 0, 0] },
      ],
      [
        { uuid: C, version: [1, 0, 0] },
        { uuid: B, version: [2, 0, 0] },
      ],
    ],
  ])(
    "a behavior pack with %s keeps every other dependency and names its resource pack once",
    (_name, held, expected) => {
      const { behaviorPack, addon } = pair();
      behaviorPack.manifest.dependencies = held as Manifest["dependencies"];
      expect(fixAddonPackManifests(addon)).toEqual({ success: true });
      expect(behaviorPack.manifest.dependencies).toEqual(expected);
    },
  );

  it("the resource pack names its behavior pack the same way", () => {
    const { resourcePack, addon } = pair();
    resourcePack.manifest.dependencies = [{ uuid: C, version: "3.0.0" as never }];
    fixAddonPackManifests(addon);
    expect(resourcePack.manifest.dependencies).toEqual([
      { uuid: A, version: [2, 0, 0] },
      { uuid: C, version: [3, 0, 0] },
    ]);
  });

  it("removes repeats: a UUID at its first place, a module by its last entry in its first place", () => {
    expect(
      dedupeDependencies([
        { module_name: "@minecraft/server", version: "1.7.0" },
        { uuid: A, version: "1.0.0" },
        { uuid: A, version: [9, 9, 9] },
        { module_name: "@minecraft/server", version: "1.8.0-beta" },
      ]),
    ).toEqual([
      { module_name: "@minecraft/server", version: "1.8.0-beta" },
      { uuid: A, version: [1, 0, 0] },
    ]);
  });

  it("does not link to a pack whose UUID or version is not set", () => {
    const from: Manifest = { header: {}, dependencies: [{ uuid: C }] };
    linkDependency(from, { header: { uuid: "", version: [1, 0, 0] } });
    linkDependency(from, { header: { uuid: A, version: [] } });
    expect(from.dependencies).toEqual([{ uuid: C }]);
  });
});

describe("authors and URL from the settings", () => {
  it.each<[string, string[] | undefined, string[], AuthorsMode, string[]]>([
    [
      "MERGE keeps first spellings, drops repeats and empty names",
      ["Ann", "bob"],
      ["Bob", "", "Cy"],
      "MERGE",
      ["Ann", "bob", "Cy"],
    ],
    ["KEEP takes the settings when the pack has none", [], ["Zed"], "KEEP", ["Zed"]],
    ["KEEP keeps the pack's own", ["Ann"], ["Zed"], "KEEP", ["Ann"]],
    ["OVERRIDE replaces them", ["Ann"], ["Zed"], "OVERRIDE", ["Zed"]],
    ["OVERRIDE with an empty list writes an empty list", ["Ann"], [], "OVERRIDE", []],
    ["a pack without a list takes the settings'", undefined, ["Zed"], "MERGE", ["Zed"]],
  ])("%s", (_name, own, settings, mode, expected) => {
    expect(mergeAuthors(own, settings, mode)).toEqual(expected);
  });

  it("reaches each manifest the rules name, creating metadata only where the pack must have it", () => {
    const made = project(PackType.MASHUP);
    made.addonPack = DEFAULT_ADDON_PACK();
    delete made.skinPack!.manifest.metadata;
    delete made.texturePack!.manifest.metadata;
    delete made.addonPack.resourcePack.manifest.metadata;
    made.worldPack!.world.manifest.metadata = { authors: ["Ann"], url: "old", license: "MIT" };
    fixProjectMetadata(made, {
      projectMetadataAuthors: ["Zed"],
      projectMetadataAuthorsSelectedType: "MERGE",
      projectMetadataUrl: "https://example.test",
    });
    expect(made.worldPack!.world.manifest.metadata).toEqual({
      authors: ["Ann", "Zed"],
      url: "https://example.test",
      license: "MIT",
    });
    expect(made.skinPack!.manifest.metadata).toBeUndefined();
    expect(made.texturePack!.manifest.metadata).toEqual({ authors: ["Zed"], url: "https://example.test" });
    expect(made.addonPack.resourcePack.manifest.metadata).toEqual({
      authors: ["Zed"],
      url: "https://example.test",
      product_type: "addon",
    });
  });
});

describe("names", () => {
  it.each([
    ["Red Knight", "slim", "customSlim_Red_Knight.png", "Red_Knight"],
    ["  Blue  ", "default", "custom_Blue.png", "Blue"],
    ["custom_Blue.png", "slim", "custom_Blue.png", "Blue.png"],
    ["Ünï cörn!", "default", "custom_n_crn.png", "n_crn"],
    ["custom_../../../etc/passwd", "default", "custom_custom_......etcpasswd.png", "......etcpasswd"],
    ["..\\customSlim_x", "slim", "customSlim_..customSlim_x.png", "..x"],
  ])("%j of model %s is written as %j and localized as %j", (name, model, file, localization) => {
    expect(formatSkinFilePath(name, model)).toBe(file);
    expect(formatLocalizationSkinName(name)).toBe(localization);
  });

  it.each<[string, Parameters<typeof findSkinNameCollision>[0], { index: number; name: string } | undefined]>([
    [
      "distinct names",
      [
        { name: "Red", model: "default" },
        { name: "Blue", model: "default" },
      ],
      undefined,
    ],
    [
      "the same name on both models: files differ, localization names do not",
      [
        { name: "Red", model: "default" },
        { name: "Red", model: "slim" },
      ],
      { index: 1, name: "Red" },
    ],
    [
      "names that differ only in characters the rules drop",
      [
        { name: "Red Knight", model: "slim" },
        { name: "Red Knight!", model: "slim" },
      ],
      { index: 1, name: "Red Knight!" },
    ],
    [
      "file names that differ only in case",
      [
        { name: "red", model: "default" },
        { name: "custom_Red.png", model: "default" },
      ],
      { index: 1, name: "custom_Red.png" },
    ],
    [
      "names in another script, which the rules leave no key of",
      [
        { name: "桜井ひな", model: "slim" },
        { name: "美咲", model: "slim" },
      ],
      undefined,
    ],
    [
      "imported skins, keyed by their pack",
      [
        { name: "みく Ver.2", model: "slim", skins_json_entry: { localization_name: "miku_v2" } },
        { name: "りん Ver.2", model: "slim", skins_json_entry: { localization_name: "rin_v2" } },
      ],
      undefined,
    ],
  ])("skin name collisions: %s", (_name, skins, expected) => {
    expect(findSkinNameCollision(skins)).toEqual(expected);
  });

  type Listed = Parameters<typeof skinListNames>[0][number];
  const held = (name: string, localization_name: string, model: Listed["model"] = "default"): Listed => ({
    name,
    model,
    skins_json_entry: { localization_name },
  });
  it.each<[string, Listed[], [string, string][]]>([
    [
      "names as the name rules give them",
      [
        { name: "Red Knight", model: "slim" },
        { name: "custom_Blue", model: "default" },
      ],
      [
        ["Red_Knight", "customSlim_Red_Knight.png"],
        ["Blue", "custom_Blue"],
      ],
    ],
    [
      "an imported skin's own key, dots and all",
      [held("Red Knight", "Knight_a.k.a_Red")],
      [["Knight_a.k.a_Red", "custom_Red_Knight.png"]],
    ],
    [
      "an imported key no language file could carry: the name's",
      [held("Red Knight", "red knight"), held("Blue", "")],
      [
        ["Red_Knight", "custom_Red_Knight.png"],
        ["Blue", "custom_Blue.png"],
      ],
    ],
    [
      "a key or file another skin has, also in another case",
      [held("Red", "red"), held("red", "RED"), { name: "Red", model: "default" }],
      [
        ["red", "custom_Red.png"],
        ["RED_2", "custom_RED_2.png"],
        ["Red_3", "custom_Red_3.png"],
      ],
    ],
    [
      "names in another script: the file after the skin's key",
      [
        held("みく Ver.2", "miku_v2", "slim"),
        held("りん Ver.2", "rin_v2", "slim"),
        { name: "Ünï cörn!", model: "default" },
      ],
      [
        ["miku_v2", "customSlim_miku_v2.png"],
        ["rin_v2", "customSlim_rin_v2.png"],
        ["n_crn", "custom_n_crn.png"],
      ],
    ],
  ])("the names the game knows skins by: %s", (_name, skins, expected) => {
    expect(skinListNames(skins).map((names) => [names.localizationName, names.texture])).toEqual(expected);
  });

  it("gives each skin named in another script a key and file of its own, the same wherever it stands", () => {
    const names = Array.from(
      { length: 29 },
      (_, at) => `桜井ひな${"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへ"[at]}`,
    );
    const listed = skinListNames(names.map((name) => ({ name, model: "slim" })));
    expect(new Set(listed.map((names) => names.localizationName)).size).toBe(29);
    expect(new Set(listed.map((names) => names.texture.toLowerCase())).size).toBe(29);
    for (const { localizationName, texture } of listed) {
      expect(localizationName).toMatch(/^[A-Za-z0-9_.-]*[A-Za-z0-9][A-Za-z0-9_.-]*$/);
      expect(texture).toBe(`customSlim_${localizationName}.png`);
    }
    const reversed = skinListNames([...names].reverse().map((name) => ({ name, model: "slim" })));
    expect(reversed.map((names) => names.localizationName).reverse()).toEqual(
      listed.map((names) => names.localizationName),
    );
  });

  it.each([
    ["en_US.lang", "en_US.lang"],
    ["es_ES", "es_ES.lang"],
    ["../../evil", undefined],
    ["sub/en_US.lang", undefined],
    ["..\\x.lang", undefined],
    ["", undefined],
  ])("the language file of %j is %j", (language, file) => {
    expect(langFileName({ packTextLanguage: language, packName: "", packDescription: "", translations: [] })).toBe(
      file,
    );
  });

  it("reads an imported skin's name from the first texts, else keeps its localization name", () => {
    const texts = [
      {
        packTextLanguage: "en_US.lang",
        packName: "",
        packDescription: "",
        translations: [{ key: "skin.Pack.Red", value: "Red Knight" }],
      },
    ];
    expect([
      getSkinDefaultName(texts, "Red", "Pack"),
      getSkinDefaultName(texts, "Blue", "Pack"),
      getSkinDefaultName([], "Red", "Pack"),
    ]).toEqual(["Red Knight", "Blue", "Red"]);
  });

  it("fills blank names and descriptions from the header", () => {
    const texts = [
      { packTextLanguage: "en_US.lang", packName: "  ", packDescription: "Own", translations: [] },
      { packTextLanguage: "es_ES.lang", packName: "Propio", packDescription: "", translations: [] },
    ];
    expect(fillDefaultTexts(texts, "Header", "About").map((t) => [t.packName, t.packDescription])).toEqual([
      ["Header", "Own"],
      ["Propio", "About"],
    ]);
  });

  it("fills nothing from a header that names its language files' keys", () => {
    const texts = [{ packTextLanguage: "en_US.lang", packName: "", packDescription: " ", translations: [] }];
    expect(fillDefaultTexts(texts, "pack.name", "pack.description")).toEqual([
      { packTextLanguage: "en_US.lang", packName: "", packDescription: " ", translations: [] },
    ]);
  });
});
