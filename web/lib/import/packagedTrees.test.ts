// @vitest-environment jsdom
// Our own packages imported again: the tree the packaging writers make for each pack type,
// zipped, must be analysed as the same type, and its packs read back with their texts.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { packageNameFor, saveAllArts } from "@/lib/packaging/arts";
import { completeProject } from "@/lib/packaging/fixtures";
import { fakeImages, filesBelow, outOf, packagingShell } from "@/lib/packaging/testShell";
import {
  packageAddonPack,
  packageDynamicWorldPack,
  packageSkinPack,
  packageTexturePack,
  packageWorldPack,
} from "@/lib/packaging/writers";
import type { Project } from "@/lib/project/model";
import { PackType } from "@/lib/project/packTypes";
import type { FakeShell } from "@/lib/shell/fake";
import { encodeSkinPng } from "@/lib/skins/png";
import { analyzePick, getPackTypeFromAnalysis, proposeImportFlags } from "./importAnalysis";
import {
  importBehaviorPack,
  importDynamicWorldPack,
  importResourcePack,
  importSkinPack,
  importWorldPack,
} from "./packReaders";
import { archivePick, type Files } from "./testing/packFixtures";

let shell: FakeShell;
let uninstall: () => void;
beforeEach(() => {
  shell = packagingShell();
  uninstall = shell.install();
});
afterEach(() => uninstall());

const OUT = outOf("project-1");
const log = vi.fn();

async function writePackage(project: Project): Promise<Files> {
  for (const [index, skin] of (project.skinPack?.skinList ?? []).entries()) {
    const data = new Uint8Array(64 * 64 * 4).fill(10 + index);
    skin.file = new File([encodeSkinPng({ width: 64, height: 64, data }) as BlobPart], "skin.png", {
      type: "image/png",
    });
  }
  const icons = [project.arts.worldIcon, project.arts.resourcePackIcon, project.arts.behaviorPackIcon] as const;
  const skin = () => packageSkinPack(project, log, log, packageNameFor(project), log, false);
  const texture = () =>
    packageTexturePack(project, log, log, packageNameFor(project, PackType.TEXTURE_PACK), log, false);
  const world = () => packageWorldPack(project, log, ...icons, log, log, false);
  const dynamic = () => packageDynamicWorldPack(project, log, ...icons, log, log, false);
  const addon = () =>
    packageAddonPack(project, log, project.arts.resourcePackIcon, project.arts.behaviorPackIcon, log, log, false);
  const plan: Record<PackType, (() => Promise<unknown>)[]> = {
    none: [],
    skin: [skin],
    world: [world],
    dynamic_world: [dynamic],
    texture: [texture],
    add_on: [addon],
    world_skin: [world, skin],
    dynamic_world_skin: [dynamic, skin],
    world_texture: [world, texture],
    dynamic_world_texture: [dynamic, texture],
    texture_skin: [skin, texture],
    mashup: [skin, texture, () => (project.worldPack ? world() : dynamic())],
  };
  for (const write of plan[project.packType]) expect(await write()).toEqual({ success: true });
  expect(await saveAllArts(project, log, log, { images: fakeImages })).toEqual({ success: true });
  return filesBelow(shell, OUT).map((name) => [name, shell.files.get(`${OUT}/${name}`)!]);
}

function mashupWithDynamicWorld(): Project {
  const project = completeProject(PackType.MASHUP);
  const dynamic = completeProject(PackType.DYNAMIC_WORLD, "x");
  project.dynamicWorldPack = dynamic.dynamicWorldPack;
  project.worldPack = null;
  return project;
}

const names = (read: { texts?: { packName: string }[] } | null | undefined) =>
  read?.texts?.map((text) => text.packName);

describe("a package of ours imported again", () => {
  const types: [string, () => Project, PackType][] = [
    ...Object.values(PackType)
      .filter((type) => type !== PackType.NONE)
      .map((type): [string, () => Project, PackType] => [type, () => completeProject(type), type]),
    ["mashup with a dynamic world", mashupWithDynamicWorld, PackType.MASHUP],
  ];
  const orders: [string, (files: Files) => Files][] = [
    ["as written", (files) => files],
    ["reversed", (files) => [...files].reverse()],
  ];
  const runs = types.flatMap(([name, make, type]) =>
    orders.map(([order, arrange]) => [name, order, make, type, arrange] as const),
  );

  it.each(runs)("%s (%s) comes back as the same type with its texts", async (_name, _order, make, type, arrange) => {
    const project = make();
    const files = await writePackage(project);
    const { source, names: entries } = await archivePick("/home/maker/Downloads/Package.zip", arrange(files));
    const outcome = await analyzePick(source, entries);
    if (!outcome.ok) throw new Error(JSON.stringify(outcome.failure));
    const analysis = outcome.packAnalysis;
    expect(getPackTypeFromAnalysis(analysis)).toBe(type);
    const flags = proposeImportFlags(analysis, "NORMAL");
    const prefix = analysis.hasContent ? analysis.pathToReplace : null;

    if (project.texturePack) {
      expect(flags.texturePack).toBe(true);
      expect(names((await importResourcePack(source, analysis.resourcePack, prefix)).response)).toEqual(
        names(project.texturePack),
      );
    }
    const world = project.worldPack ?? project.dynamicWorldPack;
    if (world) {
      const reader = project.worldPack ? importWorldPack : importDynamicWorldPack;
      const read = (await reader(source, analysis.worldPackFilePaths, prefix)).response;
      expect(names(read)).toEqual(names(world.world));
      expect(read?.manifest.header.uuid).toBe(world.world.manifest.header.uuid);
      expect(read?.manifest.header.base_game_version).toEqual(world.world.manifest.header.base_game_version);
    }
    if (project.skinPack) {
      const read = (await importSkinPack(source, analysis.skinPackPaths, analysis.pathToReplace)).response;
      expect(read?.skinsJSON.skins).toHaveLength(project.skinPack.skinList.length);
    }
    if (project.addonPack) {
      expect(names((await importBehaviorPack(source, analysis.behaviorPack, prefix)).response)).toEqual(
        names(project.addonPack.behaviorPack),
      );
      expect(names((await importResourcePack(source, analysis.resourcePack, prefix)).response)).toEqual(
        names(project.addonPack.resourcePack),
      );
    }
    expect(flags.arts).toBe(true);
  });
});
