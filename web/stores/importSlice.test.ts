// @vitest-environment jsdom
import { unzipSync } from "fflate";
import { afterEach, describe, expect, it, vi } from "vitest";
import { packageAddonPack, packageTexturePack, packageWorldPack } from "@/lib/packaging/writers";
import { newProject, projectToJson, type Project } from "@/lib/project/model";
import { PackType } from "@/lib/project/packTypes";
import { textureFormOf } from "@/components/packs/TexturePackPage";
import { checkAddonPack, checkMapFilesAndForms, checkTextureFilesAndForms } from "@/lib/packaging/checks";
import { packText, skinPackLangFile } from "@/lib/manifests/texts";
import { skinsJson } from "@/lib/manifests/skinList";
import { withTexturePackText } from "@/lib/packs/edits";
import { getDefaultTextLanguage, getProjectNameFormatted } from "@/lib/project/naming";
import { BOM, manifests, PNG_BYTES, SKINS_JSON, zipBytes, type Files } from "@/lib/import/testing/packFixtures";
import { joinUnder } from "@/lib/import/packSource";
import type { ShellArgs } from "@/lib/shell";
import { filesBelow } from "@/lib/packaging/testShell";
import { succeeded } from "@/lib/stepResult";
import { ImportStatus } from "./importSlice";
import { DEFAULT_PACKAGING_STEPS, type PackagingSteps } from "./packagingSteps";
import { APPDATA, setupStore } from "./testStore";

const DOWNLOADS = "/home/user/Downloads";
const PROJECTS = `${APPDATA}/Projects`;

let env: ReturnType<typeof setupStore>;
afterEach(() => env?.uninstall());

const state = () => env.store.getState();

const skinPackFiles: Files = [
  ["Skins/Content/skin_pack/manifest.json", BOM + manifests.skin],
  ["Skins/Content/skin_pack/skins.json", SKINS_JSON],
  ["Skins/Content/skin_pack/texts/en_US.lang", "skinpack.MySkins=My Skins\nskin.MySkins.steve_red=Red Steve"],
  ["Skins/Content/skin_pack/steve_red.png", PNG_BYTES],
  ["Skins/Content/skin_pack/alex_blue.png", PNG_BYTES],
  ["Skins/Marketing Art/Skins_MarketingKeyArt.jpg", PNG_BYTES],
];

// Its skin list holds no skin, so the skin pack's read fails.
const skinPackWithoutSkins: Files = skinPackFiles.map(([name, content]): [string, string | Uint8Array] =>
  name.endsWith("skins.json") ? [name, '{"skins": []}'] : [name, content],
);

/** A resource pack as its own folder, with no package tree around it. */
const looks: Files = [
  ["Looks/manifest.json", manifests.resource],
  ["Looks/pack_icon.png", PNG_BYTES],
  ["Looks/textures/a.png", PNG_BYTES],
];

const addonFiles: Files = [
  ["MyBP/manifest.json", manifests.behavior],
  ["MyBP/scripts/main.js", "console.log(1)"],
  ["MyRP/manifest.json", manifests.resource],
  ["MyRP/textures/a.png", PNG_BYTES],
];

/** Puts an archive in the downloads folder and makes the open dialog answer it. */
function offerArchive(name: string, files: Files): string {
  const path = `${DOWNLOADS}/${name}`;
  env.shell.files.set(path, zipBytes(files));
  env.shell.on("plugin:dialog|open", () => path);
  return path;
}

type Route = { from: string; to: string };

/** Where a name lands by the routes: the longest whole-folder `from` prefix becomes its `to`. */
function routed(name: string, routes: Route[]): string {
  const inside = (from: string) => from === "" || name === from || name.startsWith(`${from}/`);
  const route = routes.filter((candidate) => inside(candidate.from)).sort((a, b) => b.from.length - a.from.length)[0];
  if (!route) return name;
  const rest = route.from === "" ? name : name.slice(route.from.length + 1);
  return [route.to, rest].filter((part) => part !== "").join("/");
}

/**
 * The entries of an archive by their "/" form, those of its inner archives under a folder of the
 * inner archive's name, as the native unpack reads them.
 */
function entriesOf(bytes: Uint8Array, innerArchives: string[]): [string, Uint8Array][] {
  const entries: [string, Uint8Array][] = [];
  for (const [stored, data] of Object.entries(unzipSync(bytes))) {
    const name = stored.replaceAll("\\", "/");
    if (innerArchives.includes(name)) {
      for (const [inner, innerData] of Object.entries(unzipSync(data))) entries.push([`${name}/${inner}`, innerData]);
    } else entries.push([name, data]);
  }
  return entries;
}

/** The unpack commands as the native side runs them: prefix removed, then the pack routes. */
function unpackLikeNative(args: ShellArgs): boolean {
  const entries = entriesOf(env.shell.files.get(args.filePath as string)!, (args.innerArchives as string[]) ?? []);
  for (const [entry, bytes] of entries) {
    let name = entry;
    const prefix = args.pathToReplace as string | undefined;
    if (args.onlyPathToReplace && !(prefix && name.startsWith(prefix))) continue;
    if (prefix && name.startsWith(prefix)) name = name.slice(prefix.length);
    const folders = (single: string, list: string) =>
      [args[single] as string | undefined, ...((args[list] as string[] | undefined) ?? [])].filter(
        (folder) => !!folder,
      ) as string[];
    if (args.packFolders) name = routed(name, args.packFolders as Route[]);
    else {
      const bp = folders("bpFolderName", "bpFolderNames").find((folder) => `/${name}`.includes(`/${folder}/`));
      const rp = folders("rpFolderName", "rpFolderNames").find((folder) => `/${name}`.includes(`/${folder}/`));
      if (bp) name = name.replace(bp, `behavior_packs/${bp}`);
      else if (rp) name = name.replace(rp, `resource_packs/${rp}`);
    }
    if (name === "" || name.endsWith("/")) continue;
    const target = joinUnder(args.fileTargetPath as string, name);
    env.shell.makeDirs(target.slice(0, target.lastIndexOf("/")));
    env.shell.files.set(target, bytes);
  }
  return true;
}

/** The copy command as the native side runs it, for a folder written with `writeText`. */
function copyLikeNative(args: ShellArgs): boolean {
  const source = (args.sourcePath as string).replace(/\/+$/, "");
  for (const [path, bytes] of [...env.shell.files]) {
    if (!path.startsWith(`${source}/`)) continue;
    let name = path.slice(source.length + 1);
    const prefix = args.pathToReplace as string | undefined;
    if (prefix && name.startsWith(prefix)) name = name.slice(prefix.length);
    if (args.packFolders) name = routed(name, args.packFolders as Route[]);
    const target = joinUnder(args.targetPath as string, name);
    env.shell.makeDirs(target.slice(0, target.lastIndexOf("/")));
    env.shell.files.set(target, bytes);
  }
  return true;
}

