import { describe, expect, it } from "vitest";
import {
  DEFAULT_ADDON_PACK,
  DEFAULT_DYNAMIC_WORLD_PACK,
  DEFAULT_WORLD_PACK,
  DEFAULT_SKIN_PACK,
  DEFAULT_TEXTURE_PACK,
  type PackContent,
  type TextRecord,
} from "@/lib/project/model";
import { addonManifest, heldManifest, skinPackManifest, texturePackManifest, worldPackList } from "./packFiles";
import { fixAddonPackManifests, fixWorldPackManifests } from "./packManifests";
import { skinsJson } from "./skinList";
import { languagesJson, levelName, packLangFile, skinPackLangFile, texturePackLangFile } from "./texts";

const A = "0b1c2d3e-0000-4000-8000-00000000000a";
const B = "0b1c2d3e-0000-4000-8000-00000000000b";
const C = "0b1c2d3e-0000-4000-8000-00000000000c";
const D = "0b1c2d3e-0000-4000-8000-00000000000d";

const value = <T>(result: { success: boolean; value?: T; message?: string }): T => {
  if (!result.success) throw new Error(result.message);
  return result.value as T;
};

describe("manifest files, byte for byte", () => {
  it("a skin pack: built anew, format 1, header named after the package", () => {
    const pack = DEFAULT_SKIN_PACK();
    pack.manifest.header = { name: "ignored", uuid: A, version: ["1", "2", "0"] as unknown as number[] };
    pack.manifest.modules = [{ type: "skin_pack", uuid: B, version: [1, 0, 0] }];
    pack.manifest.metadata = { authors: ["Ann"] };
    expect(value(skinPackManifest(pack, "RedKnights"))).toBe(`{
    "header": {
        "name": "skinpack.RedKnights",
        "uuid": "${A}",
        "version": [
            1,
            2,
            0
        ]
    },
    "modules": [
        {
            "version": [
                1,
                0,
                0
            ],
            "type": "skin_pack",
            "uuid": "${B}"
        }
    ],
    "format_version": 1,
    "metadata": {
        "authors": [
            "Ann"
        ]
    }
}`);
  });

  it("a texture pack: further modules keep their type, repeats leave, every key packaging does not set stays", () => {
    const pack = DEFAULT_TEXTURE_PACK();
    pack.manifest.format_version = 2;
    pack.manifest.header = {
      ...pack.manifest.header,
      uuid: A,
      version: "1.0.3" as unknown as number[],
      min_engine_version: [1, 21, 120],
      pack_scope: "global",
    };
    pack.manifest.modules = [
      { type: "resources", uuid: B, version: [1, 0, 0], description: "the looks" },
      { type: "client_data", uuid: C, version: [2, 0, 0] },
      { type: "client_data", uuid: C, version: [2, 0, 0] },
    ];
    pack.manifest.metadata = { url: "https://example.test", generated_with: { tool: ["1.0.0"] } };
    pack.manifest.capabilities = ["pbr"];
    pack.manifest.subpacks = [{ folder_name: "low", name: "Low", memory_tier: 0 }];
    pack.manifest.settings = [{ type: "label", text: "Made by hand" }];
    expect(value(texturePackManifest(pack))).toBe(`{
    "header": {
        "name": "pack.name",
        "uuid": "${A}",
        "version": [
            1,
            0,
            3
        ],
        "description": "pack.description",
        "min_engine_version": [
            1,
            21,
            120
        ],
        "pack_scope": "global"
    },
    "modules": [
        {
            "version": [
                1,
                0,
                0
            ],
            "type": "resources",
            "uuid": "${B}",
            "description": "the looks"
        },
        {
            "version": [
                2,
                0,
                0
            ],
            "type": "client_data",
            "uuid": "${C}"
        }
    ],
    "format_version": 2,
    "dependencies": [],
    "metadata": {
        "url": "https://example.test",
        "generated_with": {
            "tool": [
                "1.0.0"
            ]
        }
    },
    "capabilities": [
        "pbr"
    ],
    "subpacks": [
        {
            "folder_name": "low",
            "name": "Low",
            "memory_tier": 0
        }
    ],
    "settings": [
        {
            "type": "label",
            "text": "Made by hand"
        }
    ]
}`);
  });

  it.each<[string, number | undefined, unknown, unknown, unknown]>([
    ["format 1 without an engine version: raised, with the one format 2 needs", 1, undefined, 2, [1, 13, 0]],
    ["format 1 with an engine version: raised, keeping it", 1, [1, 16, 0], 2, [1, 16, 0]],
    ["format 3: as held", 3, [1, 21, 0], 3, [1, 21, 0]],
    ["no format: none written, nothing added", undefined, undefined, undefined, undefined],
  ])("a texture pack manifest of %s", (_name, format, minEngine, writtenFormat, writtenMinEngine) => {
    const pack = DEFAULT_TEXTURE_PACK();
    pack.manifest.format_version = format;
    pack.manifest.header = {
      ...pack.manifest.header,
      uuid: A,
      version: [1, 0, 0],
      min_engine_version: minEngine as never,
    };
    pack.manifest.modules = [{ type: "resources", uuid: B, version: [1, 0, 0] }];
    const written = JSON.parse(value(texturePackManifest(pack)));
    expect([written.format_version, written.header.min_engine_version]).toEqual([writtenFormat, writtenMinEngine]);
  });

  it("a dynamic world: the held manifest after fixing, whole and in its own key order", () => {
    const pack = DEFAULT_DYNAMIC_WORLD_PACK();
    const header = pack.world.manifest.header;
    Object.assign(header, { uuid: A, base_game_version: "1.21.0" });
    pack.world.manifest.modules = [{ type: "world_template", uuid: B, version: [1, 0, 0] }];
    pack.world.manifest.metadata = { authors: [], url: "u" };
    expect(fixWorldPackManifests(pack)).toEqual({ success: true });
    expect(heldManifest(pack.world.manifest)).toBe(`{
    "format_version": 2,
    "header": {
        "name": "pack.name",
        "description": "pack.description",
        "version": [
            1,
            0,
            0
        ],
        "uuid": "${A}",
        "lock_template_options": true,
        "base_game_version": [
            1,
            21,
            0
        ],
        "allow_random_seed": true
    },
    "modules": [
        {
            "type": "world_template",
            "uuid": "${B}",
            "version": [
                1,
                0,
                0
            ]
        }
    ],
    "metadata": {
        "authors": [],
        "url": "u"
    }
}`);
  });

  it("a world's own behavior pack: written whole with the keys an import brought, linked to its resource pack", () => {
    const pack = DEFAULT_WORLD_PACK();
    pack.behaviorPack = { ...DEFAULT_ADDON_PACK().behaviorPack, folderName: "castle_bp" };
    pack.resourcePack = { ...DEFAULT_ADDON_PACK().resourcePack, folderName: "castle_rp" };
    pack.behaviorPack.manifest = {
      format_version: 2,
      header: { name: "Castle BP", uuid: A, version: "1.0.0" as never, min_engine_version: [1, 21, 0], custom: true },
      modules: [{ type: "script", uuid: B, version: [1, 0, 0], entry: "scripts/main.js" }],
      dependencies: [{ module_name: "@minecraft/server", version: "1.8.0-beta" as never }],
      capabilities: ["script_eval"],
    };
    Object.assign(pack.resourcePack.manifest.header, { uuid: C, version: [1, 2, 0], min_engine_version: [1, 21, 0] });
    pack.resourcePack.manifest.modules = [{ type: "resources", uuid: D, version: [1, 0, 0] }];
    pack.world.manifest.header.base_game_version = [1, 21, 0];
    expect(fixWorldPackManifests(pack)).toEqual({ success: true });
    expect(heldManifest(pack.behaviorPack.manifest)).toBe(`{
    "format_version": 2,
    "header": {
        "name": "Castle BP",
        "uuid": "${A}",
        "version": [
            1,
            0,
            0
        ],
        "min_engine_version": [
            1,
            21,
            0
        ],
        "custom": true
    },
    "modules": [
        {
            "type": "script",
            "uuid": "${B}",
            "version": [
                1,
                0,
                0
            ],
            "entry": "scripts/main.js"
        }
    ],
    "dependencies": [
        {
            "uuid": "${C}",
            "version": [
                1,
                2,
                0
            ]
        },
        {
            "module_name": "@minecraft/server",
            "version": "1.8.0-beta"
        }
    ],
    "capabilities": [
        "script_eval"
    ]
}`);
  });

  function addon() {
    const pack = DEFAULT_ADDON_PACK();
    const fill = (part: PackContent, header: string, module: string) => {
      Object.assign(part.manifest.header, {
        uuid: header,
        version: [1, 0, 0],
        min_engine_version: [1, 21, 0],
        pack_scope: "world",
        platform_locked: false,
      });
      part.manifest.modules = [{ ...part.manifest.modules![0], uuid: module, version: [1, 0, 0] }];
    };
    fill(pack.behaviorPack, A, B);
    fill(pack.resourcePack, C, D);
    pack.behaviorPack.manifest.capabilities = ["script_eval"];
    pack.resourcePack.manifest.subpacks = [{ folder_name: "low", name: "Low" }];
    pack.behaviorPack.manifest.dependencies = [{ module_name: "@minecraft/server", version: "1.8.0-beta" as never }];
    pack.behaviorPack.manifest.metadata = {
      product_type: "addon",
      generated_with: { tool: ["1.0.0"] },
      authors: ["Ann"],
      license: "MIT",
    };
    pack.resourcePack.manifest.metadata = {
      product_type: "addon",
      generated_with: { tool: ["1.0.0"] },
      authors: ["Ann"],
    };
    expect(fixAddonPackManifests(pack)).toEqual({ success: true });
    return pack;
  }

  it("an add-on's behavior pack: rebuilt keys, every other held key kept, its script module kept beside the link", () => {
    expect(value(addonManifest(addon().behaviorPack, "behavior"))).toBe(`{
    "format_version": 2,
    "header": {
        "name": "pack.name",
        "description": "pack.description",
        "uuid": "${A}",
        "pack_scope": "world",
        "version": [
            1,
            0,
            0
        ],
        "min_engine_version": [
            1,
            21,
            0
        ],
        "platform_locked": false
    },
    "modules": [
        {
            "type": "data",
            "uuid": "${B}",
            "version": [
                1,
                0,
                0
            ]
        }
    ],
    "dependencies": [
        {
            "uuid": "${C}",
            "version": [
                1,
                0,
                0
            ]
        },
        {
            "module_name": "@minecraft/server",
            "version": "1.8.0-beta"
        }
    ],
    "metadata": {
        "product_type": "addon",
        "generated_with": {
            "tool": [
                "1.0.0"
            ]
        },
        "authors": [
            "Ann"
        ],
        "license": "MIT"
    },
    "capabilities": [
        "script_eval"
    ]
}`);
  });

  it("an add-on's resource pack: authors, license, url and product type set in its metadata, the rest kept", () => {
    const text = value(addonManifest(addon().resourcePack, "resource"));
    const written = JSON.parse(text);
    expect(written.metadata).toEqual({ authors: ["Ann"], product_type: "addon", generated_with: { tool: ["1.0.0"] } });
    expect(written.header.platform_locked).toBe(false);
    expect(written.subpacks).toEqual([{ folder_name: "low", name: "Low" }]);
    expect(text).toContain(`"dependencies": [
        {
            "uuid": "${A}",
            "version": [
                1,
                0,
                0
            ]
        }
    ],
    "metadata": {
        "authors": [
            "Ann"
        ],
        "product_type": "addon",
        "generated_with": {
            "tool": [
                "1.0.0"
            ]
        }
    },
    "subpacks": [
        {
            "folder_name": "low",
            "name": "Low"
        }
    ]
}`);
  });

  it.each(["behavior", "resource"] as const)("a world's %s pack list: version, then pack id", (kind) => {
    const pack = DEFAULT_ADDON_PACK().behaviorPack;
    Object.assign(pack.manifest.header, { uuid: A, version: "2.1.0" });
    expect(value(worldPackList(pack, kind))).toBe(`[
    {
        "version": [
            2,
            1,
            0
        ],
        "pack_id": "${A}"
    }
]`);
  });

  const named = (texts: TextRecord[], name: string, description: string) => {
    const pack = DEFAULT_ADDON_PACK().behaviorPack;
    Object.assign(pack.manifest.header, {
      name,
      description,
      uuid: A,
      version: [1, 0, 0],
      min_engine_version: [1, 20, 0],
    });
    pack.manifest.modules = [{ type: "data", uuid: B, version: [1, 0, 0] }];
    return { ...pack, texts };
  };
  const record = (packName: string, packDescription: string): TextRecord => ({
    packTextLanguage: "en_US.lang",
    packName,
    packDescription,
    translations: [],
  });
  it.each<[string, TextRecord[], string, string, [string, string]]>([
    ["named only in the manifest: its own texts stay", [], "Mobs", "Adds mobs", ["Mobs", "Adds mobs"]],
    [
      "pointed at its language files: the keys into them",
      [record("Mob Pack", "All the mobs")],
      "pack.name",
      "pack.description",
      ["pack.name", "pack.description"],
    ],
    [
      "named in the manifest and renamed on its page: the new name, still in the manifest",
      [record("Mob Pack", "All the mobs")],
      "Mobs",
      "Adds mobs",
      ["Mob Pack", "All the mobs"],
    ],
    [
      "named in the manifest, described in its language files",
      [record("Mob Pack", " ")],
      "Mobs",
      "pack.description",
      ["Mob Pack", "pack.description"],
    ],
    ["named nowhere", [], "pack.name", "", ["pack.name", "pack.description"]],
  ])("the name a rebuilt manifest carries, %s", (_name, texts, name, description, [header, about]) => {
    const pack = named(texts, name, description);
    for (const written of [texturePackManifest(pack), addonManifest(pack, "behavior")])
      expect(JSON.parse(value(written)).header).toMatchObject({ name: header, description: about });
  });

  // What the game reads beside the keys a rebuilt manifest sets: never left behind, whatever the kind.
  const withHeldExtras = (manifest: PackContent["manifest"]) => {
    Object.assign(manifest.header, { uuid: A, version: [1, 0, 0], min_engine_version: [1, 21, 0], held_header: 1 });
    manifest.modules = [{ type: manifest.modules?.[0]?.type, uuid: B, version: [1, 0, 0], held_module: 2 }];
    manifest.metadata = { held_metadata: 3 };
    manifest.dependencies = [{ uuid: C, version: [1, 0, 0], held_dependency: 4 }];
    manifest.held_top = ["kept"];
    return manifest;
  };
  it.each<[string, () => string]>([
    [
      "a skin pack",
      () => {
        const pack = DEFAULT_SKIN_PACK();
        withHeldExtras(pack.manifest);
        return value(skinPackManifest(pack, "Knights"));
      },
    ],
    [
      "a texture pack",
      () => {
        const pack = DEFAULT_TEXTURE_PACK();
        withHeldExtras(pack.manifest);
        return value(texturePackManifest(pack));
      },
    ],
    ...(["behavior", "resource"] as const).map((kind): [string, () => string] => [
      `an add-on's ${kind} pack`,
      () => {
        const pack = DEFAULT_ADDON_PACK()[`${kind}Pack`];
        withHeldExtras(pack.manifest);
        return value(addonManifest(pack, kind));
      },
    ]),
    [
      "a world and its own packs",
      () => {
        const pack = DEFAULT_WORLD_PACK();
        withHeldExtras(pack.world.manifest);
        return heldManifest(pack.world.manifest);
      },
    ],
  ])("%s keeps every key it held that packaging does not set", (_name, written) => {
    const manifest = JSON.parse(written());
    expect(manifest.held_top).toEqual(["kept"]);
    expect(manifest.header.held_header).toBe(1);
    expect(manifest.modules[0].held_module).toBe(2);
    expect(manifest.metadata.held_metadata).toBe(3);
    expect(manifest.dependencies[0].held_dependency).toBe(4);
  });

  it.each<[string, string | undefined, unknown[]]>([
    ["no list brought: the edited pack alone", undefined, [{ version: [2, 1, 0], pack_id: A }]],
    [
      "the world's other packs stay, the edited one is set in its own place",
      `\uFEFF[ { "pack_id": "${B}", "version": [1, 0, 0] }, // kept
        { "pack_id": "${A}", "version": [1, 0, 0], "subpack": "low" } ]`,
      [
        { pack_id: B, version: [1, 0, 0] },
        { pack_id: A, version: [2, 1, 0], subpack: "low" },
      ],
    ],
    [
      "an edited pack the list lacks goes first",
      `[{ "pack_id": "${B}", "version": [1, 0, 0] }]`,
      [
        { version: [2, 1, 0], pack_id: A },
        { pack_id: B, version: [1, 0, 0] },
      ],
    ],
    ["a list that is not JSON counts as none", "[{ pack_id", [{ version: [2, 1, 0], pack_id: A }]],
  ])("a world's pack list over the one it brought: %s", (_name, brought, expected) => {
    const pack = DEFAULT_ADDON_PACK().behaviorPack;
    Object.assign(pack.manifest.header, { uuid: A, version: [2, 1, 0] });
    expect(JSON.parse(value(worldPackList(pack, "behavior", brought)))).toEqual(expected);
  });

  it.each([
    [
      "skin pack",
      (pack: PackContent) => skinPackManifest({ ...DEFAULT_SKIN_PACK(), manifest: pack.manifest }, "p"),
      "bw.skinPack",
    ],
    ["texture pack", texturePackManifest, "bw.texturePack"],
    ["add-on behavior pack", (pack: PackContent) => addonManifest(pack, "behavior"), "bw.bp"],
    ["world pack list", (pack: PackContent) => worldPackList(pack, "resource"), "bw.rp"],
  ])("a %s with an empty version is refused, never written as null", (_name, build, type) => {
    const pack = DEFAULT_ADDON_PACK().behaviorPack;
    Object.assign(pack.manifest.header, { version: [], min_engine_version: [1, 0, 0] });
    pack.manifest.modules = [{ type: "data", uuid: B, version: [] }];
    expect(build(pack)).toEqual({ success: false, message: "pack.errors.packVersionInvalid", type });
  });
});

