// @vitest-environment jsdom
// The artwork and skins of an imported pack, loaded from the package tree its files were moved into.
import { afterEach, describe, expect, it, vi } from "vitest";
import en from "@/dictionaries/en.json";
import { canvasBackend } from "@/lib/art/canvasBackend";
import type { ImageBackend, TranscodeTarget } from "@/lib/art/imageCodec";
import { translate, type Dictionary } from "@/lib/i18n/translate";
import type { ArtRecord, Arts, SkinPack } from "@/lib/project/model";
import type { ShellArgs } from "@/lib/shell";
import { FakeShell } from "@/lib/shell/fake";
import { loadImportedArtwork, type LoadedArtwork } from "./importedArtwork";
import { importedIntoTree, SILENT_IMPORT_LOG, unpackNatively } from "./testing/importSteps";
import { manifests, PNG_BYTES, zipBytes, type Files } from "./testing/packFixtures";
import { addonFiles, looks, skinPackFiles } from "./testing/samplePicks";

const DOWNLOADS = "/home/user/Downloads";
const PROJECTS = "/home/user/.local/share/Vellumark/Projects";

let shell: FakeShell;
let uninstall = () => {};
afterEach(() => {
  uninstall();
  vi.restoreAllMocks();
});

const notify = { error: vi.fn(), loading: vi.fn(), dismiss: vi.fn() };

function started(): void {
  shell = new FakeShell();
  uninstall = shell.install();
  unpackNatively(shell);
  vi.clearAllMocks();
}

/** Imports the archive's pack into a new project's package tree, and loads its artwork and skins. */
async function importedArtwork(
  name: string,
  files: Files,
  backend: ImageBackend = canvasBackend,
): Promise<LoadedArtwork> {
  const path = `${DOWNLOADS}/${name}`;
  shell.files.set(path, zipBytes(files));
  const imported = await importedIntoTree(shell, path, false);
  expect(imported.error).toBeNull();
  return loadImportedArtwork(imported.project!, imported.flags!, {
    log: SILENT_IMPORT_LOG,
    notify,
    translate: (key, values) => translate(en as Dictionary, key, values),
    backend,
  });
}

function skinPackOf(loaded: LoadedArtwork): SkinPack {
  if (!loaded.ok || !loaded.skinPack) throw new Error("no skin pack was loaded");
  return loaded.skinPack;
}

/** A PNG as far as its header chunk: the signature, and a header of the given size. */
function pngHead(width: number, height: number, tail: number[] = []): Uint8Array {
  const bytes = new Uint8Array(33 + tail.length);
  bytes.set(PNG_BYTES);
  const view = new DataView(bytes.buffer);
  view.setUint32(8, 13);
  bytes.set(
    [..."IHDR"].map((letter) => letter.charCodeAt(0)),
    12,
  );
  view.setUint32(16, width);
  view.setUint32(20, height);
  bytes.set([8, 6, 0, 0, 0], 24);
  bytes.set(tail, 33);
  return bytes;
}

const JPEG_HEAD = [0xff, 0xd8, 0xff, 0xe0];

/**
 * An image backend that says what it was asked: a conversion answers bytes of the asked format
 * naming the file it came from, and drawing on the page's own canvas fails the test.
 */
function recordingBackend() {
  const conversions: [name: string, target: TranscodeTarget][] = [];
  const onThePage = (): never => {
    throw new Error("the page's canvas was used");
  };
  const backend: ImageBackend = {
    load: onThePage,
    release: () => {},
    render: onThePage,
    renderPixels: onThePage,
    transcode: async (file, target) => {
      const name = (file as File).name;
      conversions.push([name, target]);
      const head = target.type === "image/png" ? [...pngHead(256, 256)] : JPEG_HEAD;
      return new Blob([new Uint8Array(head), `from ${name}`], { type: target.type });
    },
  };
  return { backend, conversions };
}

const bytesOf = async (blob: Blob | null | undefined) => [...new Uint8Array(await (blob as Blob).arrayBuffer())];

