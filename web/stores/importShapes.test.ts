// @vitest-environment jsdom
// Packs imported in the shapes they are published in: where their files land in the package tree
// and what the project's records say of them.
import { afterEach, describe, expect, it, vi } from "vitest";
import { packageAddonPack } from "@/lib/packaging/writers";
import { PackType } from "@/lib/project/packTypes";
import { manifests, PNG_BYTES, SKINS_JSON, zipBytes, type Files } from "@/lib/import/testing/packFixtures";
import { newProject } from "@/lib/project/model";
import { copyLikeNative, DOWNLOADS, env, offerArchive, PROJECTS, started, state, writeFolder } from "./importTestStore";

afterEach(() => env?.uninstall());

describe("packs in the shapes they are published in", () => {
  const knights = (top: string): Files => [
    [`${top}manifest.json`, manifests.skin],
    [`${top}skins.json`, SKINS_JSON],
    [`${top}texts/en_US.lang`, "skinpack.MySkins=Knights\nskin.MySkins.steve_red=Red Knight\n"],
    [`${top}texts/languages.json`, '["en_US"]'],
    [`${top}steve_red.png`, PNG_BYTES],
    [`${top}alex_blue.png`, PNG_BYTES],
  ];

  it.each([
    ["at the archive's root", "archive", ""],
    ["inside one folder", "archive", "Knights/"],
    ["as a folder pick", "folder", ""],
  ] as const)("takes a skin pack %s, unpacked into the skin pack folder", async (_where, pick, top) => {
    await started();
    if (pick === "archive") offerArchive("Knights.zip", knights(top));
    else {
      writeFolder(`${DOWNLOADS}/Knights`, knights(top));
      env.shell.on("plugin:dialog|open", () => `${DOWNLOADS}/Knights`);
      env.shell.on("copy_folder_command", copyLikeNative);
    }
    expect(await state().openFileOrFolder("NORMAL", pick === "folder")).toBe(true);
    expect(state().importState.importFlags.skinPack).toBe(true);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = state().project!;
    expect(project.packType).toBe("skin");
    const skinPack = project.skinPack!;
    expect((skinPack.manifest as { header: { version: number[] } }).header.version).toEqual([1, 0, 0]);
    expect(skinPack.texts.map((text) => text.packName)).toEqual(["Knights"]);
    expect(skinPack.skinList.map((skin) => skin.name)).toEqual(["Red Knight", "alex_blue"]);
    const tree = `${PROJECTS}/project-1/out/Content/skin_pack`;
    for (const file of ["manifest.json", "skins.json", "texts/en_US.lang", "steve_red.png", "alex_blue.png"])
      expect(env.shell.has(`${tree}/${file}`), file).toBe(true);
  });

  it("reads a skin pack that stands beside a behavior pack where it stands", async () => {
    await started();
    offerArchive("Knights.zip", [...knights("Knights/"), ["Mobs/manifest.json", manifests.behavior]]);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(true);
    expect(state().importState.packAnalysis).toMatchObject({ isSkinPack: true, hasBehaviorPack: true });
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(state().project!.skinPack!.skinList.map((skin) => skin.name)).toEqual(["Red Knight", "alex_blue"]);
  });

  const oneDown: Files = [
    ["My Addon/My Addon BP/manifest.json", manifests.behavior],
    ["My Addon/My Addon BP/pack_icon.png", PNG_BYTES],
    ["My Addon/My Addon BP/entities/cow.json", "{}"],
    ["My Addon/My Addon RP/manifest.json", manifests.resource],
    ["My Addon/My Addon RP/pack_icon.png", PNG_BYTES],
    ["My Addon/My Addon RP/textures/a.png", PNG_BYTES],
  ];

  it.each(["archive", "folder"] as const)(
    "puts each pack of an add-on one folder down where its records point, picked as %s",
    async (pick) => {
      await started();
      if (pick === "archive") offerArchive("My Addon.mcaddon", oneDown);
      else {
        writeFolder(`${DOWNLOADS}/Addon`, oneDown);
        env.shell.on("plugin:dialog|open", () => `${DOWNLOADS}/Addon`);
        env.shell.on("copy_folder_command", copyLikeNative);
      }
      await state().openFileOrFolder("NORMAL", pick === "folder");
      expect((await state().importPack("NORMAL")).error).toBeNull();
      const project = state().project!;
      const out = `${PROJECTS}/project-1/out`;
      expect(project.addonPack!.behaviorPack.filePath).toBe("Content/behavior_packs/My Addon BP/");
      expect(project.addonPack!.resourcePack.filePath).toBe("Content/resource_packs/My Addon RP/");
      expect(env.shell.has(`${out}/Content/behavior_packs/My Addon BP/entities/cow.json`)).toBe(true);
      expect(env.shell.has(`${out}/Content/resource_packs/My Addon RP/textures/a.png`)).toBe(true);
      expect(env.shell.has(`${out}/${project.arts.behaviorPackIcon!.path}`)).toBe(true);
      expect(env.shell.has(`${out}/${project.arts.resourcePackIcon!.path}`)).toBe(true);
      expect(env.shell.has(`${out}/Content/My Addon`)).toBe(false);
      // Packaging writes into the folders the files are in: none beside them with only a manifest.
      const logError = vi.fn();
      const answer = await packageAddonPack(
        project,
        () => undefined,
        null,
        null,
        logError,
        () => undefined,
        true,
      );
      expect(answer, JSON.stringify(logError.mock.calls)).toEqual({ success: true });
      expect(env.shell.has(`${out}/Content/behavior_packs/My Addon BP/entities/cow.json`)).toBe(true);
      expect(env.shell.has(`${out}/Content/behavior_packs/My Addon BP/manifest.json`)).toBe(true);
      expect(env.shell.has(`${out}/Content/behavior_packs/My Addon_My Addon BP`)).toBe(false);
      expect(env.shell.has(`${out}/Content/resource_packs/My Addon_My Addon RP`)).toBe(false);
    },
  );

  it("finds a world zipped inside its own folder by its level.dat", async () => {
    await started();
    offerArchive("Glow.zip", [
      ["Glow/levelname.txt", "Glow"],
      ["Glow/level.dat", "level"],
      ["Glow/db/CURRENT", "MANIFEST-000004"],
      ["Glow/world_icon.jpeg", PNG_BYTES],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const template = `${PROJECTS}/project-1/out/Content/world_template`;
    expect(env.shell.readText(`${template}/level.dat`)).toBe("level");
    expect(env.shell.has(`${template}/db/CURRENT`)).toBe(true);
    expect(env.shell.has(`${template}/Glow`)).toBe(false);
    expect(state().project!.arts.worldIcon?.path).toBe("Content/world_template/world_icon.jpeg");
  });
});

describe("an add-on made of the packs' own archives", () => {
  // Bytes that do not compress, so that the inner archives are large next to their directories.
  const noise = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 2654435761) >>> 24);
  const behaviorPack = zipBytes([
    ["manifest.json", manifests.behavior],
    ["texts/en_US.lang", "pack.name=Mobs\npack.description=Mobs of the night"],
    ["entities/cow.json", "{}"],
    ["sounds/moo.ogg", noise(200_000)],
  ]);
  const resourcePack = zipBytes([
    ["manifest.json", manifests.resource],
    ["pack_icon.png", PNG_BYTES],
    ["textures/a.png", noise(200_000)],
  ]);

  it.each<[string, Files, string[], { from: string; to: string }[]]>([
    [
      "two .mcpack files",
      [
        ["Mobs.mcpack", behaviorPack],
        ["Looks.mcpack", resourcePack],
      ],
      ["Mobs.mcpack", "Looks.mcpack"],
      [
        { from: "Looks.mcpack", to: "Content/resource_packs/Looks" },
        { from: "Mobs.mcpack", to: "Content/behavior_packs/Mobs" },
      ],
    ],
    [
      "a loose behavior pack beside an .mcpack",
      [
        ["Addon/Mobs/manifest.json", manifests.behavior],
        ["Addon/Mobs/entities/cow.json", "{}"],
        ["Addon/Mobs/sounds/moo.ogg", "moo"],
        ["Addon/Looks.zip", resourcePack],
      ],
      ["Addon/Looks.zip"],
      [
        { from: "Addon/Looks.zip", to: "Content/resource_packs/Looks" },
        { from: "Addon/Mobs", to: "Content/behavior_packs/Mobs" },
      ],
    ],
  ])("imports %s, each pack in its own folder", async (_what, files, innerArchives, packFolders) => {
    await started();
    const archive = offerArchive("Night.mcaddon", files);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(true);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = state().project!;
    expect(project.packType).toBe("add_on");
    expect(env.shell.callsOf("decompress_addon_zip_file")).toEqual([
      expect.objectContaining({ filePath: archive, innerArchives, packFolders }),
    ]);
    const content = `${PROJECTS}/project-1/out/Content`;
    expect(env.shell.has(`${content}/behavior_packs/Mobs/entities/cow.json`)).toBe(true);
    expect(env.shell.has(`${content}/resource_packs/Looks/textures/a.png`)).toBe(true);
    expect(env.shell.has(`${content}/behavior_packs/Looks.zip`) || env.shell.has(`${content}/Looks.mcpack`)).toBe(
      false,
    );
    expect(project.addonPack!.behaviorPack.filePath).toBe("Content/behavior_packs/Mobs/");
    expect(project.addonPack!.resourcePack.filePath).toBe("Content/resource_packs/Looks/");
    expect(env.shell.has(`${PROJECTS}/project-1/out/${project.arts.resourcePackIcon!.path}`)).toBe(true);
    // Of the inner archives only their directories and the entries read came over.
    const reads = env.shell.callsOf("plugin:fs|read_file");
    const ranged = reads.filter((args) => args.path === archive && typeof args.length === "number");
    expect(ranged.reduce((sum, args) => sum + (args.length as number), 0)).toBeLessThan(100_000);
    const within = reads.filter((args) => args.within !== undefined).map((args) => args.entry);
    expect(within.every((entry) => entry === "manifest.json" || String(entry).startsWith("texts/"))).toBe(true);
  });
});

