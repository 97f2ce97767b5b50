// @vitest-environment jsdom
// An import into the open project killed on its way, or failing on a full disk: every file of the
// package tree is in place (the old one or the new one) at every moment, the next start finishes
// what the kill stopped and removes what never reached the tree, and a failed import takes away
// what it wrote.
import { afterEach, describe, expect, it } from "vitest";
import type { Files } from "@/lib/import/testing/packFixtures";
import { addonFiles } from "@/lib/import/testing/samplePicks";
import { filesBelow } from "@/lib/packaging/testShell";
import { env, offerArchive, PROJECTS, started, state } from "./importTestStore";
import { setupStore } from "./testStore";

let restarted: ReturnType<typeof setupStore> | undefined;
afterEach(() => {
  restarted?.uninstall();
  restarted = undefined;
  env?.uninstall();
  delete window.__SHELL_CONFIG__;
});

const TREE = `${PROJECTS}/project-1/out`;

// The same add-on again, changed and grown: its files replace those of the first import.
const addonAgain: Files = [
  ...addonFiles.map(([name, content]): [string, string | Uint8Array] =>
    name.endsWith("main.js") ? [name, "console.log(2)"] : [name, content],
  ),
  ["MyBP/loot_tables/chests/village.json", '{"pools":[]}'],
  ["MyRP/biomes/plains.biome.json", '{"format_version":"1.21.0"}'],
  ["MyRP/sounds/ambient.fsb", "fsb"],
];

/** The package tree's files of the add-on in the open project, as the second import leaves them. */
const expectedTree = () => ({
  "Content/behavior_packs/MyBP/loot_tables/chests/village.json": '{"pools":[]}',
  "Content/behavior_packs/MyBP/scripts/main.js": "console.log(2)",
  "Content/resource_packs/MyRP/biomes/plains.biome.json": '{"format_version":"1.21.0"}',
  "Content/resource_packs/MyRP/sounds/ambient.fsb": "fsb",
});

function treeTexts(): Record<string, string> {
  const texts: Record<string, string> = {};
  for (const path of filesBelow(env.shell, TREE)) {
    if (path.endsWith("manifest.json") || path.endsWith(".png")) continue;
    texts[path] = env.shell.readText(`${TREE}/${path}`)!;
  }
  return texts;
}

/** An add-on project made by importing the add-on, open, and the changed add-on picked for it. */
async function openAddonWithAnImportPicked(): Promise<void> {
  await started();
  offerArchive("Addon.mcaddon", addonFiles);
  await state().openFileOrFolder("NORMAL", false);
  expect((await state().importPack("NORMAL")).error).toBeNull();
  expect(state().project?.packType).toBe("add_on");
  offerArchive("Addon.mcaddon", addonAgain);
  await state().openFileOrFolder("NORMAL", false);
}

/** The application started again on the disk the killed one left, its start-up tidying ended. */
async function startAgain(): Promise<void> {
  restarted = setupStore({}, {}, env.shell);
  await restarted.startUp();
  await restarted.store.getState().removeLeftovers();
}