describe("the icons of an imported pack", () => {
  const BIG_ICON = pngHead(2000, 2000, [7, 7, 7]);
  const FIT_ICON = pngHead(256, 256, [7, 7, 7]);
  const JPEG_ICON = Uint8Array.from([...JPEG_HEAD, 1, 2, 3]);
  const withFile = (files: Files, name: string, content: Uint8Array): Files => [
    ...files.filter(([entry]) => entry !== name),
    [name, content],
  ];
  const iconed = (files: Files, icons: Record<string, Uint8Array>) =>
    Object.entries(icons).reduce((all, [name, content]) => withFile(all, name, content), files);
  const textureIcon = (icon: Uint8Array) => iconed(looks, { "Looks/pack_icon.png": icon });
  const addon = (resourcePackIcon: Uint8Array) =>
    iconed(addonFiles, { "MyBP/pack_icon.png": FIT_ICON, "MyRP/pack_icon.png": resourcePackIcon });
  const storeArt = (icon: Uint8Array) => iconed(skinPackFiles, { "Skins/Store Art/Skins_packicon_0.jpg": icon });
  const asIcon: TranscodeTarget = { type: "image/png", fit: "packagedIcon" };
  const asJpeg: TranscodeTarget = { type: "image/jpeg", quality: 0.9 };
  type Picked = (icon: Uint8Array) => Files;

  it.each<[string, Picked, keyof Arts, Uint8Array, TranscodeTarget | null]>([
    ["a texture pack's PNG icon of 256 pixels", textureIcon, "textureIcon", FIT_ICON, null],
    ["a texture pack's PNG icon of 128 pixels", textureIcon, "textureIcon", pngHead(128, 128), null],
    ["a texture pack's PNG icon of 2000 pixels", textureIcon, "textureIcon", BIG_ICON, asIcon],
    ["a texture pack's PNG icon of 96 pixels", textureIcon, "textureIcon", pngHead(96, 96), asIcon],
    ["a texture pack's PNG icon that is not square", textureIcon, "textureIcon", pngHead(256, 128), asIcon],
    ["a texture pack's icon named .png that holds a JPEG", textureIcon, "textureIcon", JPEG_ICON, asIcon],
    ["a PNG whose header says it has no pixels", textureIcon, "textureIcon", pngHead(0, 0), asIcon],
    ["an add-on's behavior pack icon of 256 pixels", () => addon(FIT_ICON), "behaviorPackIcon", FIT_ICON, null],
    ["an add-on's resource pack icon of 1024 pixels", addon, "resourcePackIcon", pngHead(1024, 1024), asIcon],
    ["a package's store pack icon that is a JPEG", storeArt, "packIcon", JPEG_ICON, null],
    ["a package's store pack icon that is a PNG", storeArt, "packIcon", BIG_ICON, asJpeg],
  ])(
    "%s is converted only when a package may not hold it as it is",
    async (_name, pickOf, kind, picked, conversion) => {
      started();
      const files = pickOf(picked);
      const type = kind === "packIcon" ? "image/jpeg" : "image/png";
      const shown = new Map<string, Blob>();
      vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
        const url = `blob:shown-${shown.size}`;
        shown.set(url, blob as Blob);
        return url;
      });
      const { backend, conversions } = recordingBackend();
      const loaded = await importedArtwork("Pick.zip", files, backend);
      if (!loaded.ok) throw loaded.failure;
      const icon = loaded.arts[kind] as ArtRecord;
      const file = icon.file as File;
      const read = icon.local_path as string;
      const readName = read.split("/").at(-1)!;
      expect(read).toMatch(new RegExp(`^${PROJECTS}/project-1/out/.+\\.(png|jpg)$`));
      expect([icon.virtual_path, file.type, file.name]).toEqual([
        shell.convertFileSrc(read),
        type,
        readName.replace(/\.\w+$/, type === "image/png" ? ".png" : ".jpg"),
      ]);
      // What the page shows is the file as it was read, whatever packaging will write.
      expect(await bytesOf(shown.get(icon.url_blob_path!))).toEqual([...picked]);
      if (conversion === null) {
        expect(conversions).toEqual([]);
        expect(await bytesOf(file)).toEqual([...picked]);
      } else {
        expect(conversions).toEqual([[readName, conversion]]);
        expect(await file.text()).toContain(`from ${readName}`);
      }
    },
  );
});

