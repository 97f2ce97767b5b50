import { describe, expect, it } from "vitest";
import { DEFAULT_WORLD_PACK, newProject } from "@/lib/project/model";
import type { PackType } from "@/lib/project/packTypes";
import type { ImportMode } from "./analysisRecords";
import { analyzePick } from "./importAnalysis";
import { importedArts, importTargetFolder } from "./importRecord";
import { archivePick, manifests, PNG_BYTES, SKINS_JSON, type Files } from "./testing/packFixtures";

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
    ["an add-on with two packs", "Kit.mcaddon", [["BP/manifest.json", manifests.behavior], ["RP/manifest.json", manifests.resource]], "NORMAL", "add_on", "Content/"],
    ["a flat behavior pack", "Helpers.mcpack", [["manifest.json", manifests.behavior], ["scripts/main.js", "x"]], "NORMAL", "add_on", "Content/behavior_packs/Helpers/"],
    ["a flat resource pack", "Shiny.Blocks.mcpack", [["manifest.json", manifests.resource]], "NORMAL", "texture", "Content/resource_packs/Shiny.Blocks/"],
    ["a flat behavior pack for a world", "Helpers.mcpack", [["manifest.json", manifests.behavior]], "WORLD", "world", "Content/world_template/behavior_packs/Helpers/"],
    ["a packaged skin pack", "Skins.zip", [["Skins/Content/skin_pack/manifest.json", manifests.skin], ["Skins/Content/skin_pack/skins.json", SKINS_JSON]], "NORMAL", "skin", ""],
  ];

  it.each(cases)("puts %s in %j", async (_what, name, files, mode, packType, folder) => {
    const pick = await archivePick(`/picks/${name}`, files);
    const analysed = await analyzePick(pick.source, pick.names);
    if (!analysed.ok) throw new Error(JSON.stringify(analysed.failure));
    const project = newProject("p", packType, 1);
    if (mode === "WORLD") project.worldPack = DEFAULT_WORLD_PACK();
    expect(importTargetFolder(project, analysed.packAnalysis, analysed.initialAnalyzeResult, mode)).toEqual({ ok: true, folder });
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
