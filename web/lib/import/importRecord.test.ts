import { describe, expect, it } from "vitest";
import { DEFAULT_WORLD_PACK, newProject } from "@/lib/project/model";
import type { PackType } from "@/lib/project/packTypes";
import type { ImportMode } from "./analysisRecords";
import { analyzePick } from "./importAnalysis";
import { importedArts, importTargetFolder, packFolderRoutes } from "./importRecord";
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

describe("packFolderRoutes", () => {
  const builderTools: Files = [
    ["Tools_BP/manifest.json", manifests.behavior],
    ["Tools_BP/texts/en_US.lang", "pack.name=Tools"],
    ["Mobs_BP/manifest.json", manifests.behavior],
    ["Mobs_BP/entities/zombie.json", "{}"],
    ["Tools_RP/manifest.json", manifests.resource],
    ["Tools_RP/textures/a.png", PNG_BYTES],
  ];
  const analysed = async (pick: "archive" | "folder", files: Files) => {
    const { source, names } =
      pick === "archive"
        ? await archivePick("/picks/Builder Tools.mcaddon", files)
        : folderPick("/picks/Builder Tools", files);
    const outcome = await analyzePick(source, names);
    if (!outcome.ok) throw new Error(JSON.stringify(outcome.failure));
    return outcome;
  };

  it.each(["archive", "folder"] as const)(
    "routes both behavior packs and the resource pack of an add-on picked as %s",
    async (pick) => {
      const { packAnalysis, initialAnalyzeResult } = await analysed(pick, builderTools);
      const project = newProject("p", "add_on", 1);
      expect(importTargetFolder(project, packAnalysis, initialAnalyzeResult, "NORMAL")).toEqual({
        ok: true,
        folder: "Content/",
      });
      const routes = packFolderRoutes(initialAnalyzeResult)!;
      expect([...routes.bpFolderNames].sort()).toEqual(["Mobs_BP", "Tools_BP"]);
      expect(routes.rpFolderNames).toEqual(["Tools_RP"]);
      // The pack the pages edit is one of those routed, so its records point at where it lands.
      expect(routes.bpFolderNames).toContain(routes.bpFolderName);
      expect(`Content/behavior_packs/${routes.bpFolderName}/`).toBe(packAnalysis.behaviorPack.path);
      expect(`Content/resource_packs/${routes.rpFolderName}/`).toBe(packAnalysis.resourcePack.path);
    },
  );

  it("routes a pack folder inside another of its kind with the outer one only", async () => {
    const { initialAnalyzeResult } = await analysed("archive", [
      ...builderTools,
      ["Mobs_BP/extra/manifest.json", manifests.behavior],
    ]);
    expect([...packFolderRoutes(initialAnalyzeResult)!.bpFolderNames].sort()).toEqual(["Mobs_BP", "Tools_BP"]);
  });

  it("routes nothing when the packs are of one kind: the whole pick goes into that kind's folder", async () => {
    const { packAnalysis, initialAnalyzeResult } = await analysed(
      "folder",
      builderTools.filter(([name]) => !name.startsWith("Tools_RP/")),
    );
    expect(packFolderRoutes(initialAnalyzeResult)).toBeNull();
    // The second behavior pack is not taken for a resource pack, which would keep the pick in "Content/".
    expect(packAnalysis.hasResourcePack).toBe(false);
    expect(packAnalysis.behaviorPack.path).toBe("Content/behavior_packs/Tools_BP/");
    expect(importTargetFolder(newProject("p", "add_on", 1), packAnalysis, initialAnalyzeResult, "NORMAL")).toEqual({
      ok: true,
      folder: "Content/behavior_packs/",
    });
  });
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