describe("skin list and language files, byte for byte", () => {
  const skins = [
    { name: "Red Knight", model: "slim", price: "paid" },
    { name: "custom_Blue", model: "default", price: "free" },
  ] as const;

  it("skins.json: one entry per skin in list order, then the package's names", () => {
    expect(skinsJson(skins, "Knights")).toBe(`{
    "skins": [
        {
            "localization_name": "Red_Knight",
            "geometry": "geometry.humanoid.customSlim",
            "texture": "customSlim_Red_Knight.png",
            "type": "paid"
        },
        {
            "localization_name": "Blue",
            "geometry": "geometry.humanoid.custom",
            "texture": "custom_Blue",
            "type": "free"
        }
    ],
    "serialize_name": "Knights",
    "localization_name": "Knights"
}`);
  });

  it("skins.json: an imported skin keeps its pack's entry, and the list the pack's other keys", () => {
    const imported = [
      {
        name: "Forest Elf",
        model: "default",
        price: "paid",
        skins_json_entry: {
          localization_name: "elf",
          geometry: "geometry.Knights.Elf",
          texture: "elf.png",
          cape: "cape_elf.png",
          animations: { "move.arms": "animation.elf.arms" },
          type: "free",
        },
      },
      {
        name: "Red Knight",
        model: "slim",
        price: "free",
        skins_json_entry: {
          localization_name: "Knight_a.k.a_Red",
          geometry: "geometry.humanoid.custom",
          texture: "k.png",
        },
      },
    ] as const;
    const written = JSON.parse(
      skinsJson(imported, "Knights", { skins: [], serialize_name: "Old", localization_name: "Old", tag: "x" }),
    );
    expect(written).toEqual({
      skins: [
        {
          localization_name: "elf",
          geometry: "geometry.Knights.Elf",
          texture: "custom_Forest_Elf.png",
          cape: "cape_elf.png",
          animations: { "move.arms": "animation.elf.arms" },
          type: "paid",
        },
        // A humanoid geometry follows the model the skin page gives the skin.
        {
          localization_name: "Knight_a.k.a_Red",
          geometry: "geometry.humanoid.customSlim",
          texture: "customSlim_Red_Knight.png",
          type: "free",
        },
      ],
      serialize_name: "Knights",
      localization_name: "Knights",
      tag: "x",
    });
  });

  const text = (overrides: Partial<TextRecord>): TextRecord => ({
    packTextLanguage: "en_US.lang",
    packName: "  Castle ",
    packDescription: " A big one ",
    translations: [{ key: " skin.Old.Red_Knight ", value: " Red Knight " }],
    ...overrides,
  });

  it.each([
    [
      "world, dynamic world, behavior and resource pack",
      packLangFile(text({})),
      "pack.name=Castle\npack.description=A big one\nskin.Old.Red_Knight=Red Knight\n",
    ],
    [
      "texture pack: no translations and no final line end",
      texturePackLangFile(text({})),
      "pack.name=Castle\npack.description=A big one",
    ],
    [
      "skin pack: keys renamed after the package, no description",
      skinPackLangFile(text({}), "Knights", [{ name: "Red Knight", model: "slim" }]),
      "skinpack.Knights=Castle\nskin.Knights.Red_Knight=Red Knight\n",
    ],
    [
      "a pack without translations",
      packLangFile(text({ translations: [] })),
      "pack.name=Castle\npack.description=A big one\n",
    ],
    [
      "line breaks in a name, a description or a translation stay inside their line",
      packLangFile(
        text({ packName: "Big\nCastle", packDescription: "One\r\nTwo", translations: [{ key: "a", value: "x\ry" }] }),
      ),
      "pack.name=Big\\nCastle\npack.description=One\\nTwo\na=x\\ny\n",
    ],
    [
      "skin pack: its author line under the package's key, and each skin under the key its list gives it",
      skinPackLangFile(
        text({
          skinPackLines: [{ key: "by", value: "Studio Hana" }],
          translations: [
            { key: "", value: "桜井ひな" },
            { key: "Red_Knight", value: "Red Knight" },
          ],
        }),
        "Knights",
        [
          { name: "桜井ひな", model: "slim", skins_json_entry: { localization_name: "sakurai_hina" } },
          { name: "Red Knight", model: "default", skins_json_entry: { localization_name: "Knight_a.k.a_Red" } },
          { name: "Blue", model: "default" },
        ],
      ),
      "skinpack.Knights=Castle\nskinpack.Knights.by=Studio Hana\n" +
        "skin.Knights.sakurai_hina=桜井ひな\nskin.Knights.Knight_a.k.a_Red=Red Knight\nskin.Knights.Blue=Blue\n",
    ],
    [
      "a skin's name with a line break",
      skinPackLangFile(text({ translations: [{ key: "skin.Old.Red", value: "Red\nKnight" }] }), "Knights", [
        { name: "Red", model: "default" },
      ]),
      "skinpack.Knights=Castle\nskin.Knights.Red=Red\\nKnight\n",
    ],
  ])("%s", (_name, written, expected) => {
    expect(written).toBe(expected);
  });

  it("languages.json lists the files without .lang, in text order", () => {
    expect(languagesJson([text({ packTextLanguage: "es_ES.lang" }), text({ packTextLanguage: "en_US" })])).toBe(`[
    "es_ES",
    "en_US"
]`);
  });

  it("levelname.txt holds the first name as held", () => {
    expect(levelName([text({}), text({ packName: "second" })])).toBe("  Castle ");
  });
});
