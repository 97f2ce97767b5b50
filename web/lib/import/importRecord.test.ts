import { describe, expect, it } from "vitest";
import { DEFAULT_WORLD_PACK, newProject } from "@/lib/project/model";
import type { PackType } from "@/lib/project/packTypes";
import type { ImportMode } from "./analysisRecords";
import type { PackFolder } from "@/lib/shell/commands";
import { analysisForMode, analyzePick } from "./importAnalysis";
import { importedArts, importTargetFolder, unpackPlan } from "./importRecord";
import { archivePick, folderPick, manifests, PNG_BYTES, SKINS_JSON, type Files } from "./testing/packFixtures";

const world: Files = [
  ["level.dat", "level"],
  ["levelname.txt", "Island"],
  ["db/CURRENT", "x"],
  ["manifest.json", manifests.world],
];

describe("importTargetFolder", () => {
  // [what, archive name, files, mode, open project type, folder below the package tree]
  const cases: [string, string, Files, ImportMode, PackType, string][] = [
    ["a world archive", "Island.mcworld", world, "NORMAL", "world", "Content/world_template/"],
    [
      "an add-on with two packs",
      "Kit.mcaddon",
      [
        ["BP/manifest.json", manifests.behavior],
        ["RP/manifest.json", manifests.resource],
      ],
      "NORMAL",
      "add_on",
      "Content/",
    ],
    [
      "a flat behavior pack",
      "Helpers.mcpack",
      [
        ["manifest.json", manifests.behavior],
        ["scripts/main.js", "x"],
      ],
      "NORMAL",
      "add_on",
      "Content/behavior_packs/Helpers/",
    ],
    [
      "a flat resource pack",
      "Shiny.Blocks.mcpack",
      [["manifest.json", manifests.resource]],
      "NORMAL",
      "texture",
      "Content/resource_packs/Shiny.Blocks/",
    ],
    [
      "a flat behavior pack for a world",
      "Helpers.mcpack",
      [["manifest.json", manifests.behavior]],
      "WORLD",
      "world",
      "Content/world_template/behavior_packs/Helpers/",
    ],
    [
      "a packaged skin pack",
      "Skins.zip",
      [
        ["Skins/Content/skin_pack/manifest.json", manifests.skin],
        ["Skins/Content/skin_pack/skins.json", SKINS_JSON],
      ],
      "NORMAL",
      "skin",
      "",
    ],
  ];

  it.each(cases)("puts %s in %j", async (_what, name, files, mode, packType, folder) => {
    const pick = await archivePick(`/picks/${name}`, files);
    const analysed = await analyzePick(pick.source, pick.names);
    if (!analysed.ok) throw new Error(JSON.stringify(analysed.failure));
    const project = newProject("p", packType, 1);
    if (mode === "WORLD") project.worldPack = DEFAULT_WORLD_PACK();
    expect(importTargetFolder(project, analysed.packAnalysis, analysed.initialAnalyzeResult, mode)).toEqual({
      ok: true,
      folder,
    });
  });
});