describe("the texture page's dialog", () => {
  const valley: Files = [
    ["Valley/Content/world_template/manifest.json", manifests.world],
    ["Valley/Content/world_template/levelname.txt", "Valley"],
    ["Valley/Content/world_template/level.dat", "level"],
    ["Valley/Content/resource_packs/Shiny/manifest.json", manifests.resource],
    ["Valley/Content/resource_packs/Shiny/textures/a.png", PNG_BYTES],
  ];

  it("takes the texture pack alone out of a pick that also holds a world", async () => {
    await started();
    offerArchive("Valley.zip", valley);
    expect(await state().openFileOrFolder("TEXTURE", false)).toBe(true);
    expect(state().importState.importFlags).toMatchObject({ texturePack: true, worldPack: false, arts: false });
    expect((await state().importPack("TEXTURE")).error).toBeNull();
    const project = state().project!;
    expect(project.packType).toBe("texture");
    expect(project.worldPack).toBeNull();
    const out = `${PROJECTS}/project-1/out`;
    expect(env.shell.has(`${out}/Content/resource_packs/Shiny/textures/a.png`)).toBe(true);
    expect(env.shell.has(`${out}/Content/world_template`)).toBe(false);
  });
});

describe("a world imported from the game", () => {
  const world: Files = [
    ["levelname.txt", "Glow"],
    ["level.dat", "level"],
    ["db/CURRENT", "MANIFEST-000004"],
    ["resource_packs/Looks/manifest.json", manifests.resource],
    ["resource_packs/Looks/textures/a.png", PNG_BYTES],
    ["world_resource_packs.json", "[]"],
  ];

  it.each<["NORMAL" | "WORLD", boolean]>([
    ["NORMAL", false],
    ["WORLD", true],
  ])(
    "with only a resource pack stays a world, its pack inside the world's own folder (%s mode)",
    async (mode, fromWorldPage) => {
      await started();
      if (fromWorldPage) {
        const open = newProject("project-1", PackType.WORLD, 5);
        open.paths = { basePath: `${PROJECTS}/project-1`, outPath: `${PROJECTS}/project-1/out`, fileOrFolderPath: "" };
        env.store.setState({ project: open });
      }
      offerArchive("Glow.mcworld", world);
      expect(await state().openFileOrFolder(mode, false)).toBe(true);
      expect((await state().importPack(mode)).error).toBeNull();
      const project = state().project!;
      expect(project.packType).toBe("world");
      expect(project.texturePack).toBeNull();
      expect(project.worldPack?.resourcePack).toBeTruthy();
      const out = `${PROJECTS}/project-1/out`;
      expect(env.shell.has(`${out}/Content/world_template/level.dat`)).toBe(true);
      expect(env.shell.has(`${out}/Content/world_template/resource_packs/Looks/textures/a.png`)).toBe(true);
      expect(env.shell.has(`${out}/Content/resource_packs`)).toBe(false);
    },
  );

  it("logs no error for the manifest a world does not have", async () => {
    await started();
    offerArchive("Glow.mcworld", world);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const errors = env.logger.error.mock.calls.map((call) => JSON.stringify(call));
    expect(errors.filter((text) => text.includes("manifest"))).toEqual([]);
  });
});

