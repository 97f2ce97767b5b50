// @vitest-environment jsdom
// A published skin pack on the creator's road: imported from its archive, edited on the skin
// page, packaged, and the package read back as the game reads it.
import { unzipSync } from "fflate";
import { afterEach, describe, expect, it } from "vitest";
import { zipBytes, type Files } from "@/lib/import/testing/packFixtures";
import type { ShellArgs } from "@/lib/shell";
import { decodeSkinPng, encodeSkinPng } from "@/lib/skins/png";
import { APPDATA, packagingStepsWithFakeImages, setupStore } from "./testStore";

let env: ReturnType<typeof setupStore>;
afterEach(() => env?.uninstall());
const state = () => env.store.getState();

const OUT = `${APPDATA}/Projects/project-1/out`;
const PACK = `${OUT}/Content/skin_pack`;

/** A 64x64 skin, opaque everywhere, its red channel telling it from the others. */
const skinPng = (red: number) =>
  encodeSkinPng({
    width: 64,
    height: 64,
    data: new Uint8Array(64 * 64 * 4).map((_, at) => (at % 4 === 0 ? red : 255)),
  });

// Skins named in Japanese, as the pack's language file names them, under keys of the pack's own.
const JAPANESE = [
  ["sakurai_hina", "桜井ひな"],
  ["misaki", "美咲"],
  ["hina_summer", "ひな（夏）"],
  ["miku_v2", "みく Ver.2"],
  ["rin_v2", "りん Ver.2"],
] as const;
const ELF_GEOMETRY = "geometry.SakuraCrew.Elf";
const ELF_TEXTURE = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);

function publishedPack(): Files {
  const skins = [
    ...JAPANESE.map(([key], at) => ({
      localization_name: key,
      geometry: at % 2 ? "geometry.humanoid.custom" : "geometry.humanoid.customSlim",
      texture: `${key}.png`,
      type: "paid",
    })),
    {
      localization_name: "Knight_a.k.a_Red",
      geometry: "geometry.humanoid.custom",
      texture: "knight.png",
      type: "paid",
    },
    { localization_name: "elf", geometry: ELF_GEOMETRY, texture: "elf.png", cape: "cape_elf.png", type: "free" },
  ];
  return [
    [
      "manifest.json",
      JSON.stringify({
        format_version: 1,
        header: { name: "pack.name", uuid: "3f2504e0-4f89-41d3-9a0c-0305e82c3301", version: [1, 0, 0] },
        modules: [{ type: "skin_pack", uuid: "9b2f6a1e-5c3d-4e7f-8a9b-0c1d2e3f4a5b", version: [1, 0, 0] }],
      }),
    ],
    ["skins.json", JSON.stringify({ skins, serialize_name: "SakuraCrew", localization_name: "SakuraCrew" })],
    [
      "texts/en_US.lang",
      [
        "skinpack.SakuraCrew=Sakura Crew",
        "skinpack.SakuraCrew.by=Studio Hana",
        ...JAPANESE.map(([key, name]) => `skin.SakuraCrew.${key}=${name}`),
        "skin.SakuraCrew.Knight_a.k.a_Red=Red Knight",
        "skin.SakuraCrew.elf=Forest Elf",
        "",
      ].join("\n"),
    ],
    ["texts/languages.json", JSON.stringify(["en_US"])],
    ["geometry.json", JSON.stringify({ format_version: "1.12.0", "minecraft:geometry": [] })],
    ["cape_elf.png", skinPng(7)],
    ...JAPANESE.map(([key], at): [string, Uint8Array] => [`${key}.png`, skinPng(20 + at)]),
    ["knight.png", skinPng(90)],
    ["elf.png", ELF_TEXTURE],
  ];
}

type Route = { from: string; to: string };

/**
 * The unpack commands as the native side runs them on a pick without inner archives: each entry
 * with its prefix taken off, routed by the longest whole-folder `from` of the routes it lies in.
 */
function unpack(args: ShellArgs): boolean {
  const prefix = typeof args.pathToReplace === "string" ? args.pathToReplace : "";
  const routes = (args.packFolders as Route[] | undefined) ?? [{ from: "", to: "" }];
  for (const [entry, bytes] of Object.entries(unzipSync(env.shell.files.get(args.filePath as string)!))) {
    const name = entry.startsWith(prefix) ? entry.slice(prefix.length) : entry;
    if (name === "" || name.endsWith("/")) continue;
    const inside = (from: string) => from === "" || name.startsWith(`${from}/`);
    const route = routes.filter((each) => inside(each.from)).sort((a, b) => b.from.length - a.from.length)[0];
    if (!route) continue;
    const rest = route.from === "" ? name : name.slice(route.from.length + 1);
    const target = [(args.fileTargetPath as string).replace(/\/$/, ""), route.to, rest].filter(Boolean).join("/");
    env.shell.makeDirs(target.slice(0, target.lastIndexOf("/")));
    env.shell.files.set(target, bytes);
  }
  return true;
}