describe("the skins of an imported skin pack", () => {
  it("gives each imported skin the bytes of its own file, as a PNG", async () => {
    started();
    const blue = Uint8Array.from([...PNG_BYTES, 1, 2, 3]);
    const files: Files = skinPackFiles.map(([name, content]) => [
      name,
      name.endsWith("/alex_blue.png") ? blue : content,
    ]);
    const loaded = await importedArtwork("Skins.zip", files);
    expect(loaded.ok).toBe(true);
    const images = await Promise.all(
      skinPackOf(loaded).skinList.map(async (skin) => {
        const image = skin.file as Blob;
        return [skin.name, image.type, [...new Uint8Array(await image.arrayBuffer())]];
      }),
    );
    expect(images).toEqual([
      ["Red Steve", "image/png", [...PNG_BYTES]],
      ["alex_blue", "image/png", [...blue]],
    ]);
  });

  it("says which skin was left out and why when its file is over the single-read limit", async () => {
    started();
    const huge = new Uint8Array(17 * 1024 * 1024);
    huge.set(PNG_BYTES);
    const loaded = await importedArtwork(
      "Skins.zip",
      skinPackFiles.map(([name, content]): [string, string | Uint8Array] =>
        name.endsWith("alex_blue.png") ? [name, huge] : [name, content],
      ),
    );
    expect(loaded.ok).toBe(true);
    expect(skinPackOf(loaded).skinList.map((skin) => skin.name)).toEqual(["Red Steve"]);
    expect(notify.error).toHaveBeenCalledWith(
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
  async function answerFirstSkinLast<T>(importing: Promise<T>, hold: { reached: Promise<void>; release(): void }) {
    await hold.reached;
    const reads = () => shell.callsOf("plugin:fs|read_file").filter((args) => Array.isArray(args.paths));
    await vi.waitFor(() => expect(reads().length).toBeGreaterThan(1));
    await new Promise((settled) => setTimeout(settled, 0));
    hold.release();
    return importing;
  }

  it("makes the skins in the list's order, the pack's resolution its first skin's, whatever order their files arrive in", async () => {
    started();
    const { files, images } = packOfSkins(6);
    const hold = shell.hold("plugin:fs|read_file", readOfFirstSkin);
    const loaded = await answerFirstSkinLast(importedArtwork("Skins.zip", files), hold);
    expect(loaded.ok).toBe(true);
    const pack = skinPackOf(loaded);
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
    started();
    const { files } = packOfSkins(6);
    const urls: string[] = [];
    const revoked: string[] = [];
    const { createObjectURL, revokeObjectURL } = URL;
    URL.createObjectURL = vi.fn(() => `blob:skin-${urls.push("") - 1}`);
    URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
    try {
      const hold = shell.hold("plugin:fs|read_file", readOfFirstSkin);
      const invoke = shell.invoke.bind(shell);
      vi.spyOn(shell, "invoke").mockImplementation(async (name, args, body) => {
        const answer = await invoke(name, args, body);
        if (name === "plugin:fs|read_file" && args && readOfFirstSkin(args)) throw "the answer was lost";
        return answer;
      });
      const loaded = await answerFirstSkinLast(importedArtwork("Skins.zip", files), hold);
      expect(loaded.ok).toBe(true);
      expect(skinPackOf(loaded).skinList).toEqual([]);
      expect(urls.length).toBeGreaterThan(0);
      expect(revoked.sort()).toEqual(urls.map((_, index) => `blob:skin-${index}`).sort());
      expect(notify.error).toHaveBeenCalledWith(
        "The skin skin_0.png was left out: the answer was lost 5 more skins were left out; the log names each one.",
        expect.objectContaining({ id: "skins-left-out" }),
      );
    } finally {
      URL.createObjectURL = createObjectURL;
      URL.revokeObjectURL = revokeObjectURL;
    }
  });
});