/** Puts a picked folder on disk. */
function writeFolder(folder: string, files: Files): void {
  for (const [name, content] of files) {
    const path = `${folder}/${name}`;
    env.shell.makeDirs(path.slice(0, path.lastIndexOf("/")));
    env.shell.files.set(path, typeof content === "string" ? new TextEncoder().encode(content) : content);
  }
}

async function started(): Promise<void> {
  env = setupStore();
  env.shell.on("decompress_zip_file", unpackLikeNative);
  env.shell.on("decompress_addon_zip_file", unpackLikeNative);
  await env.startUp();
}

/** An open world project with one file in its package tree. */
function openWorldProject(): Project {
  const project = newProject("open-1", "world", 5);
  project.paths = { basePath: `${PROJECTS}/open-1`, outPath: `${PROJECTS}/open-1/out`, fileOrFolderPath: "" };
  project.arts.keyArt = {
    path: "Marketing Art/Old_MarketingKeyArt.jpg",
    local_path: `${PROJECTS}/open-1/out/Marketing Art/Old_MarketingKeyArt.jpg`,
  };
  env.shell.writeText(`${PROJECTS}/open-1/out/Content/world_template/level.dat`, "old level");
  env.shell.writeText(`${PROJECTS}/open-1/out/Marketing Art/Old_MarketingKeyArt.jpg`, "old key art");
  env.store.setState({ project });
  return project;
}

describe("picking", () => {
  it("leaves the analysis and the open project as they were when the pick is cancelled", async () => {
    await started();
    offerArchive("Skins.zip", skinPackFiles);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(true);
    const open = openWorldProject();
    const before = state().importState;
    env.shell.on("plugin:dialog|open", () => null);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(false);
    expect(state().importState).toBe(before);
    expect(state().project).toBe(open);
  });

  it("does not put a fresh analysis into the open project before it is imported", async () => {
    await started();
    const open = openWorldProject();
    offerArchive("Skins.zip", skinPackFiles);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(true);
    expect(state().importState.packAnalysis?.isSkinPack).toBe(true);
    expect(state().project).toBe(open);
  });

  it.each<[string, Uint8Array, RegExp]>([
    ["broken.zip", Uint8Array.from([1, 2, 3, 4]), /cannot be read/i],
    [
      "hostile.zip",
      zipBytes([["../../outside/manifest.json", manifests.behavior]]),
      /outside its folder: \.\.\/\.\.\/outside\/manifest\.json/,
    ],
  ])("says in the dialog why %s cannot be imported", async (name, bytes, message) => {
    await started();
    env.shell.files.set(`${DOWNLOADS}/${name}`, bytes);
    env.shell.on("plugin:dialog|open", () => `${DOWNLOADS}/${name}`);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(false);
    expect(state().importPickError).toMatch(message);
    expect(state().importState.packAnalysis).toBeNull();
  });
});