describe("unpackPlan", () => {
  const builderTools: Files = [
    ["Tools_BP/manifest.json", manifests.behavior],
    ["Tools_BP/texts/en_US.lang", "pack.name=Tools"],
    ["Mobs_BP/manifest.json", manifests.behavior],
    ["Mobs_BP/entities/zombie.json", "{}"],
    ["Tools_RP/manifest.json", manifests.resource],
    ["Tools_RP/textures/a.png", PNG_BYTES],
  ];
  const addon = (bp: string, rp: string): Files => [
    [`${bp}/manifest.json`, manifests.behavior],
    [`${bp}/entities/cow.json`, "{}"],
    [`${rp}/manifest.json`, manifests.resource],
    [`${rp}/textures/a.png`, PNG_BYTES],
  ];
  const analysed = async (pick: "archive" | "folder", files: Files, name = "Builder Tools") => {
    const { source, names } =
      pick === "archive" ? await archivePick(`/picks/${name}.mcaddon`, files) : folderPick(`/picks/${name}`, files);
    const outcome = await analyzePick(source, names);
    if (!outcome.ok) throw new Error(JSON.stringify(outcome.failure));
    return outcome;
  };
  const behavior = (from: string, folder: string, root = "Content") => ({
    from,
    to: `${root}/behavior_packs/${folder}`,
  });
  const resource = (from: string, folder: string, root = "Content") => ({
    from,
    to: `${root}/resource_packs/${folder}`,
  });

  // [what, files, mode, open project type or none, routes]
  const cases: [string, Files, ImportMode, PackType | null, { from: string; to: string }[]][] = [
    [
      "an add-on with two behavior packs",
      builderTools,
      "NORMAL",
      null,
      [behavior("Mobs_BP", "Mobs_BP"), behavior("Tools_BP", "Tools_BP"), resource("Tools_RP", "Tools_RP")],
    ],
    [
      "a pack folder inside another of its kind, which moves with the outer one",
      [...builderTools, ["Mobs_BP/extra/manifest.json", manifests.behavior]],
      "NORMAL",
      null,
      [behavior("Mobs_BP", "Mobs_BP"), behavior("Tools_BP", "Tools_BP"), resource("Tools_RP", "Tools_RP")],
    ],
    [
      "packs one folder down",
      addon("My Addon/My Addon BP", "My Addon/My Addon RP"),
      "NORMAL",
      null,
      [behavior("My Addon/My Addon BP", "My Addon BP"), resource("My Addon/My Addon RP", "My Addon RP")],
    ],
    [
      "two packs of one name below their kinds' folders",
      addon("behavior/Pack", "resource/Pack"),
      "NORMAL",
      null,
      [behavior("behavior/Pack", "Pack"), resource("resource/Pack", "Pack")],
    ],
    [
      "two behavior packs of one name, each in a folder of its own",
      [...addon("A/Pack", "RP"), ["B/Pack/manifest.json", manifests.behavior]],
      "NORMAL",
      null,
      [behavior("A/Pack", "Pack"), behavior("B/Pack", "Pack 2"), resource("RP", "RP")],
    ],
    [
      "a resource pack inside the behavior pack's folder",
      addon("Tools", "Tools/RP"),
      "NORMAL",
      null,
      [behavior("Tools", "Tools"), resource("Tools/RP", "RP")],
    ],
    [
      "a resource pack named like the behavior pack, one down",
      addon("X", "A/X"),
      "NORMAL",
      null,
      [resource("A/X", "X"), behavior("X", "X")],
    ],
    [
      "a flat resource pack",
      [
        ["manifest.json", manifests.resource],
        ["textures/a.png", PNG_BYTES],
      ],
      "NORMAL",
      null,
      [resource("", "Builder Tools")],
    ],
    [
      "a flat skin pack",
      [
        ["manifest.json", manifests.skin],
        ["skins.json", SKINS_JSON],
      ],
      "NORMAL",
      null,
      [{ from: "", to: "Content/skin_pack" }],
    ],
    [
      "a world zipped inside its own folder",
      world.map(([name, content]): [string, string] => [`Glow/${name}`, content as string]),
      "NORMAL",
      null,
      [{ from: "Glow", to: "Content/world_template" }],
    ],
    [
      "a resource pack taken on a world's page",
      [
        ["Looks/manifest.json", manifests.resource],
        ["Looks/textures/a.png", PNG_BYTES],
      ],
      "WORLD",
      "world",
      [resource("Looks", "Looks", "Content/world_template")],
    ],
    [
      "an add-on taken into a dynamic world",
      addon("B", "R"),
      "NORMAL",
      "dynamic_world",
      [behavior("B", "B", "Content/world_template"), resource("R", "R", "Content/world_template")],
    ],
    [
      "only the resource pack on the texture page",
      addon("Tools", "Tools/RP"),
      "TEXTURE",
      null,
      [resource("Tools/RP", "RP")],
    ],
  ];

  it.each(["archive", "folder"] as const)("routes every pack into a folder of its own, picked as %s", async (pick) => {
    for (const [what, files, mode, openType, routes] of cases) {
      const { packAnalysis, initialAnalyzeResult } = await analysed(pick, files);
      const project = openType ? newProject("p", openType, 1) : newProject("p", "none", 1);
      const plan = unpackPlan(project, packAnalysis, initialAnalyzeResult, mode);
      expect(plan, what).toMatchObject({ ok: true, folder: "" });
      if (!plan.ok) continue;
      expect(plan.pathToReplace, what).toBeUndefined();
      expect(
        [...plan.packFolders!].sort((a, b) => a.to.localeCompare(b.to)),
        what,
      ).toEqual([...routes].sort((a, b) => a.to.localeCompare(b.to)));
      // The packs the pages edit are among those routed, so their records point at where they land.
      const targets = plan.packFolders!.map((route) => `${route.to}/`);
      for (const recorded of [packAnalysis.behaviorPack, packAnalysis.resourcePack]) {
        if (recorded.manifest && !openType && mode === "NORMAL") expect(targets, what).toContain(recorded.path);
      }
    }
  });

  const skins = (top: string, name = "Skins"): Files => [
    [`${top}manifest.json`, manifests.skin],
    [`${top}skins.json`, SKINS_JSON],
    [`${top}texts/en_US.lang`, `skinpack.MySkins=${name}`],
    [`${top}steve_red.png`, PNG_BYTES],
  ];
  const valley = (top: string): Files => world.map(([name, content]) => [`${top}${name}`, content]);

  // [what, files, mode, open project type or none, routes, folders left out]
  const leftOutCases: [string, Files, ImportMode, PackType | null, PackFolder[], string[] | undefined][] = [
    [
      "a skin pack beside a world, as a package's Content folder holds them",
      [...valley("world_template/"), ...skins("skin_pack/")],
      "NORMAL",
      null,
      [
        { from: "world_template", to: "Content/world_template" },
        { from: "skin_pack", to: "Content/skin_pack" },
      ],
      undefined,
    ],
    [
      "a skin pack beside a world at the pick's root",
      [...valley(""), ...skins("Knights/")],
      "NORMAL",
      null,
      [
        { from: "", to: "Content/world_template" },
        { from: "Knights", to: "Content/skin_pack" },
      ],
      undefined,
    ],
    [
      "two skin packs, of which a project takes the first",
      [...skins("Squires/", "Squires"), ...skins("Knights/", "Knights")],
      "NORMAL",
      null,
      [{ from: "Knights", to: "Content/skin_pack" }],
      ["Squires/"],
    ],
    [
      "a skin pack beside a behavior pack on a world's page",
      [...skins("Knights/"), ["Mobs/manifest.json", manifests.behavior]],
      "WORLD",
      "world",
      [{ from: "Mobs", to: "Content/world_template/behavior_packs/Mobs" }],
      ["Knights/"],
    ],
    [
      "a skin pack and a behavior pack beside the texture pack on the texture page",
      [...skins("Knights/"), ["Mobs/manifest.json", manifests.behavior], ["Looks/manifest.json", manifests.resource]],
      "TEXTURE",
      "texture",
      [{ from: "Looks", to: "Content/resource_packs/Looks" }],
      ["Knights/", "Mobs/"],
    ],
  ];

  it.each(["archive", "folder"] as const)(
    "routes only the packs the import takes and leaves the others' folders out, picked as %s",
    async (pick) => {
      for (const [what, files, mode, openType, routes, leftOut] of leftOutCases) {
        const { packAnalysis, initialAnalyzeResult } = await analysed(pick, files);
        const project = newProject("p", openType ?? "none", 1);
        if (openType === "world") project.worldPack = DEFAULT_WORLD_PACK();
        const plan = unpackPlan(project, analysisForMode(packAnalysis, mode), initialAnalyzeResult, mode);
        expect(plan.ok && plan.packFolders, what).toEqual(routes);
        expect(plan.ok && plan.excludedPaths, what).toEqual(leftOut);
      }
    },
  );

  it.each<[string, ImportMode, boolean, string[] | undefined]>([
    ["the world's page", "WORLD", false, ["Content/skin_pack/", "Marketing Art/", "Store Art/"]],
    ["the add-on page", "ADDON", false, ["Content/skin_pack/", "Marketing Art/", "Store Art/"]],
    ["the start page with the Art switch off", "NORMAL", false, ["Marketing Art/", "Store Art/"]],
    ["the start page", "NORMAL", true, undefined],
  ])("leaves out of a package tree what the dialog of %s does not take", async (_what, mode, takeArtwork, leftOut) => {
    const { packAnalysis, initialAnalyzeResult } = await analysed("archive", [
      ["Kit/Content/world_template/manifest.json", manifests.world],
      ["Kit/Content/world_template/level.dat", "level"],
      ["Kit/Content/behavior_packs/B/manifest.json", manifests.behavior],
      ["Kit/Content/skin_pack/manifest.json", manifests.skin],
      ["Kit/Content/skin_pack/skins.json", SKINS_JSON],
      ["Kit/Marketing Art/Kit_MarketingKeyArt.jpg", PNG_BYTES],
      ["Kit/Store Art/Kit_packicon_0.jpg", PNG_BYTES],
    ]);
    const project = newProject("p", mode === "ADDON" ? "add_on" : "world", 1);
    project.worldPack = DEFAULT_WORLD_PACK();
    const plan = unpackPlan(project, analysisForMode(packAnalysis, mode), initialAnalyzeResult, mode, takeArtwork);
    expect(plan).toMatchObject({ ok: true, pathToReplace: "Kit/" });
    expect(plan.ok && plan.excludedPaths).toEqual(leftOut);
  });

  it("copies a picked folder's package tree from the folder that holds it, however deep", async () => {
    // The copy takes its prefix off each single name: "MyPack/" would match none of them.
    for (const top of ["MyPack/", "Downloads/MyPack/"]) {
      const { packAnalysis, initialAnalyzeResult } = await analysed(
        "folder",
        [...skins(`${top}Content/skin_pack/`), [`${top}Marketing Art/Skins_MarketingKeyArt.jpg`, PNG_BYTES]],
        "Wrapped",
      );
      expect(unpackPlan(newProject("p", "none", 1), packAnalysis, initialAnalyzeResult, "NORMAL")).toEqual({
        ok: true,
        folder: "",
        sourcePath: `/picks/Wrapped/${top.slice(0, -1)}`,
      });
    }
  });

  it('routes an archive stored with backslashes by the names in their one "/" form', async () => {
    const files = addon("My Addon/My Addon BP", "My Addon/My Addon RP").map(
      ([name, content]): [string, string | Uint8Array] => [name.replaceAll("/", "\\"), content],
    );
    const { packAnalysis, initialAnalyzeResult } = await analysed("archive", files);
    const plan = unpackPlan(newProject("p", "none", 1), packAnalysis, initialAnalyzeResult, "NORMAL");
    expect(plan.ok && plan.packFolders).toEqual([
      behavior("My Addon/My Addon BP", "My Addon BP"),
      resource("My Addon/My Addon RP", "My Addon RP"),
    ]);
  });

  it("leaves a package tree's files in their places, minus its prefix", async () => {
    const { packAnalysis, initialAnalyzeResult } = await analysed("archive", [
      ["Kit/Content/behavior_packs/B/manifest.json", manifests.behavior],
      ["Kit/Content/resource_packs/R/manifest.json", manifests.resource],
    ]);
    expect(unpackPlan(newProject("p", "none", 1), packAnalysis, initialAnalyzeResult, "NORMAL")).toEqual({
      ok: true,
      folder: "",
      sourcePath: "/picks/Builder Tools.mcaddon",
      pathToReplace: "Kit/",
    });
  });

  it.each(["archive", "folder"] as const)(
    "takes only the texture pack out of a package tree with a world on the texture page (%s)",
    async (pick) => {
      const { packAnalysis, initialAnalyzeResult } = await analysed(pick, [
        ["Valley/Content/world_template/manifest.json", manifests.world],
        ["Valley/Content/world_template/level.dat", "level"],
        ["Valley/Content/resource_packs/Shiny/manifest.json", manifests.resource],
      ]);
      const plan = unpackPlan(newProject("p", "texture", 1), packAnalysis, initialAnalyzeResult, "TEXTURE");
      expect(plan).toEqual(
        pick === "archive"
          ? {
              ok: true,
              folder: "Content/resource_packs/Shiny/",
              sourcePath: "/picks/Builder Tools.mcaddon",
              pathToReplace: "Valley/Content/resource_packs/Shiny/",
              onlyPathToReplace: true,
            }
          : {
              ok: true,
              folder: "Content/resource_packs/Shiny/",
              sourcePath: "/picks/Builder Tools/Valley/Content/resource_packs/Shiny",
            },
      );
    },
  );
});

describe("importedArts", () => {
  it("marks screenshots 0 to 9 as favourites and sorts them by their number", async () => {
    const pick = await archivePick("/picks/Skins.zip", [
      ["Content/skin_pack/manifest.json", manifests.skin],
      ["Content/skin_pack/skins.json", SKINS_JSON],
      ["Marketing Art/Skins_Screenshot_12.jpg", PNG_BYTES],
      ["Marketing Art/Skins_Screenshot_3.jpg", PNG_BYTES],
    ]);
    const analysed = await analyzePick(pick.source, pick.names);
    if (!analysed.ok) throw new Error(JSON.stringify(analysed.failure));
    expect(importedArts(analysed.packAnalysis).marketingArts.map((art) => [art.path, art.favorite])).toEqual([
      ["Marketing Art/Skins_Screenshot_3.jpg", true],
      ["Marketing Art/Skins_Screenshot_12.jpg", false],
    ]);
  });
});