describe("where the files of a pick go, and what the import says of them", () => {
  const skins = (top: string, name: string, skin: string): Files => [
    [`${top}manifest.json`, manifests.skin],
    [
      `${top}skins.json`,
      JSON.stringify({
        skins: [
          { localization_name: skin, geometry: "geometry.humanoid.custom", texture: `${skin}.png`, type: "free" },
        ],
        serialize_name: name,
        localization_name: name,
      }),
    ],
    [`${top}texts/en_US.lang`, `skinpack.${name}=${name}\nskin.${name}.${skin}=${name} ${skin}\n`],
    [`${top}${skin}.png`, PNG_BYTES],
  ];
  const world = (top: string): Files => [
    [`${top}manifest.json`, manifests.world],
    [`${top}levelname.txt`, "Valley"],
    [`${top}level.dat`, "level"],
    [`${top}db/CURRENT`, "MANIFEST-000001"],
  ];
  const out = () => `${PROJECTS}/project-1/out`;
  const treeFiles = () =>
    [...env.shell.files.keys()]
      .filter((path) => path.startsWith(`${out()}/`))
      .map((path) => path.slice(out().length + 1))
      .sort();
  const pickFolder = (path: string, files: Files) => {
    writeFolder(path, files);
    env.shell.on("plugin:dialog|open", () => path);
    env.shell.on("copy_folder_command", copyLikeNative);
  };
  const offer = (pick: "archive" | "folder", name: string, files: Files) =>
    pick === "archive" ? offerArchive(`${name}.zip`, files) : pickFolder(`${DOWNLOADS}/${name}`, files);
  const KNIGHTS_IN_TREE = [
    "Content/skin_pack/knight.png",
    "Content/skin_pack/manifest.json",
    "Content/skin_pack/skins.json",
    "Content/skin_pack/texts/en_US.lang",
  ];

  it("copies a picked folder whose package tree sits one folder down into the package tree", async () => {
    await started();
    pickFolder(`${DOWNLOADS}/Wrapped`, [
      ...skins("MyPack/Content/skin_pack/", "Knights", "knight"),
      ["MyPack/Marketing Art/Knights_MarketingKeyArt.jpg", PNG_BYTES],
    ]);
    expect(await state().openFileOrFolder("NORMAL", true)).toBe(true);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(state().project!.skinPack!.skinList.map((skin) => skin.name)).toEqual(["Knights knight"]);
    expect(treeFiles()).toEqual([...KNIGHTS_IN_TREE, "Marketing Art/Knights_MarketingKeyArt.jpg"]);
  });

  it.each(["archive", "folder"] as const)(
    "puts a skin pack beside a world into its own folder, picked as %s",
    async (pick) => {
      await started();
      const files = [...world("world_template/"), ...skins("skin_pack/", "Knights", "knight")];
      offer(pick, "Valley/Content", files);
      expect(await state().openFileOrFolder("NORMAL", pick === "folder")).toBe(true);
      expect((await state().importPack("NORMAL")).error).toBeNull();
      const project = state().project!;
      expect(project.packType).toBe("world_skin");
      expect(project.skinPack!.skinList.map((skin) => skin.name)).toEqual(["Knights knight"]);
      expect(treeFiles()).toEqual([
        ...KNIGHTS_IN_TREE,
        "Content/world_template/db/CURRENT",
        "Content/world_template/level.dat",
        "Content/world_template/levelname.txt",
        "Content/world_template/manifest.json",
      ]);
    },
  );

  it.each(["archive", "folder"] as const)(
    "takes the first of two skin packs whole, says so, and leaves the other out, picked as %s",
    async (pick) => {
      await started();
      const files = [...skins("Squires/", "Squires", "squire"), ...skins("Knights/", "Knights", "knight")];
      offer(pick, "Skins", files);
      expect(await state().openFileOrFolder("NORMAL", pick === "folder")).toBe(true);
      expect(state().importState.packAnalysis!.skinPackChoice).toEqual({ taken: "Knights", leftOut: ["Squires"] });
      expect((await state().importPack("NORMAL")).error).toBeNull();
      expect(state().project!.skinPack!.skinList.map((skin) => skin.name)).toEqual(["Knights knight"]);
      expect(treeFiles()).toEqual(KNIGHTS_IN_TREE);
      expect(env.shell.readText(`${out()}/Content/skin_pack/skins.json`)).toContain('"Knights"');
      expect(env.notify.info).toHaveBeenCalledWith(expect.stringMatching(/“Knights”.*“Squires”/s), expect.anything());
    },
  );

  it("takes the first pack of each kind of an add-on of two pairs, and carries the others as they are", async () => {
    await started();
    // Manifests that leave their names to the language files, which then tell the packs apart.
    const named = (manifest: string) => manifest.replace(/"name": "[^"]*"/, '"name": "pack.name"');
    const pair = (name: string): Files => [
      [`${name} BP/manifest.json`, named(manifests.behavior)],
      [`${name} BP/texts/en_US.lang`, `pack.name=${name} Behaviors\n`],
      [`${name} BP/entities/cow.json`, `{"${name}": 1}`],
      [`${name} RP/manifest.json`, named(manifests.resource)],
      [`${name} RP/texts/en_US.lang`, `pack.name=${name} Looks\n`],
      [`${name} RP/textures/a.png`, PNG_BYTES],
    ];
    offerArchive("Kits.mcaddon", [...pair("Tools"), ...pair("Mobs")]);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(true);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = state().project!;
    const addon = project.addonPack!;
    expect(addon.behaviorPack.texts.map((text) => text.packName)).toEqual(["Mobs Behaviors"]);
    expect(addon.resourcePack.texts.map((text) => text.packName)).toEqual(["Mobs Looks"]);
    expect(addon.behaviorPack.filePath).toBe("Content/behavior_packs/Mobs BP/");
    expect(project.packAnalysis!.carriedPacks).toEqual({ behavior: ["Tools BP"], resource: ["Tools RP"] });
    for (const file of ["behavior_packs/Tools BP/entities/cow.json", "resource_packs/Tools RP/textures/a.png"])
      expect(env.shell.has(`${out()}/Content/${file}`), file).toBe(true);
  });
});