describe("an import into the open project", () => {
  it("moves its files into the tree in one native call, without a call per file", async () => {
    await openAddonWithAnImportPicked();
    const before = env.shell.calls.length;
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const calls = env.shell.calls.slice(before);
    const of = (name: string) => calls.filter((call) => call.name === name).map((call) => call.args);
    const displaced = expect.stringMatching(new RegExp(`^${PROJECTS}/project-1/import-displaced-`));
    expect(of("plugin:fs|move_tree")).toEqual([{ from: `${PROJECTS}/project-1/import-moving`, to: TREE, displaced }]);
    // The staged tree becomes the moving folder; the other rename puts the saved project file in place.
    expect(of("plugin:fs|rename").filter((args) => !String(args.newPath).endsWith("/project.json"))).toEqual([
      { oldPath: `${PROJECTS}/project-1/import-staging`, newPath: `${PROJECTS}/project-1/import-moving` },
    ]);
    // What the tree held before goes afterwards, as one tree: none of it is in the tree any more.
    expect(of("plugin:fs|remove")).toEqual([{ path: displaced, options: { recursive: true } }]);
    expect(treeTexts()).toEqual(expectedTree());
    await expect
      .poll(() => filesBelow(env.shell, `${PROJECTS}/project-1`).filter((p) => !p.startsWith("out/")))
      .toEqual(["project.json"]);
  });

  it("killed as its files are moved, has them all in the tree once started again", async () => {
    await openAddonWithAnImportPicked();
    // Held for the killed store alone: its move never runs, the next start's does.
    const held = env.shell.hold("plugin:fs|move_tree", () => restarted === undefined);
    void state().importPack("NORMAL");
    await held.reached;
    // The staged tree is whole and waits; the old files are all still in place.
    expect(env.shell.has(`${PROJECTS}/project-1/import-moving/Content/behavior_packs/MyBP/scripts/main.js`)).toBe(true);
    expect(env.shell.readText(`${TREE}/Content/behavior_packs/MyBP/scripts/main.js`)).toBe("console.log(1)");
    await startAgain();
    expect(treeTexts()).toEqual(expectedTree());
    expect(env.shell.has(`${PROJECTS}/project-1/import-moving`)).toBe(false);
    expect(env.shell.has(`${PROJECTS}/project-1/project.json`)).toBe(true);
  });

  it("killed while it unpacks, leaves the tree as it was and its staging folder goes at the next start", async () => {
    await openAddonWithAnImportPicked();
    const before = treeTexts();
    env.shell.on("decompress_addon_zip_file", (args) => {
      env.shell.writeText(`${String(args.fileTargetPath)}Content/behavior_packs/MyBP/scripts/main.js`, "half");
      return new Promise(() => undefined);
    });
    env.shell.on("decompress_zip_file", (args) => {
      env.shell.writeText(`${String(args.fileTargetPath)}Content/behavior_packs/MyBP/scripts/main.js`, "half");
      return new Promise(() => undefined);
    });
    void state().importPack("NORMAL");
    await expect.poll(() => env.shell.has(`${PROJECTS}/project-1/import-staging`)).toBe(true);
    await startAgain();
    expect(treeTexts()).toEqual(before);
    expect(env.shell.has(`${PROJECTS}/project-1/import-staging`)).toBe(false);
  });

  it("is not taken for an earlier run's by a page reloaded while the application still unpacks it", async () => {
    await openAddonWithAnImportPicked();
    window.__SHELL_CONFIG__ = { startedAt: 0 };
    env.shell.on("decompress_addon_zip_file", () => new Promise(() => undefined));
    env.shell.on("decompress_zip_file", () => new Promise(() => undefined));
    void state().importPack("NORMAL");
    await expect.poll(() => env.shell.has(`${PROJECTS}/project-1/import-staging`)).toBe(true);
    // Only the page starts again: the application, which started long before, still unpacks.
    await startAgain();
    expect(env.shell.has(`${PROJECTS}/project-1/import-staging`)).toBe(true);
  });

  it("that fails on a full disk while it unpacks leaves the tree and the project as they were", async () => {
    await openAddonWithAnImportPicked();
    const before = treeTexts();
    const project = state().project;
    for (const command of ["decompress_addon_zip_file", "decompress_zip_file"])
      env.shell.on(command, (args) => {
        env.shell.writeText(`${String(args.fileTargetPath)}Content/behavior_packs/MyBP/big.bin`, "64 MB");
        throw `failed to unpack: No space left on device (cause: disk-full)`;
      });
    const result = await state().importPack("NORMAL");
    expect(result.error?.message).toMatch(/disk/i);
    expect(treeTexts()).toEqual(before);
    expect(filesBelow(env.shell, `${PROJECTS}/project-1`).filter((path) => !path.startsWith("out/"))).toEqual([
      "project.json",
    ]);
    expect(state().project).toBe(project);
  });
});

describe("an import into a new project that fails once its files are in the tree", () => {
  it("takes its project folder and the project away with it", async () => {
    await started();
    offerArchive("Addon.mcaddon", addonFiles);
    await state().openFileOrFolder("NORMAL", false);
    const moved = env.shell.hold("plugin:fs|move_tree");
    const run = state().importPack("NORMAL");
    await moved.reached;
    // The disk fills with the unpacked files: nothing more can be written, the project file neither.
    env.shell.failWrites("No space left on device");
    moved.release();
    expect((await run).error).not.toBeNull();
    expect(env.shell.has(`${PROJECTS}/project-1`)).toBe(false);
    expect(state().project).toBeNull();
  });
});

describe("the leftovers of a killed move", () => {
  it("are finished into the tree at start, never removed, in a project that was saved", async () => {
    await started();
    env.shell.writeText(`${PROJECTS}/saved/project.json`, "{}");
    env.shell.writeText(`${PROJECTS}/saved/out/Content/resource_packs/rp/sounds/a.fsb`, "old sound");
    env.shell.writeText(`${PROJECTS}/saved/out/Content/resource_packs/rp/kept.json`, "kept");
    env.shell.writeText(`${PROJECTS}/saved/import-moving/Content/resource_packs/rp/sounds/a.fsb`, "new sound");
    env.shell.writeText(`${PROJECTS}/saved/import-moving/Content/resource_packs/rp/biomes/b.biome.json`, "biome");
    // What an earlier move replaced, which its removal had not taken away yet.
    env.shell.writeText(`${PROJECTS}/saved/import-displaced-earlier/0`, "older sound");
    await startAgain();
    expect(filesBelow(env.shell, `${PROJECTS}/saved`)).toEqual([
      "out/Content/resource_packs/rp/biomes/b.biome.json",
      "out/Content/resource_packs/rp/kept.json",
      "out/Content/resource_packs/rp/sounds/a.fsb",
      "project.json",
    ]);
    expect(env.shell.readText(`${PROJECTS}/saved/out/Content/resource_packs/rp/sounds/a.fsb`)).toBe("new sound");
  });

  it("lose what the tree no longer holds to the page loaded after a dead one, the application running on", async () => {
    await started();
    window.__SHELL_CONFIG__ = { startedAt: 0 };
    env.shell.writeText(`${PROJECTS}/saved/project.json`, "{}");
    env.shell.writeText(`${PROJECTS}/saved/out/Content/resource_packs/rp/sounds/a.fsb`, "new sound");
    env.shell.writeText(`${PROJECTS}/saved/import-displaced-of-the-dead-page/0`, "old sound");
    // Only the page starts again; what the dead page's move replaced is no file of the tree.
    await startAgain();
    expect(filesBelow(env.shell, `${PROJECTS}/saved`)).toEqual([
      "out/Content/resource_packs/rp/sounds/a.fsb",
      "project.json",
    ]);
  });
});
