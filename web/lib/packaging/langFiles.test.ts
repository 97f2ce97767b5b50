// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PackType } from "@/lib/project/packTypes";
import type { FakeShell } from "@/lib/shell/fake";
import { archiveFile, completeProject, packPart } from "./fixtures";
import { outOf, packagingShell } from "./testShell";
import { packageAddonPack, packageTexturePack } from "./writers";

let shell: FakeShell;
let uninstall: () => void;
beforeEach(() => {
  shell = packagingShell();
  uninstall = shell.install();
});
afterEach(() => uninstall());

const OUT = outOf("project-1");
const noLog = vi.fn();
const GERMAN = "pack.description=Alt\r\ntile.stone.name=Stein\r\n## Blöcke\r\ntile.dirt.name=Erde\r\n";
const ENGLISH = "tile.stone.name=Stone\ntile.dirt.name=Dirt\npack.name=Old\n";

describe("language files written at packaging", () => {
  it("keeps every pair a texture pack brought, with the project's name and description set in each file", async () => {
    const project = completeProject(PackType.TEXTURE_PACK);
    const pack = project.texturePack!;
    pack.texts = [
      { packTextLanguage: "de_DE.lang", packName: "Burg", packDescription: "Groß", translations: [] },
      { packTextLanguage: "en_US.lang", packName: "Castle", packDescription: "Big", translations: [] },
      { packTextLanguage: "fr_FR.lang", packName: "Château", packDescription: "Grand", translations: [] },
    ];
    const texts = `${OUT}/Content/resource_packs/Castle/texts`;
    shell.writeText(`${texts}/de_DE.lang`, GERMAN);
    shell.writeText(`${texts}/en_US.lang`, ENGLISH);
    expect(await packageTexturePack(project, noLog, noLog, "Castle", noLog)).toEqual(
      expect.objectContaining({ success: true }),
    );
    expect(shell.readText(`${texts}/de_DE.lang`)).toBe(
      "pack.name=Burg\r\npack.description=Groß\r\ntile.stone.name=Stein\r\n## Blöcke\r\ntile.dirt.name=Erde\r\n",
    );
    expect(shell.readText(`${texts}/en_US.lang`)).toBe(
      "tile.stone.name=Stone\ntile.dirt.name=Dirt\npack.name=Castle\npack.description=Big\n",
    );
    // A language the pack did not carry is written from the project alone.
    expect(shell.readText(`${texts}/fr_FR.lang`)).toBe("pack.name=Château\npack.description=Grand");
    // A second run finds its own files and changes nothing more.
    const first = shell.readText(`${texts}/de_DE.lang`);
    await packageTexturePack(project, noLog, noLog, "Castle", noLog);
    expect(shell.readText(`${texts}/de_DE.lang`)).toBe(first);
  });

  it("keeps the bytes of the lines it does not set, in an encoding that is not UTF-8 too", async () => {
    const project = completeProject(PackType.TEXTURE_PACK);
    project.texturePack!.texts = [
      { packTextLanguage: "fr_FR.lang", packName: "Château", packDescription: "Grand", translations: [] },
    ];
    const path = `${OUT}/Content/resource_packs/Castle/texts/fr_FR.lang`;
    const latin1 = (text: string) => Uint8Array.from(text, (character) => character.charCodeAt(0));
    const held = latin1("\xef\xbb\xbfpack.name=Vieux\r\ntile.stone.name=Pierre taill\xe9e\r\n## \xab bloc \xbb\r\n");
    shell.writeText(path, "");
    shell.files.set(path, held);
    expect(await packageTexturePack(project, noLog, noLog, "Castle", noLog)).toEqual(
      expect.objectContaining({ success: true }),
    );
    const written = shell.files.get(path)!;
    const utf8 = (text: string) => [...new TextEncoder().encode(text)];
    expect([...written]).toEqual([
      ...latin1("\xef\xbb\xbf"),
      ...utf8("pack.name=Château\r\npack.description=Grand\r\n"),
      ...latin1("tile.stone.name=Pierre taill\xe9e\r\n## \xab bloc \xbb\r\n"),
    ]);
  });

  it.each<[string, string | null, string]>([
    ["as imported", null, "\u00a7lSquareful"],
    ["renamed on its page", "Squareful Plus", "Squareful Plus"],
  ])(
    "a texture pack named in its manifest, %s, is named there; its game translation ships as picked",
    async (_name, typed, shown) => {
      const project = completeProject(PackType.TEXTURE_PACK);
      const pack = project.texturePack!;
      Object.assign(pack.manifest.header, { name: "\u00a7lSquareful", description: "\u00a77By Square" });
      // The pack's only language file translates the game, and holds a "pack.name" of its own.
      const translation = "## Chinese\npack.name=\u5316\u5b66\t#\ntile.stone.name=\u77f3\u5934\t#\n";
      pack.texts = [{ packTextLanguage: "zh_CN.lang", packName: typed ?? "", packDescription: "", translations: [] }];
      const folder = `${OUT}/Content/resource_packs/Squareful`;
      shell.writeText(`${folder}/texts/zh_CN.lang`, translation);
      expect(await packageTexturePack(project, noLog, noLog, "Squareful", noLog)).toEqual(
        expect.objectContaining({ success: true }),
      );
      expect(shell.readText(`${folder}/texts/zh_CN.lang`)).toBe(translation);
      expect(JSON.parse(shell.readText(`${folder}/manifest.json`)!).header).toMatchObject({
        name: shown,
        description: "\u00a77By Square",
      });
    },
  );

  it("writes none of the project's translations into a texture pack's file", async () => {
    const project = completeProject(PackType.TEXTURE_PACK);
    project.texturePack!.texts = [
      {
        packTextLanguage: "en_US.lang",
        packName: "Castle",
        packDescription: "Big",
        translations: [{ key: "tile.gold.name", value: "Shiny Gold" }],
      },
    ];
    const path = `${OUT}/Content/resource_packs/Castle/texts/en_US.lang`;
    shell.writeText(path, ENGLISH);
    await packageTexturePack(project, noLog, noLog, "Castle", noLog);
    expect(shell.readText(path)).toBe(
      "tile.stone.name=Stone\ntile.dirt.name=Dirt\npack.name=Castle\npack.description=Big\n",
    );
  });

  it("keeps the pairs of an add-on's pack that is unpacked from its archive in the run", async () => {
    const project = completeProject(PackType.ADD_ON);
    const resource = packPart("resource", "KitRP", "Kit");
    resource.file = archiveFile("pack.zip", { "manifest.json": "{}", "texts/en_US.lang": ENGLISH });
    project.addonPack!.resourcePack = resource;
    expect(await packageAddonPack(project, noLog, null, null, noLog, noLog, true)).toEqual(
      expect.objectContaining({ success: true }),
    );
    expect(shell.readText(`${OUT}/Content/resource_packs/KitRP/texts/en_US.lang`)).toBe(
      "tile.stone.name=Stone\ntile.dirt.name=Dirt\npack.name=Kit\npack.description=Kit description\n",
    );
  });

  it("writes no language list for a pack named only in its manifest", async () => {
    const project = completeProject(PackType.ADD_ON);
    const behavior = project.addonPack!.behaviorPack;
    behavior.texts = [];
    Object.assign(behavior.manifest.header, { name: "Mobs", description: "Adds mobs" });
    expect(await packageAddonPack(project, noLog, null, null, noLog, noLog, true)).toEqual(
      expect.objectContaining({ success: true }),
    );
    const folder = `${OUT}/Content/behavior_packs/${behavior.folderName}`;
    expect(JSON.parse(shell.readText(`${folder}/manifest.json`)!).header.name).toBe("Mobs");
    expect(shell.has(`${folder}/texts`)).toBe(false);
  });
});