describe("a pack page's import takes only what its dialog lists", () => {
  const packaged: Files = [
    ["Valley/Content/world_template/manifest.json", manifests.world],
    ["Valley/Content/world_template/levelname.txt", "Valley"],
    ["Valley/Content/world_template/level.dat", "level"],
    ["Valley/Content/behavior_packs/Mobs/manifest.json", manifests.behavior],
    ["Valley/Content/resource_packs/Mobs/manifest.json", manifests.resource],
    ["Valley/Content/skin_pack/manifest.json", manifests.skin],
    ["Valley/Content/skin_pack/skins.json", SKINS_JSON],
    ["Valley/Content/skin_pack/steve_red.png", PNG_BYTES],
    ["Valley/Marketing Art/Valley_MarketingKeyArt.jpg", PNG_BYTES],
    ["Valley/Store Art/Valley_packicon_0.jpg", PNG_BYTES],
  ];

  it.each([
    ["a world's page", "WORLD", "world"],
    ["the add-on page", "ADDON", "add_on"],
  ] as const)("leaves a pick's skins and artwork out on %s", async (_page, mode, type) => {
    await started();
    const open = newProject("open-7", type, 5);
    open.paths = { basePath: `${PROJECTS}/open-7`, outPath: `${PROJECTS}/open-7/out`, fileOrFolderPath: "" };
    if (type === "world") open.worldPack!.world = null as never;
    env.store.setState({ project: open });
    offerArchive("Valley.zip", mode === "WORLD" ? packaged : packaged.filter(([name]) => !name.includes("world_")));
    expect(await state().openFileOrFolder(mode, false)).toBe(true);
    expect(state().importState.importFlags).toMatchObject({ skinPack: false, arts: false });
    expect((await state().importPack(mode)).error).toBeNull();
    const project = state().project!;
    expect(project.packType).toBe(type);
    expect(project.skinPack).toBeNull();
    expect(project.arts.keyArt).toBeNull();
    const tree = [...env.shell.files.keys()].filter((path) => path.startsWith(`${PROJECTS}/open-7/out/`));
    expect(tree.filter((path) => /skin_pack|Marketing Art|Store Art/.test(path))).toEqual([]);
    expect(tree.length).toBeGreaterThan(0);
  });
});
