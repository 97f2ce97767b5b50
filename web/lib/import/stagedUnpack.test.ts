// @vitest-environment jsdom
// Where the unpack or copy of a pick puts its files: the command's arguments, and the package
// tree the staged files are moved into.
import { afterEach, describe, expect, it } from "vitest";
import { FakeShell } from "@/lib/shell/fake";
import { importedIntoTree, placedPick, stagedPick, unpackNatively } from "./testing/importSteps";
import { manifests, PNG_BYTES, zipBytes, type Files } from "./testing/packFixtures";
import { addonFiles } from "./testing/samplePicks";

const DOWNLOADS = "/home/user/Downloads";
const PROJECTS = "/home/user/.local/share/Vellumark/Projects";

let shell: FakeShell;
let uninstall = () => {};
afterEach(() => uninstall());

function started(): void {
  shell = new FakeShell();
  uninstall = shell.install();
  unpackNatively(shell);
}

/** Puts an archive in the downloads folder. */
function offerArchive(name: string, files: Files): string {
  const path = `${DOWNLOADS}/${name}`;
  shell.files.set(path, zipBytes(files));
  return path;
}

/** Picks the folder, then copies it into the new project's staging folder as planned for it. */
async function copied(folder: string): Promise<void> {
  const placed = await placedPick(shell, folder, true);
  expect(placed.picked).toBe(true);
  expect((await stagedPick(placed).unpacked).ok).toBe(true);
}

const builderTools: Files = [
  ["Tools_BP/manifest.json", manifests.behavior],
  ["Tools_BP/scripts/main.js", "tools"],
  ["Mobs_BP/manifest.json", manifests.behavior],
  ["Mobs_BP/entities/zombie.json", "{}"],
  ["Tools_RP/manifest.json", manifests.resource],
  ["Tools_RP/textures/a.png", PNG_BYTES],
];

describe("the unpack of an archive", () => {
  it("routes an add-on's two folders into the package tree's Content folder", async () => {
    started();
    const archive = offerArchive("Kit.mcaddon", addonFiles);
    const imported = await importedIntoTree(shell, archive, false);
    expect(imported.error).toBeNull();
    expect(shell.callsOf("decompress_addon_zip_file")).toEqual([
      {
        filePath: archive,
        fileTargetPath: `${PROJECTS}/project-1/import-staging/`,
        deleteFile: false,
        packFolders: [
          { from: "MyBP", to: "Content/behavior_packs/MyBP" },
          { from: "MyRP", to: "Content/resource_packs/MyRP" },
        ],
      },
    ]);
    expect(shell.has(`${PROJECTS}/project-1/out/Content/behavior_packs/MyBP/scripts/main.js`)).toBe(true);
    expect(imported.project!.packType).toBe("add_on");
  });

  it("routes every pack of an add-on with two behavior packs into its kind's folder", async () => {
    started();
    expect(
      (await importedIntoTree(shell, offerArchive("Builder Tools.mcaddon", builderTools), false)).error,
    ).toBeNull();
    const content = `${PROJECTS}/project-1/out/Content`;
    expect(shell.readText(`${content}/behavior_packs/Tools_BP/scripts/main.js`)).toBe("tools");
    expect(shell.readText(`${content}/behavior_packs/Mobs_BP/entities/zombie.json`)).toBe("{}");
    expect(shell.files.get(`${content}/resource_packs/Tools_RP/textures/a.png`)).toEqual(PNG_BYTES);
    expect(shell.has(`${content}/Mobs_BP`) || shell.has(`${content}/Tools_BP`)).toBe(false);
  });

  it("names a flat pack's folder without the archive's extension", async () => {
    started();
    const archive = offerArchive("Shiny.Blocks.mcpack", [
      ["manifest.json", manifests.resource],
      ["textures/a.png", PNG_BYTES],
    ]);
    expect((await importedIntoTree(shell, archive, false)).error).toBeNull();
    expect(shell.has(`${PROJECTS}/project-1/out/Content/resource_packs/Shiny.Blocks/textures/a.png`)).toBe(true);
  });
});

describe("the copy of a folder", () => {
  it("names every pack folder to the copy of a folder with two behavior packs", async () => {
    started();
    const folder = `${DOWNLOADS}/Builder Tools`;
    for (const [name, content] of builderTools)
      shell.writeText(`${folder}/${name}`, typeof content === "string" ? content : "png");
    shell.on("copy_folder_command", () => true);
    await copied(folder);
    const args = shell.callsOf("copy_folder_command")[0]!;
    expect(args.packFolders).toEqual([
      { from: "Mobs_BP", to: "Content/behavior_packs/Mobs_BP" },
      { from: "Tools_BP", to: "Content/behavior_packs/Tools_BP" },
      { from: "Tools_RP", to: "Content/resource_packs/Tools_RP" },
    ]);
  });

  it("copies a folder with the copy command's arguments", async () => {
    started();
    const folder = `${DOWNLOADS}/Kit`;
    for (const [name, content] of addonFiles)
      shell.writeText(`${folder}/${name}`, typeof content === "string" ? content : "png");
    shell.on("copy_folder_command", () => true);
    await copied(folder);
    expect(shell.callsOf("copy_folder_command")).toEqual([
      {
        sourcePath: folder,
        targetPath: `${PROJECTS}/project-1/import-staging/`,
        packFolders: [
          { from: "MyBP", to: "Content/behavior_packs/MyBP" },
          { from: "MyRP", to: "Content/resource_packs/MyRP" },
        ],
      },
    ]);
  });
});