describe("importing", () => {
  it("makes a skin pack archive a new project, unpacked into its package tree with its skins loaded", async () => {
    await started();
    const archive = offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    const result = await state().importPack("NORMAL");
    expect(result.error).toBeNull();
    const project = state().project!;
    expect(project).toMatchObject({ packType: "skin", creationType: "import", uuid: "project-1" });
    expect(project.paths).toEqual({
      basePath: `${PROJECTS}/project-1`,
      outPath: `${PROJECTS}/project-1/out`,
      fileOrFolderPath: archive,
    });
    const [call] = env.shell.callsOf("decompress_zip_file");
    expect(call).toMatchObject({ filePath: archive, deleteFile: false, pathToReplace: "Skins/" });
    expect(env.shell.has(`${PROJECTS}/project-1/out/Content/skin_pack/skins.json`)).toBe(true);
    expect(env.shell.has(`${PROJECTS}/project-1/import-staging`)).toBe(false);
    expect(project.skinPack!.skinList.map((skin) => [skin.name, skin.model, skin.price])).toEqual([
      ["Red Steve", "default", "free"],
      ["alex_blue", "slim", "paid"],
    ]);
    expect(JSON.parse(env.shell.readText(`${PROJECTS}/project-1/project.json`)!)).toMatchObject({ packType: "skin" });
    expect(state().importState).toMatchObject({ importing: false, fileLoaded: true });
  });

  it("gives each imported skin the bytes of its own file, as a PNG", async () => {
    await started();
    const blue = Uint8Array.from([...PNG_BYTES, 1, 2, 3]);
    const files: Files = skinPackFiles.map(([name, content]) => [
      name,
      name.endsWith("/alex_blue.png") ? blue : content,
    ]);
    offerArchive("Skins.zip", files);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const images = await Promise.all(
      state().project!.skinPack!.skinList.map(async (skin) => {
        const image = skin.file as Blob;
        return [skin.name, image.type, [...new Uint8Array(await image.arrayBuffer())]];
      }),
    );
    expect(images).toEqual([
      ["Red Steve", "image/png", [...PNG_BYTES]],
      ["alex_blue", "image/png", [...blue]],
    ]);
  });

  it("keys every imported skin's name in each language as the packaged skin list names the skin", async () => {
    await started();
    // As published: the lines follow the pack's own keys, in an order of their own, and one
    // language names only one of the skins.
    offerArchive("Skins.zip", [
      ...skinPackFiles.filter(([name]) => !name.endsWith(".lang")),
      [
        "Skins/Content/skin_pack/texts/en_US.lang",
        "skinpack.MySkins=My Skins\nskin.MySkins.alex_blue=Blue Alex\nskin.MySkins.steve_red=Red Steve\n",
      ],
      ["Skins/Content/skin_pack/texts/pt_BR.lang", "skinpack.MySkins=Minhas Skins\nskin.MySkins.alex_blue=Alex Azul\n"],
      ["Skins/Content/skin_pack/texts/languages.json", JSON.stringify(["en_US", "pt_BR"])],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const pack = state().project!.skinPack!;
    expect(pack.skinList.map((skin) => skin.name)).toEqual(["Red Steve", "Blue Alex"]);
    const listed = JSON.parse(skinsJson(pack.skinList, "Pkg")).skins.map(
      (skin: { localization_name: string }) => skin.localization_name,
    );
    const named = (language: string) =>
      skinPackLangFile(
        pack.texts.find((text) => text.packTextLanguage.startsWith(language))!,
        "Pkg",
        pack.skinList,
      )
        .split("\n")
        .slice(1, -1);
    expect(named("en_US")).toEqual(
      listed.map((key: string, at: number) => `skin.Pkg.${key}=${["Red Steve", "Blue Alex"][at]}`),
    );
    expect(named("pt_BR")).toEqual(
      listed.map((key: string, at: number) => `skin.Pkg.${key}=${["Red Steve", "Alex Azul"][at]}`),
    );
  });

  it("says which skin was left out and why when its file is over the single-read limit", async () => {
    await started();
    const huge = new Uint8Array(17 * 1024 * 1024);
    huge.set(PNG_BYTES);
    offerArchive(
      "Skins.zip",
      skinPackFiles.map(([name, content]): [string, string | Uint8Array] =>
        name.endsWith("alex_blue.png") ? [name, huge] : [name, content],
      ),
    );
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(state().project!.skinPack!.skinList.map((skin) => skin.name)).toEqual(["Red Steve"]);
    expect(env.notify.error).toHaveBeenCalledWith(
      "The skin alex_blue.png was left out: its file is 17.0 MiB, more than the 16.0 MiB a file may have here",
      expect.objectContaining({ id: "skins-left-out" }),
    );
  });

  /** A skin pack of `count` skins with files of their own; the first is 128 pixels wide, the rest 64. */
  function packOfSkins(count: number): { files: Files; images: Uint8Array[] } {
    const images = Array.from({ length: count }, (_, index) => {
      const png = new Uint8Array(25);
      png.set(PNG_BYTES);
      new DataView(png.buffer).setUint32(16, index === 0 ? 128 : 64);
      png[24] = index;
      return png;
    });
    const skins = images.map((_, index) => ({
      localization_name: `skin_${index}`,
      geometry: index % 2 ? "geometry.humanoid.customSlim" : "geometry.humanoid.custom",
      texture: `skin_${index}.png`,
      type: "free",
    }));
    const names = skins.map((_, index) => `skin.MySkins.skin_${index}=Skin ${index}`).join("\n");
    const folder = "Skins/Content/skin_pack";
    return {
      images,
      files: [
        [`${folder}/manifest.json`, manifests.skin],
        [`${folder}/skins.json`, JSON.stringify({ skins, serialize_name: "MySkins", localization_name: "MySkins" })],
        [`${folder}/texts/en_US.lang`, `skinpack.MySkins=My Skins\n${names}`],
        ...images.map((image, index): [string, Uint8Array] => [`${folder}/skin_${index}.png`, image]),
      ],
    };
  }

  const readOfFirstSkin = (args: ShellArgs) =>
    Array.isArray(args.paths) && (args.paths as string[]).some((path) => path.endsWith("/skin_0.png"));

  /** Holds the read of the first skin's file until the reads of all the others have answered. */
  async function answerFirstSkinLast(importing: Promise<unknown>, hold: { reached: Promise<void>; release(): void }) {
    await hold.reached;
    const reads = () => env.shell.callsOf("plugin:fs|read_file").filter((args) => Array.isArray(args.paths));
    await vi.waitFor(() => expect(reads().length).toBeGreaterThan(1));
    await new Promise((settled) => setTimeout(settled, 0));
    hold.release();
    return importing;
  }

  it("makes the skins in the list's order, the pack's resolution its first skin's, whatever order their files arrive in", async () => {
    await started();
    const { files, images } = packOfSkins(6);
    offerArchive("Skins.zip", files);
    await state().openFileOrFolder("NORMAL", false);
    const hold = env.shell.hold("plugin:fs|read_file", readOfFirstSkin);
    const result = (await answerFirstSkinLast(state().importPack("NORMAL"), hold)) as { error: unknown };
    expect(result.error).toBeNull();
    const pack = state().project!.skinPack!;
    expect(pack.skinResolution).toBe("128x128");
    const made = await Promise.all(
      pack.skinList.map(async (skin) => [
        skin.name,
        skin.file_path,
        skin.model,
        [...new Uint8Array(await (skin.file as Blob).arrayBuffer())],
      ]),
    );
    expect(made).toEqual(
      images.map((image, index) => [
        `Skin ${index}`,
        `${PROJECTS}/project-1/out/Content/skin_pack/skin_${index}.png`,
        index % 2 ? "slim" : "default",
        [...image],
      ]),
    );
  });

  it("brings no skin when one read of the skins' files fails, though the others' answers came first", async () => {
    await started();
    const { files } = packOfSkins(6);
    offerArchive("Skins.zip", files);
    await state().openFileOrFolder("NORMAL", false);
    const urls: string[] = [];
    const revoked: string[] = [];
    const { createObjectURL, revokeObjectURL } = URL;
    URL.createObjectURL = vi.fn(() => `blob:skin-${urls.push("") - 1}`);
    URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
    try {
      const hold = env.shell.hold("plugin:fs|read_file", readOfFirstSkin);
      const invoke = env.shell.invoke.bind(env.shell);
      vi.spyOn(env.shell, "invoke").mockImplementation(async (name, args, body) => {
        const answer = await invoke(name, args, body);
        if (name === "plugin:fs|read_file" && args && readOfFirstSkin(args)) throw "the answer was lost";
        return answer;
      });
      const result = (await answerFirstSkinLast(state().importPack("NORMAL"), hold)) as { error: unknown };
      expect(result.error).toBeNull();
      expect(state().project!.skinPack!.skinList).toEqual([]);
      expect(urls.length).toBeGreaterThan(0);
      expect(revoked.sort()).toEqual(urls.map((_, index) => `blob:skin-${index}`).sort());
      expect(env.notify.error).toHaveBeenCalledWith(
        "The skin skin_0.png was left out: the answer was lost 5 more skins were left out; the log names each one.",
        expect.objectContaining({ id: "skins-left-out" }),
      );
    } finally {
      URL.createObjectURL = createObjectURL;
      URL.revokeObjectURL = revokeObjectURL;
    }
  });

  it("routes an add-on's two folders into the package tree's Content folder", async () => {
    await started();
    const archive = offerArchive("Kit.mcaddon", addonFiles);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(env.shell.callsOf("decompress_addon_zip_file")).toEqual([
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
    expect(env.shell.has(`${PROJECTS}/project-1/out/Content/behavior_packs/MyBP/scripts/main.js`)).toBe(true);
    expect(state().project!.packType).toBe("add_on");
  });

  const builderTools: Files = [
    ["Tools_BP/manifest.json", manifests.behavior],
    ["Tools_BP/scripts/main.js", "tools"],
    ["Mobs_BP/manifest.json", manifests.behavior],
    ["Mobs_BP/entities/zombie.json", "{}"],
    ["Tools_RP/manifest.json", manifests.resource],
    ["Tools_RP/textures/a.png", PNG_BYTES],
  ];

  it("routes every pack of an add-on with two behavior packs into its kind's folder", async () => {
    await started();
    offerArchive("Builder Tools.mcaddon", builderTools);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const content = `${PROJECTS}/project-1/out/Content`;
    expect(env.shell.readText(`${content}/behavior_packs/Tools_BP/scripts/main.js`)).toBe("tools");
    expect(env.shell.readText(`${content}/behavior_packs/Mobs_BP/entities/zombie.json`)).toBe("{}");
    expect(env.shell.files.get(`${content}/resource_packs/Tools_RP/textures/a.png`)).toEqual(PNG_BYTES);
    expect(env.shell.has(`${content}/Mobs_BP`) || env.shell.has(`${content}/Tools_BP`)).toBe(false);
  });

  it("names every pack folder to the copy of a folder with two behavior packs", async () => {
    await started();
    const folder = `${DOWNLOADS}/Builder Tools`;
    for (const [name, content] of builderTools)
      env.shell.writeText(`${folder}/${name}`, typeof content === "string" ? content : "png");
    env.shell.on("plugin:dialog|open", () => folder);
    env.shell.on("copy_folder_command", () => true);
    expect(await state().openFileOrFolder("NORMAL", true)).toBe(true);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const args = env.shell.callsOf("copy_folder_command")[0]!;
    expect(args.packFolders).toEqual([
      { from: "Mobs_BP", to: "Content/behavior_packs/Mobs_BP" },
      { from: "Tools_BP", to: "Content/behavior_packs/Tools_BP" },
      { from: "Tools_RP", to: "Content/resource_packs/Tools_RP" },
    ]);
  });

  it("keeps what packaging needs in the tree: a world's packs package after the picked archive is gone", async () => {
    await started();
    const archive = offerArchive("Sky.mcworld", [
      ["levelname.txt", "Sky"],
      ["level.dat", "level"],
      ["db/CURRENT", "x"],
      ["behavior_packs/SkyBP/manifest.json", manifests.behavior],
      ["resource_packs/SkyRP/manifest.json", manifests.resource],
      ["resource_packs/SkyRP/textures/sky.png", PNG_BYTES],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    env.shell.files.delete(archive);
    const project = state().project!;
    expect(project.worldPack!.resourcePack!.filePath).toBe("Content/world_template/resource_packs/SkyRP");
    expect(project.worldPack!.behaviorPack!.filePath).toBe("Content/world_template/behavior_packs/SkyBP");
    const logError = vi.fn();
    const answer = await packageWorldPack(
      project,
      () => undefined,
      null,
      null,
      null,
      logError,
      () => undefined,
      true,
    );
    expect(answer).toEqual({ success: true });
    const template = `${PROJECTS}/project-1/out/Content/world_template`;
    expect(env.shell.files.get(`${template}/resource_packs/SkyRP/textures/sky.png`)).toEqual(PNG_BYTES);
    expect(env.shell.readText(`${template}/level.dat`)).toBe("level");
    expect(env.shell.callsOf("decompress_zip_file").map((args) => args.filePath)).toEqual([archive]);
  });

  it("names a flat pack's folder without the archive's extension", async () => {
    await started();
    offerArchive("Shiny.Blocks.mcpack", [
      ["manifest.json", manifests.resource],
      ["textures/a.png", PNG_BYTES],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(env.shell.has(`${PROJECTS}/project-1/out/Content/resource_packs/Shiny.Blocks/textures/a.png`)).toBe(true);
  });

  it("copies a folder with the copy command's arguments", async () => {
    await started();
    const folder = `${DOWNLOADS}/Kit`;
    for (const [name, content] of addonFiles)
      env.shell.writeText(`${folder}/${name}`, typeof content === "string" ? content : "png");
    env.shell.on("plugin:dialog|open", () => folder);
    env.shell.on("copy_folder_command", () => true);
    expect(await state().openFileOrFolder("NORMAL", true)).toBe(true);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(env.shell.callsOf("copy_folder_command")).toEqual([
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

  it.each([
    ["the command answers false", () => false],
    [
      "the command is refused",
      () => {
        throw new Error("not allowed");
      },
    ],
  ])("leaves the open project and its files as they were when %s", async (_case, answer) => {
    await started();
    const open = openWorldProject();
    const treeBefore = env.shell.listTree(`${PROJECTS}/open-1`);
    env.shell.on("decompress_zip_file", answer);
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    const result = await state().importPack("NORMAL");
    expect(result.error?.message).toBe("Error while unzipping File");
    expect(projectToJson(state().project)).toBe(projectToJson(open));
    expect(env.shell.listTree(`${PROJECTS}/open-1`)).toEqual(treeBefore);
    expect(env.shell.readText(`${PROJECTS}/open-1/out/Marketing Art/Old_MarketingKeyArt.jpg`)).toBe("old key art");
    expect(state().importState).toMatchObject({ importing: false, fileLoaded: true });
    expect(state().importState.importStatus).toMatchObject({
      skinPack: ImportStatus.ERROR_WHILE_IMPORTING,
      marketingArts: ImportStatus.ERROR_WHILE_IMPORTING,
    });
  });

  it("says the cause when the unpack is refused for a full disk", async () => {
    await started();
    env.shell.on("decompress_zip_file", () => {
      throw "Error creating file /p/out/a.png: No space left on device (cause: disk-full)";
    });
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    const result = await state().importPack("NORMAL");
    expect(result.error?.message).toBe("There is not enough free space on the disk. Free some space and try again.");
  });

  it("leaves no project and no folder behind when a first import's unpack fails", async () => {
    await started();
    env.shell.on("decompress_zip_file", () => false);
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).not.toBeNull();
    expect(state().project).toBeNull();
    expect(env.shell.has(`${PROJECTS}/project-1`)).toBe(false);
  });

  it("merges a skin pack into an open world, replacing only the key art's file", async () => {
    await started();
    openWorldProject();
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    state().setImportFlag("arts", true);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = state().project!;
    expect(project).toMatchObject({ uuid: "open-1", packType: "world_skin", creationType: "migration" });
    expect(project.arts.keyArt?.path).toBe("Marketing Art/Skins_MarketingKeyArt.jpg");
    expect(env.shell.has(`${PROJECTS}/open-1/out/Marketing Art/Old_MarketingKeyArt.jpg`)).toBe(false);
    expect(env.shell.readText(`${PROJECTS}/open-1/out/Content/world_template/level.dat`)).toBe("old level");
    expect(env.shell.has(`${PROJECTS}/open-1/out/Content/skin_pack/steve_red.png`)).toBe(true);
  });

  it.each([
    [
      "a recorded file that climbs out of the tree",
      {
        path: "Marketing Art/Old_MarketingKeyArt.jpg",
        local_path: `${PROJECTS}/open-1/out/../../open-2/out/Marketing Art/Other.jpg`,
      },
    ],
    ["a stored path that climbs out of the tree", { path: "../../open-2/out/Marketing Art/Other.jpg" }],
    [
      "a file in a folder whose name starts like the tree's",
      {
        path: "Marketing Art/Old_MarketingKeyArt.jpg",
        local_path: `${PROJECTS}/open-1/out-old/Marketing Art/Other.jpg`,
      },
    ],
  ])("replaces the key art but leaves its old file outside the package tree: %s", async (_case, keyArt) => {
    await started();
    openWorldProject().arts.keyArt = keyArt;
    const outside = [
      `${PROJECTS}/open-2/out/Marketing Art/Other.jpg`,
      `${PROJECTS}/open-1/out-old/Marketing Art/Other.jpg`,
    ];
    for (const file of outside) env.shell.writeText(file, "another project's art");
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    state().setImportFlag("arts", true);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(state().project!.arts.keyArt?.path).toBe("Marketing Art/Skins_MarketingKeyArt.jpg");
    for (const file of outside) expect(env.shell.readText(file)).toBe("another project's art");
  });

  it("keeps the open artwork and its files with the Art switch off", async () => {
    await started();
    const open = openWorldProject();
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    state().setImportFlag("arts", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(state().project!.arts.keyArt).toEqual(open.arts.keyArt);
    expect(env.shell.readText(`${PROJECTS}/open-1/out/Marketing Art/Old_MarketingKeyArt.jpg`)).toBe("old key art");
  });

  it("refuses an import the open project cannot take, before anything is unpacked", async () => {
    await started();
    const open = newProject("open-2", "dynamic_world", 5);
    open.paths = { basePath: `${PROJECTS}/open-2`, outPath: `${PROJECTS}/open-2/out`, fileOrFolderPath: "" };
    env.store.setState({ project: open });
    offerArchive("World.mcworld", [
      ["level.dat", "level"],
      ["levelname.txt", "My World"],
      ["db/CURRENT", "x"],
      ["manifest.json", manifests.world],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    const result = await state().importPack("NORMAL");
    expect(result.error?.message).toBe(
      "This import cannot be merged into the open project: a pack of type World does not fit a project of type Dynamic World",
    );
    expect(state().project).toBe(open);
    expect(env.shell.callsOf("decompress_zip_file")).toEqual([]);
  });

  it("marks a pack that cannot be read, and ends the run", async () => {
    await started();
    offerArchive("Skins.zip", skinPackWithoutSkins);
    await state().openFileOrFolder("NORMAL", false);
    const result = await state().importPack("NORMAL");
    expect(result.error?.message).toBe("Failed to import Skin Pack.");
    expect(state().importState.importStatus.skinPack).toBe(ImportStatus.ERROR_WHILE_IMPORTING);
    expect(state().importState).toMatchObject({ importing: false, fileLoaded: true });
    expect(state().project).toBeNull();
  });

  it("says which manifest stopped a pack's read, and why", async () => {
    await started();
    offerArchive("Glow.mcworld", [
      ["levelname.txt", "Glow"],
      ["level.dat", "level"],
      ["behavior_packs/Mobs/manifest.json", '{ "header": { "name": "Mobs", } '],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    const result = await state().importPack("NORMAL");
    expect(result.error?.message).toBe(
      "Failed to import Behavior Pack. The manifest behavior_packs/Mobs/manifest.json is not valid JSON",
    );
    expect(state().importState.importStatus.worldBehaviorPack).toBe(ImportStatus.ERROR_WHILE_IMPORTING);
  });

  it("shows the unzipping toast while the native unpack runs, and the success once the project is saved", async () => {
    await started();
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    // The toast speaks of the unpack: it leaves when the unpack ends, not when the saves do.
    const savedWhenDismissed: boolean[] = [];
    vi.mocked(state().notify.dismiss).mockImplementation((id) => {
      if (id === "unzipping-file") savedWhenDismissed.push(env.shell.has(`${PROJECTS}/project-1/project.json`));
    });
    const hold = env.shell.hold("decompress_zip_file");
    const run = state().importPack("NORMAL");
    await hold.reached;
    expect(state().notify.loading).toHaveBeenCalledWith("Unzipping File", { id: "unzipping-file" });
    expect(state().notify.success).not.toHaveBeenCalled();
    hold.release();
    expect((await run).error).toBeNull();
    expect(savedWhenDismissed[0]).toBe(false);
    expect(env.shell.has(`${PROJECTS}/project-1/project.json`)).toBe(true);
    expect(state().notify.success).toHaveBeenCalledWith("File successfully unzipped");
  });

  it("starts no second run while one is under way", async () => {
    await started();
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    const hold = env.shell.hold("decompress_zip_file");
    const first = state().importPack("NORMAL");
    await hold.reached;
    expect(state().importState.importing).toBe(true);
    expect((await state().importPack("NORMAL")).error?.message).toBe("An import is already under way");
    state().resetImport();
    expect(state().importState.importing).toBe(true);
    hold.release();
    expect((await first).error).toBeNull();
    expect(env.shell.callsOf("decompress_zip_file")).toHaveLength(1);
  });
});

describe("an import while the open project is being packaged", () => {
  const OUT = `${PROJECTS}/open-1/out`;
  const RUN_UUID = "9a0c4c1e-6f7d-4b8e-9a51-2f3c4d5e6f70";

  /** A store whose run writes one file of its own into the tree and answers every check. */
  async function startedWithRun(): Promise<string[]> {
    const events: string[] = [];
    const steps: PackagingSteps = {
      ...DEFAULT_PACKAGING_STEPS,
      checkPackForms: async () => succeeded,
      clearOutFolders: async () => true,
      writers: {
        ...DEFAULT_PACKAGING_STEPS.writers,
        world: async (run) => {
          env.shell.writeText(`${run.out}/Content/world_template/levelname.txt`, "Castle");
          run.project.worldPack!.world.manifest.header.uuid = RUN_UUID;
          return succeeded;
        },
      },
      saveAllArts: async () => succeeded,
      renameArts: async () => undefined,
    };
    env = setupStore({}, { packagingSteps: steps });
    env.shell.on("decompress_zip_file", (args) => {
      events.push("unpack");
      return unpackLikeNative(args);
    });
    env.shell.on("plugin:dialog|save", () => `${DOWNLOADS}/castle.zip`);
    await env.startUp();
    return events;
  }

  it("unpacks only once the run has ended, so the archive is exactly what the run wrote", async () => {
    const events = await startedWithRun();
    openWorldProject();
    let archived: string[] = [];
    env.shell.on("package_pack", () => {
      events.push("archive");
      archived = filesBelow(env.shell, OUT);
      return true;
    });
    const zip = env.shell.hold("package_pack");
    const running = state().packageProject(true);
    await zip.reached;
    const written = filesBelow(env.shell, OUT);

    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    const importing = state().importPack("NORMAL");
    await vi.waitFor(() =>
      expect(env.notify.info).toHaveBeenCalledWith(expect.stringContaining("A package is being made"), {
        id: "applied-after-packaging",
      }),
    );
    expect(state().importState.importing).toBe(true);
    zip.release();
    expect(await running).toBe(true);
    expect((await importing).error).toBeNull();

    expect(events).toEqual(["archive", "unpack"]);
    expect(archived).toEqual(written);
    expect(archived.some((path) => path.includes("skin_pack"))).toBe(false);
    // The import is built on the project the run left, and its files follow the run's.
    const project = state().project!;
    expect(project.packType).toBe("world_skin");
    expect(project.worldPack!.world.manifest.header.uuid).toBe(RUN_UUID);
    expect(env.shell.has(`${OUT}/Content/skin_pack/steve_red.png`)).toBe(true);
    expect(env.shell.readText(`${OUT}/Content/world_template/levelname.txt`)).toBe("Castle");
  });

  it("holds back a run started while the import places its files until they are in place", async () => {
    const events = await startedWithRun();
    openWorldProject();
    env.shell.on("package_pack", () => {
      events.push("archive");
      return true;
    });
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    const unpack = env.shell.hold("decompress_zip_file");
    const importing = state().importPack("NORMAL");
    await unpack.reached;
    const running = state().packageProject(true);
    // Time enough for a run that did not wait to write its archive.
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(env.shell.callsOf("package_pack")).toEqual([]);
    unpack.release();
    expect((await importing).error).toBeNull();
    expect(await running).toBe(true);
    expect(events).toEqual(["unpack", "archive"]);
  });

  it("does not wait for a run that packages another project", async () => {
    const events = await startedWithRun();
    openWorldProject();
    const zip = env.shell.hold("package_pack");
    env.shell.on("package_pack", () => {
      events.push("archive");
      return true;
    });
    const running = state().packageProject(true);
    await zip.reached;
    // The creator went on to a new project while the run works on the first one's tree.
    env.store.setState({ project: null });
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(events).toEqual(["unpack"]);
    zip.release();
    await running;
  });
});

describe("a pick that holds no pack", () => {
  it("leaves nothing to import, so the next press of Open File picks again", async () => {
    await started();
    offerArchive("Notes.zip", [
      ["readme.txt", "nothing here"],
      ["docs/guide.txt", "still nothing"],
    ]);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(false);
    expect(env.notify.error).toHaveBeenCalledWith("The imported File is not a valid Pack");
    expect(state().importState).toMatchObject({ packFilePath: null, packAnalysis: null, initialAnalyzeResult: null });
    expect(state().importedPick).toBeNull();
    expect((await state().importPack("NORMAL")).error).not.toBeNull();
    expect(env.shell.callsOf("decompress_zip_file")).toEqual([]);
    expect(state().project).toBeNull();
  });

  it("drops an earlier valid pick as well", async () => {
    await started();
    offerArchive("Skins.zip", skinPackFiles);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(true);
    offerArchive("Notes.zip", [["readme.txt", "nothing here"]]);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(false);
    expect(state().importState.packFilePath).toBeNull();
    expect((await state().importPack("NORMAL")).error).not.toBeNull();
    expect(env.shell.callsOf("decompress_zip_file")).toEqual([]);
  });
});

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

describe("a resource pack taken on a world's page", () => {
  it.each([PackType.WORLD, PackType.DYNAMIC_WORLD])(
    "joins the open %s beside what it holds, in the world's own pack folder",
    async (type) => {
      await started();
      const open = newProject("open-5", type, 5);
      open.paths = { basePath: `${PROJECTS}/open-5`, outPath: `${PROJECTS}/open-5/out`, fileOrFolderPath: "" };
      const field = type === PackType.WORLD ? "worldPack" : "dynamicWorldPack";
      const world = open[field]!;
      world.world = { ...world.world, filePath: "Content/world_template" };
      const behaviorPack = { ...world.behaviorPack!, filePath: "Content/world_template/behavior_packs/Mobs" };
      world.behaviorPack = behaviorPack;
      env.shell.writeText(`${PROJECTS}/open-5/out/Content/world_template/level.dat`, "level");
      env.store.setState({ project: open });
      offerArchive("Looks.zip", looks);
      expect(await state().openFileOrFolder("WORLD", false)).toBe(true);
      expect((await state().importPack("WORLD")).error).toBeNull();
      const project = state().project!;
      expect(project.packType).toBe(type);
      const merged = project[field]!;
      expect(merged.world).toMatchObject({ filePath: world.world.filePath, manifest: world.world.manifest });
      expect(merged.behaviorPack).toMatchObject({ filePath: behaviorPack.filePath });
      expect(merged.resourcePack?.filePath).toBe("Content/world_template/resource_packs/Looks");
      const out = `${PROJECTS}/open-5/out`;
      expect(env.shell.has(`${out}/${merged.resourcePack!.filePath}/textures/a.png`)).toBe(true);
      expect(env.shell.has(`${out}/${project.arts.resourcePackIcon!.path}`)).toBe(true);
      expect(env.shell.readText(`${out}/Content/world_template/level.dat`)).toBe("level");
    },
  );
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

describe("an add-on imported into a project with a world", () => {
  const withWorld = (type: PackType): Project => {
    const project = newProject("open-3", type, 5);
    const dynamic = type.startsWith("dynamic_");
    if (!dynamic && !project.worldPack) project.worldPack = newProject("x", PackType.WORLD, 0).worldPack;
    if (dynamic && !project.dynamicWorldPack)
      project.dynamicWorldPack = newProject("x", PackType.DYNAMIC_WORLD, 0).dynamicWorldPack;
    if (type.endsWith("_skin") || type === PackType.MASHUP)
      project.skinPack ??= newProject("x", PackType.SKIN, 0).skinPack;
    if (type.endsWith("_texture") || type === PackType.MASHUP)
      project.texturePack ??= newProject("x", PackType.TEXTURE_PACK, 0).texturePack;
    project.paths = { basePath: `${PROJECTS}/open-3`, outPath: `${PROJECTS}/open-3/out`, fileOrFolderPath: "" };
    env.shell.writeText(`${PROJECTS}/open-3/out/Content/world_template/level.dat`, "level");
    return project;
  };
  const packaged: Files = [
    ["Content/behavior_packs/MyBP/manifest.json", manifests.behavior],
    ["Content/behavior_packs/MyBP/scripts/main.js", "console.log(1)"],
    ["Content/resource_packs/MyRP/manifest.json", manifests.resource],
    ["Content/resource_packs/MyRP/textures/a.png", PNG_BYTES],
  ];
  const types = [
    PackType.WORLD,
    PackType.WORLD_SKIN,
    PackType.WORLD_TEXTURE,
    PackType.MASHUP,
    PackType.DYNAMIC_WORLD,
    PackType.DYNAMIC_WORLD_SKIN,
    PackType.DYNAMIC_WORLD_TEXTURE,
  ];
  const runs = types.flatMap((type) => [
    [type, "an .mcaddon", "Kit.mcaddon", addonFiles] as const,
    [type, "a packaged add-on", "Kit.zip", packaged] as const,
  ]);

  it.each(runs)("%s, from %s: the records point at the files", async (type, _what, name, files) => {
    await started();
    env.store.setState({ project: withWorld(type) });
    offerArchive(name, files);
    expect(await state().openFileOrFolder("NORMAL", false)).toBe(true);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = state().project!;
    expect(project.packType).toBe(type);
    const world = project.worldPack ?? project.dynamicWorldPack;
    const out = `${PROJECTS}/open-3/out`;
    for (const [pack, file] of [
      [world?.behaviorPack, "scripts/main.js"],
      [world?.resourcePack, "textures/a.png"],
    ] as const) {
      expect(pack?.filePath).toMatch(/^Content\/world_template\//);
      expect(env.shell.has(joinUnder(`${out}/${pack!.filePath}`, file)), `${pack!.filePath}${file}`).toBe(true);
    }
    expect(env.shell.has(`${out}/Content/behavior_packs`)).toBe(false);
    expect(project.addonPack).toBeNull();
  });
});

describe("a large resource pack's languages", () => {
  // The first language has no name, as in the game's own packs; each file carries its table.
  const LANGUAGES = ["bg_BG", "de_DE", "en_US", "ja_JP"];
  const table = (language: string, pairs: number) =>
    Array.from({ length: pairs }, (_, index) => `tile.block_${index}.name=${language} block ${index}`).join("\n");
  const langFiles = (pairs: number): Files =>
    LANGUAGES.map((language): [string, string] => [
      `texts/${language}.lang`,
      `${language === "bg_BG" ? "" : `pack.name=${language} name\npack.description=${language} description\n`}${table(language, pairs)}\n`,
    ]);
  const packFiles = (pairs: number): Files => [
    // Named in its language files, as the game's own packs are.
    ["manifest.json", manifests.resource.replace('"name": "RP"', '"name": "pack.name"')],
    ["texts/languages.json", JSON.stringify(LANGUAGES)],
    ...langFiles(pairs),
    ["textures/a.png", PNG_BYTES],
  ];
  const projectFile = () => env.shell.readText(`${PROJECTS}/project-1/project.json`)!;
  const sessionFile = () =>
    [...env.shell.files.keys()]
      .filter((path) => path.endsWith("session.json"))
      .map((path) => env.shell.readText(path)!)
      .join("");

  async function imported(pairs: number, name = "Vanilla.mcpack"): Promise<void> {
    await started();
    offerArchive(name, packFiles(pairs));
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
  }

  it("keeps each language's name and description in the project, and its table in the pack's own file", async () => {
    await imported(50);
    const pack = state().project!.texturePack!;
    expect(pack.texts.map((text) => [text.packTextLanguage, text.packName, text.translations])).toEqual([
      ["bg_BG.lang", "", []],
      ["de_DE.lang", "de_DE name", []],
      ["en_US.lang", "en_US name", []],
      ["ja_JP.lang", "ja_JP name", []],
    ]);
    expect(env.shell.readText(`${PROJECTS}/project-1/out/Content/resource_packs/Vanilla/texts/de_DE.lang`)).toContain(
      "tile.block_49.name=de_DE block 49",
    );
  });

  it("writes files per edit whose size does not grow with the pack's translation tables", async () => {
    const sizes: number[] = [];
    for (const pairs of [10, 5000]) {
      await imported(pairs);
      env.store.setState({ project: withTexturePackText(state().project!, "packName", "Vanilla Plus") });
      await state().saveAllData();
      expect(projectFile()).not.toContain("block 3");
      expect(sessionFile()).not.toContain("block 3");
      sizes.push(projectFile().length + sessionFile().length);
      env.uninstall();
    }
    expect(Math.abs(sizes[1]! - sizes[0]!)).toBeLessThan(200);
  });

  it.each<[string, (project: Project) => Project, (project: Project) => string]>([
    [
      "the texture-pack page",
      (project) => withTexturePackText(project, "packName", "Vanilla Plus"),
      (project) => textureFormOf(project.texturePack!).rpName,
    ],
    [
      "the add-on page",
      (project) => {
        const resourcePack = {
          ...project.texturePack!,
          texts: project.texturePack!.texts.map((text) => ({ ...text, packName: "" })),
        };
        // A named behavior pack beside it, so that only the resource pack's name is in question.
        const behaviorPack = {
          ...resourcePack,
          texts: [{ packTextLanguage: "en_US.lang", packName: "BP", packDescription: "BP", translations: [] }],
        };
        env.store.setState({
          project: { ...project, packType: "add_on", texturePack: null, addonPack: { behaviorPack, resourcePack } },
        });
        state().updateTextName("ADDON_RESOURCE_PACK", "Vanilla Plus");
        return state().project!;
      },
      (project) => getDefaultTextLanguage(project.addonPack!.resourcePack).packName,
    ],
  ])("shows, writes and checks one record on %s, whichever language comes first", async (_page, type, shown) => {
    await imported(10);
    const typed = type(state().project!);
    expect(shown(typed)).toBe("Vanilla Plus");
    const check = typed.addonPack ? checkAddonPack(typed.addonPack) : checkTextureFilesAndForms(typed.texturePack);
    expect(check).toEqual(expect.objectContaining({ success: true }));
  });
});

describe("importing into a project with skins", () => {
  it("adds no skin twice when a world follows a skin pack", async () => {
    await started();
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    offerArchive("World.mcworld", [
      ["level.dat", "level"],
      ["levelname.txt", "My World"],
      ["db/CURRENT", "x"],
      ["manifest.json", manifests.world],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    expect(state().project!.packType).toBe("world_skin");
    expect(state().project!.skinPack!.skinList.map((skin) => skin.name)).toEqual(["Red Steve", "alex_blue"]);
  });
});

describe("the names a pick carries, through to the package", () => {
  const manifest = (type: string, uuid: string, name: string, description: string) =>
    JSON.stringify({
      format_version: 2,
      header: { name, description, uuid, version: [1, 0, 0], min_engine_version: [1, 20, 0] },
      modules: [{ type, uuid: uuid.replace(/^./, "9"), version: [1, 0, 0] }],
    });
  const ALPHA = "a1111111-1111-4111-8111-111111111111";
  const BETA = "b2222222-2222-4222-8222-222222222222";
  const noFlag = () => undefined;

  it("a world keeps its levelname.txt, its packs their manifests' names, and its lists every pack", async () => {
    await started();
    offerArchive("MyGreatWorld.mcworld", [
      ["levelname.txt", "My Great World"],
      ["level.dat", "level"],
      ["db/CURRENT", "x"],
      ["behavior_packs/Alpha/manifest.json", manifest("data", ALPHA, "Alpha Mobs", "Adds alpha mobs")],
      ["behavior_packs/Beta/manifest.json", manifest("data", BETA, "pack.name", "pack.description")],
      ["behavior_packs/Beta/texts/en_US.lang", "pack.name=Beta Lang\npack.description=Beta from its file"],
      [
        "world_behavior_packs.json",
        JSON.stringify([
          { pack_id: ALPHA, version: [1, 0, 0] },
          { pack_id: BETA, version: [1, 0, 0] },
        ]),
      ],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = state().project!;
    const world = project.worldPack!;
    expect(packText(world.world).packName).toBe("My Great World");
    const recorded = world.behaviorPack!.manifest.header.uuid === ALPHA ? "Alpha" : "Beta";
    const own = { Alpha: ["Alpha Mobs", "Adds alpha mobs"], Beta: ["Beta Lang", "Beta from its file"] }[recorded];
    const shown = packText(world.behaviorPack);
    expect([shown.packName, shown.packDescription]).toEqual(own);
    expect(checkMapFilesAndForms(world)).toEqual({ success: true });

    expect(await packageWorldPack(project, noFlag, null, null, null, vi.fn(), noFlag, true)).toEqual({ success: true });
    const template = `${PROJECTS}/project-1/out/Content/world_template`;
    expect(env.shell.readText(`${template}/levelname.txt`)).toBe("My Great World");
    const listed = JSON.parse(env.shell.readText(`${template}/world_behavior_packs.json`)!) as { pack_id: string }[];
    expect(listed.map((entry) => entry.pack_id).sort()).toEqual([ALPHA, BETA]);
    expect(env.shell.readText(`${template}/behavior_packs/${recorded}/texts/en_US.lang`)).toContain(
      `pack.name=${own[0]}\n`,
    );
  });

  it("an add-on's behavior pack named only in its manifest is named on its page, passes, and packages so", async () => {
    await started();
    offerArchive("Mobs.mcaddon", [
      ["Mobs BP/manifest.json", manifest("data", ALPHA, "Mobs", "Adds mobs\nand more")],
      ["Mobs BP/entities/zombie.json", "{}"],
    ]);
    await state().openFileOrFolder("NORMAL", false);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = state().project!;
    const behavior = project.addonPack!.behaviorPack;
    expect([packText(behavior).packName, packText(behavior).packDescription]).toEqual(["Mobs", "Adds mobs\nand more"]);
    expect(checkAddonPack(project.addonPack)).toEqual({ success: true });
    expect(await packageAddonPack(project, noFlag, null, null, vi.fn(), noFlag, true)).toEqual({ success: true });
    const folder = `${PROJECTS}/project-1/out/Content/behavior_packs/${behavior.folderName}`;
    expect(JSON.parse(env.shell.readText(`${folder}/manifest.json`)!).header).toMatchObject({
      name: "Mobs",
      description: "Adds mobs\nand more",
    });
  });

  it.each<[string, string, boolean]>([
    ["a folder named with spaces", "My Sample Pack", true],
    ["a .mcpack named with accents", "P\u00e2ck \u00dcn\u00ef.mcpack", false],
  ])("a texture pack picked as %s is packaged once, with the name typed on its page", async (_name, pick, folder) => {
    await started();
    const files: Files = [
      ["manifest.json", manifests.resource.replace('"name": "RP"', '"name": "pack.name"')],
      ["texts/en_US.lang", "pack.name=Sample\npack.description=Looks\n"],
      ["textures/blocks/stone.png", PNG_BYTES],
    ];
    if (folder) {
      writeFolder(`${DOWNLOADS}/${pick}`, files);
      env.shell.on("plugin:dialog|open", () => `${DOWNLOADS}/${pick}`);
      env.shell.on("copy_folder_command", copyLikeNative);
    } else offerArchive(pick, files);
    await state().openFileOrFolder("NORMAL", folder);
    expect((await state().importPack("NORMAL")).error).toBeNull();
    const project = withTexturePackText(state().project!, "packName", "Typed Name");
    const packageName = getProjectNameFormatted(project, PackType.TEXTURE_PACK)!;
    expect(await packageTexturePack(project, vi.fn(), noFlag, packageName, noFlag, true)).toEqual({ success: true });
    const out = `${PROJECTS}/project-1/out`;
    const folders = new Set(filesBelow(env.shell, out).map((path) => path.split("/").slice(0, 3).join("/")));
    const own = `Content/resource_packs/${pick.replace(/\.mcpack$/, "")}`;
    expect([...folders].filter((path) => path.startsWith("Content/"))).toEqual([own]);
    expect(env.shell.readText(`${out}/${own}/texts/en_US.lang`)).toBe("pack.name=Typed Name\npack.description=Looks\n");
  });
});

describe("a new project's unpack, started while its packs are read", () => {
  it("leaves no folder once a read fails, though the unpack was still writing when it failed", async () => {
    await started();
    offerArchive("Skins.zip", skinPackWithoutSkins);
    await state().openFileOrFolder("NORMAL", false);
    const hold = env.shell.hold("decompress_zip_file");
    const run = state().importPack("NORMAL");
    await hold.reached;
    await vi.waitFor(() => expect(state().importState.importStatus.skinPack).toBe(ImportStatus.ERROR_WHILE_IMPORTING));
    hold.release();
    expect((await run).error?.message).toBe("Failed to import Skin Pack.");
    expect(state().project).toBeNull();
    expect(env.shell.has(`${PROJECTS}/project-1`)).toBe(false);
    expect(state().notify.dismiss).toHaveBeenCalledWith("unzipping-file");
  });

  // The packs are read only once the unpack has been asked for: a staging folder that cannot be
  // made must still let the read go on, and end the import, not keep it waiting.
  it("ends with the unpacking error when the staging folder cannot be made", async () => {
    await started();
    offerArchive("Skins.zip", skinPackFiles);
    await state().openFileOrFolder("NORMAL", false);
    env.shell.failWrites("Read-only file system");
    expect((await state().importPack("NORMAL")).error?.message).toBe("Error while unzipping File");
    expect(env.shell.callsOf("decompress_zip_file")).toHaveLength(0);
    expect(state().project).toBeNull();
    expect(env.shell.has(`${PROJECTS}/project-1`)).toBe(false);
  });

  // The add-on and world dialogs make a loose resource pack part of what they import only once
  // it is read: the files must still land where the project's record says, and nowhere else.
  it.each([
    ["ADDON", (project: Project) => project.addonPack?.resourcePack?.filePath],
    ["WORLD", (project: Project) => project.worldPack?.resourcePack?.filePath],
  ] as const)("puts a resource pack taken in the %s dialog where its record points", async (mode, folderOf) => {
    await started();
    offerArchive("Looks.zip", looks);
    expect(await state().openFileOrFolder(mode, false)).toBe(true);
    expect((await state().importPack(mode)).error).toBeNull();
    const folder = folderOf(state().project!)?.replace(/\/+$/, "");
    expect(folder).toMatch(/^Content\/.*Looks$/);
    expect(filesBelow(env.shell, `${PROJECTS}/project-1`).filter((path) => path.endsWith("a.png"))).toEqual([
      `out/${folder}/textures/a.png`,
    ]);
  });
});