async function imported(shaped: (files: Files) => Files = (files) => files): Promise<void> {
  env = setupStore({}, { packagingSteps: packagingStepsWithFakeImages() });
  env.shell.on("decompress_zip_file", unpack);
  env.shell.on("decompress_addon_zip_file", unpack);
  env.shell.on("plugin:dialog|save", () => "/home/user/Downloads/crew.zip");
  env.shell.on("package_pack", () => true);
  await env.startUp();
  env.shell.files.set("/home/user/Downloads/SakuraCrew.mcpack", zipBytes(shaped(publishedPack())));
  env.shell.on("plugin:dialog|open", () => "/home/user/Downloads/SakuraCrew.mcpack");
  await state().openFileOrFolder("NORMAL", false);
  expect((await state().importPack("NORMAL")).error).toBeNull();
}

const text = (path: string) => env.shell.readText(path)!;

/** The package's skin pack as the game shows it: its name and author, and each skin's name, geometry, cape and texture. */
function packagedPack() {
  const list = JSON.parse(text(`${PACK}/skins.json`)) as {
    localization_name: string;
    skins: Record<string, string>[];
    [key: string]: unknown;
  };
  const lines = new Map(
    text(`${PACK}/texts/en_US.lang`)
      .split("\n")
      .filter((line) => line.includes("="))
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );
  const pack = list.localization_name;
  return {
    name: lines.get(`skinpack.${pack}`),
    author: lines.get(`skinpack.${pack}.by`),
    skins: list.skins.map((skin) => ({
      name: lines.get(`skin.${pack}.${skin.localization_name}`),
      geometry: skin.geometry,
      cape: skin.cape,
      texture: env.shell.files.get(`${PACK}/${skin.texture}`),
    })),
  };
}

const NAMED = ["桜井ひな", "美咲", "ひな（夏）", "みく Ver.2", "りん Ver.2", "Red Knight", "Forest Elf"];

describe("a published skin pack, imported, edited and packaged", () => {
  it("is named by its name line, not its author's, and keeps the author line in the package", async () => {
    await imported();
    expect(state().project!.skinPack!.texts[0]!.packName).toBe("Sakura Crew");
    state().updateTextName("SKIN", "Sakura Friends");
    expect(await state().packageProject(true)).toBe(true);
    expect(packagedPack()).toMatchObject({ name: "Sakura Friends", author: "Studio Hana" });
  });

  it("keeps the names the pack gives its skins through the skin page's edits", async () => {
    await imported();
    const list = () => state().project!.skinPack!.skinList;
    expect(list().map((skin) => skin.name)).toEqual(NAMED);
    // What the skin page does: it shows the first skin, then the creator makes one free and renames another.
    state().updateSkin({ ...list()[0]! });
    state().updateSkin({ ...list()[3]!, price: "free" });
    state().updateSkin({ ...list()[4]!, name: "りん Ver.3" });
    expect(list().map((skin) => skin.name)).toEqual([...NAMED.slice(0, 4), "りん Ver.3", ...NAMED.slice(5)]);
  });

  it("packages each skin under its name, on a texture of its own, with its geometry and cape", async () => {
    await imported();
    expect(await state().packageProject(true)).toBe(true);
    const packaged = packagedPack();
    expect(packaged.skins.map((skin) => [skin.name, skin.geometry, skin.cape])).toEqual([
      ["桜井ひな", "geometry.humanoid.customSlim", undefined],
      ["美咲", "geometry.humanoid.custom", undefined],
      ["ひな（夏）", "geometry.humanoid.customSlim", undefined],
      ["みく Ver.2", "geometry.humanoid.custom", undefined],
      ["りん Ver.2", "geometry.humanoid.customSlim", undefined],
      ["Red Knight", "geometry.humanoid.custom", undefined],
      ["Forest Elf", ELF_GEOMETRY, "cape_elf.png"],
    ]);
    // Each skin on its own texture, with the pixels it came with; the elf's as its geometry lays it out.
    const reds = packaged.skins.slice(0, 6).map((skin) => {
      const decoded = skin.texture ? decodeSkinPng(skin.texture) : undefined;
      return decoded?.ok ? decoded.image.data[8 * 64 * 4 + 8 * 4] : undefined;
    });
    expect(reds).toEqual([20, 21, 22, 23, 24, 90]);
    expect(packaged.skins[6]!.texture).toEqual(ELF_TEXTURE);
    expect([`${PACK}/geometry.json`, `${PACK}/cape_elf.png`].map((path) => env.shell.has(path))).toEqual([true, true]);
  });

  it("says which skin the pack lacks, by its name and file, without the project's folders", async () => {
    await imported((files) => files.filter(([name]) => name !== "misaki.png"));
    expect(state().project!.skinPack!.skinList.map((skin) => skin.name)).toEqual(
      NAMED.filter((name) => name !== "美咲"),
    );
    const [text] = env.notify.error.mock.calls.find(
      ([, options]) => (options as { id?: string })?.id === "skins-left-out",
    )!;
    expect(text).toBe("The skin 美咲 was left out: the pack lists its file misaki.png but does not hold it");
  });
});
