// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import type { Art } from "@/lib/art/artKinds";
import { transcodeOnPage, type EncodedType, type ImageBackend } from "@/lib/art/imageCodec";
import type { PackType } from "@/lib/project/packTypes";
import { STEVE_SKIN } from "@/lib/skins/defaultSkins";
import type { UploadableSingleKind } from "./artSlice";
import { APPDATA, setupStore } from "./testStore";

// Images whose first bytes say their kind and whose text says their size, read by a backend that
// records every encoding it is asked for.
const MAGIC: Record<string, number[]> = {
  "image/jpeg": [0xff, 0xd8],
  "image/png": [0x89, 0x50],
  "image/gif": [0x47, 0x49],
};
const image = (name: string, width: number, height: number, type = "image/png") =>
  new File([new Uint8Array([...(MAGIC[type] ?? [0, 0]), ...new TextEncoder().encode(`${width}x${height}`)])], name, {
    type,
  });

async function sizeOf(blob: Blob): Promise<[number, number]> {
  const text = new TextDecoder().decode(new Uint8Array(await blob.arrayBuffer()).slice(2));
  const [width, height] = text.split("x").map(Number);
  if (!width || !height) throw new Error("not an image");
  return [width, height];
}

function fakeImages() {
  const sources = new Map<string, [number, number]>();
  const encoded: { from: [number, number]; to: string; type: EncodedType; quality?: number }[] = [];
  const released: string[] = [];
  const created: string[] = [];
  let count = 0;
  const backend: ImageBackend = {
    load: async (file) => {
      const size = await sizeOf(file);
      const src = `blob:image-${++count}`;
      sources.set(src, size);
      created.push(src);
      return { width: size[0], height: size[1], src };
    },
    release: (src) => void released.push(src),
    render: async (src, width, height, type, quality) => {
      const from = sources.get(src) ?? (src.startsWith("data:") ? [0, 0] : undefined);
      if (!from) throw new Error(`no image at ${src}`);
      encoded.push({ from, to: `${width}x${height}`, type, ...(quality === undefined ? {} : { quality }) });
      return new Blob([new Uint8Array([...MAGIC[type]!, ...new TextEncoder().encode(`${width}x${height}`)])], { type });
    },
    renderPixels: async () => null,
    transcode: (file, target) => transcodeOnPage(backend, file, target),
  };
  return { backend, encoded, released, created };
}

let env: ReturnType<typeof setupStore>;
let images: ReturnType<typeof fakeImages>;
afterEach(() => env?.uninstall());
const state = () => env.store.getState();
const arts = () => state().project!.arts;
const OUT = `${APPDATA}/Projects/project-1/out`;

async function openProject(type: PackType = "world" as PackType) {
  images = fakeImages();
  env = setupStore({}, { imageBackend: images.backend });
  await state().loadSession();
  await state().createProject(type);
}
const keyArtOf = (file: File, kind: UploadableSingleKind) => state().onKeyArtFileChange([file], kind, "fileList");
const bytesOf = async (art: unknown) => [...new Uint8Array(await ((art as Art).file as Blob).arrayBuffer())];

describe("taking one image", () => {
  it.each<[string, UploadableSingleKind, File, object, string | null]>([
    ["a PNG key art is stored as a JPEG", "keyArt", image("key.png", 1920, 1080), { success: true }, "image/jpeg"],
    ["an upper-case .PNG is re-encoded too", "keyArt", image("KEY.PNG", 1920, 1080), { success: true }, "image/jpeg"],
    [
      "a wider key art is refused",
      "keyArt",
      image("key.png", 1921, 1080),
      {
        success: false,
        message: "project.views.art.errors.imageDifferentSize",
        correctSize: "1920 x 1080px",
        fileName: "key.jpg",
      },
      null,
    ],
    [
      "a partner art of the key art's size is taken",
      "partnerArt",
      image("partner.jpg", 1920, 1080, "image/jpeg"),
      { success: true },
      "image/jpeg",
    ],
    [
      "a panorama 4000 wide is taken",
      "panorama",
      image("pano.jpg", 4000, 450, "image/jpeg"),
      { success: true },
      "image/jpeg",
    ],
    [
      "a panorama 4001 wide is refused",
      "panorama",
      image("pano.jpg", 4001, 450, "image/jpeg"),
      {
        success: false,
        message: "project.views.art.errors.imageDifferentSize",
        correctSize: "[1000-4000] x 450px",
        fileName: "pano.jpg",
      },
      null,
    ],
    [
      "a panorama 451 high is refused",
      "panorama",
      image("pano.jpg", 1000, 451, "image/jpeg"),
      {
        success: false,
        message: "project.views.art.errors.imageDifferentSize",
        correctSize: "[1000-4000] x 450px",
        fileName: "pano.jpg",
      },
      null,
    ],
    [
      "a 128 pack icon is refused",
      "packIcon",
      image("icon.png", 128, 128),
      {
        success: false,
        message: "project.views.art.errors.imageDifferentSize",
        correctSize: "256 x 256px",
        fileName: "icon.jpg",
      },
      null,
    ],
    [
      "a texture icon is stored as a PNG",
      "textureIcon",
      image("icon.jpg", 64, 64, "image/jpeg"),
      { success: true },
      "image/png",
    ],
  ])("%s", async (_name, kind, file, result, storedType) => {
    await openProject();
    const before = arts();
    expect(await keyArtOf(file, kind)).toEqual(result);
    if (storedType === null) {
      expect(arts()).toBe(before);
      // Every image decoded on the way is let go again.
      expect(images.released).toEqual(images.created);
    } else {
      expect((arts()[kind] as Art).file?.type).toBe(storedType);
    }
  });

  it("keeps a .jpg byte for byte and re-encodes a PNG at quality 0.9", async () => {
    await openProject("dynamic_world" as PackType);
    const jpeg = image("key.jpg", 1920, 1080, "image/jpeg");
    await keyArtOf(jpeg, "keyArt");
    expect(await bytesOf(arts().keyArt)).toEqual([...new Uint8Array(await jpeg.arrayBuffer())]);
    expect(images.encoded).toEqual([]);
    await keyArtOf(image("partner.png", 1920, 1080), "partnerArt");
    expect(images.encoded).toEqual([{ from: [1920, 1080], to: "1920x1080", type: "image/jpeg", quality: 0.9 }]);
  });

  it.each([
    ["world", true],
    ["dynamic_world", false],
  ])("a key art in a %s project makes a world icon: %s", async (type, made) => {
    await openProject(type as PackType);
    await keyArtOf(image("key.png", 1920, 1080), "keyArt");
    expect(arts().customKeyArt).toBe(true);
    if (!made) return expect(arts().worldIcon).toBeNull();
    expect((arts().worldIcon as Art).file?.type).toBe("image/jpeg");
    expect(images.encoded.at(-1)).toEqual({ from: [1920, 1080], to: "800x450", type: "image/jpeg", quality: 1 });
  });

  it("a pack icon with automatic pack icons on gives a JPEG icon and two PNG icons of its size", async () => {
    await openProject();
    env.store.setState({ autoImportPackIcon: true });
    expect(await keyArtOf(image("icon.png", 64, 64), "packIcon")).toEqual({ success: true });
    const { packIcon, resourcePackIcon, behaviorPackIcon } = arts() as unknown as Record<string, Art>;
    expect([packIcon, resourcePackIcon, behaviorPackIcon].map((art) => [art!.file?.type, art!.size])).toEqual([
      ["image/jpeg", "64x64"],
      ["image/png", "64x64"],
      ["image/png", "64x64"],
    ]);
    expect(
      new Set([packIcon!.url_blob_path, resourcePackIcon!.url_blob_path, behaviorPackIcon!.url_blob_path]).size,
    ).toBe(3);
  });

  it("without automatic pack icons only the pack icon is set", async () => {
    await openProject();
    env.store.setState({ autoImportPackIcon: false });
    await keyArtOf(image("icon.png", 256, 256), "packIcon");
    expect([(arts().packIcon as Art).size, arts().resourcePackIcon, arts().behaviorPackIcon]).toEqual([
      "256x256",
      null,
      null,
    ]);
  });

  it("of several files only the first is taken", async () => {
    await openProject();
    const result = await state().onKeyArtFileChange(
      [image("first.jpg", 1920, 1080, "image/jpeg"), image("second.jpg", 1921, 1080, "image/jpeg")],
      "partnerArt",
      "fileList",
    );
    expect([result, (arts().partnerArt as Art).file?.name, images.created.length]).toEqual([
      { success: true },
      "first.jpg",
      1,
    ]);
  });

  it("answers no file and no project without touching anything", async () => {
    await openProject();
    expect(await state().onKeyArtFileChange([], "keyArt", "fileList")).toEqual({
      success: false,
      message: "project.views.art.errors.noFileFound",
    });
    expect(await state().onKeyArtFileChange({ target: { files: null } }, "keyArt", "form")).toEqual({
      success: false,
      message: "project.views.art.errors.noFileFound",
    });
    await state().createProject(null);
    expect(await keyArtOf(image("key.jpg", 1920, 1080, "image/jpeg"), "keyArt")).toEqual({
      success: false,
      message: "pack.errors.noPack",
    });
  });

  it("answers an unknown error when the image cannot be encoded", async () => {
    await openProject();
    images.backend.render = async () => null;
    expect(await keyArtOf(image("key.png", 1920, 1080), "keyArt")).toEqual({
      success: false,
      message: "bw.unknownError",
    });
    expect(arts().keyArt).toBeNull();
  });

  it.each([
    ["../../settings.jpg", /^[^/\\]+\.jpg$/],
    ["a/b\\c.jpg", /^[^/\\]+\.jpg$/],
    ["\u0001.jpg", /^image\.jpg$/],
  ])("a file named %j gets a name that stays in its folder", async (name, safe) => {
    await openProject();
    await keyArtOf(image(name, 1920, 1080, "image/jpeg"), "keyArt");
    expect((arts().keyArt as Art).file?.name).toMatch(safe);
    expect((arts().keyArt as Art).file?.name).not.toContain("..");
  });

  it("a file named like another art of the project gets a name of its own", async () => {
    await openProject("dynamic_world" as PackType);
    await keyArtOf(image("art.jpg", 1920, 1080, "image/jpeg"), "keyArt");
    await keyArtOf(image("ART.jpg", 1920, 1080, "image/jpeg"), "partnerArt");
    await state().onUploadMultipleArtFiles([image("art.jpg", 1920, 1080, "image/jpeg")], "marketingArts", "fileList");
    const names = [arts().keyArt, arts().partnerArt, arts().marketingArts[0]].map((art) =>
      (art as Art).file?.name.toLowerCase(),
    );
    expect(new Set(names).size).toBe(3);
  });
});

describe("taking several screenshots", () => {
  const shots = (count: number, width = 1920, height = 1080) =>
    Array.from({ length: count }, (_, at) => image(`shot${at}.jpg`, width, height, "image/jpeg"));

  it("12 marketing screenshots: the first 10 are favourites, each gets a store screenshot, in one update", async () => {
    await openProject();
    let updates = 0;
    const stop = env.store.subscribe((now, before) => void (now.project !== before.project && updates++));
    expect(await state().onUploadMultipleArtFiles(shots(12), "marketingArts", "fileList")).toEqual([]);
    stop();
    expect(updates).toBe(1);
    expect(arts().marketingArts.map((art) => (art as Art).favorite)).toEqual([...Array(10).fill(true), false, false]);
    expect(arts().storeArts).toHaveLength(12);
    expect(images.encoded.every((entry) => entry.to === "800x450" && entry.quality === 1)).toBe(true);
  });

  it.each<[string, "marketingArts" | "storeArts", number, File[], number, object[]]>([
    [
      "3 store screenshots when 9 exist: one taken, then it stops",
      "storeArts",
      9,
      [...shots(3, 800, 450)],
      10,
      [{ message: "project.views.art.errors.tooManyStoreArts" }],
    ],
    [
      "a GIF and a wrong size are refused, the rest taken",
      "marketingArts",
      0,
      [image("a.gif", 1920, 1080, "image/gif"), image("b.png", 1280, 720), image("c.PNG", 1920, 1080)],
      1,
      [
        { message: "project.views.art.errors.imageInvalidFormat" },
        { message: "project.views.art.errors.imageDifferentSize", correctSize: "1920 x 1080px", fileName: "b.jpg" },
      ],
    ],
    [
      "a corrupt PNG and a corrupt .jpeg among good files each fail alone",
      "marketingArts",
      0,
      [
        new File([new Uint8Array(MAGIC["image/png"]!)], "broken.png", { type: "image/png" }),
        image("good.png", 1920, 1080),
        new File([new Uint8Array(MAGIC["image/jpeg"]!)], "torn.jpeg", { type: "image/jpeg" }),
        image("fine.jpg", 1920, 1080, "image/jpeg"),
      ],
      2,
      [
        { message: "project.views.art.errors.errorImportingImage", fileName: "broken.png" },
        { message: "project.views.art.errors.errorImportingImage", fileName: "torn.jpeg" },
      ],
    ],
    [
      "a file that does not decode is reported by name",
      "storeArts",
      0,
      [
        new File([new Uint8Array([0xff, 0xd8])], "broken.jpg", { type: "image/jpeg" }),
        image("ok.jpg", 800, 450, "image/jpeg"),
      ],
      1,
      [{ message: "project.views.art.errors.errorImportingImage", fileName: "broken.jpg" }],
    ],
  ])("%s", async (_name, kind, existing, files, total, failures) => {
    await openProject();
    if (existing > 0) await state().onUploadMultipleArtFiles(shots(existing, 800, 450), kind, "fileList");
    expect(await state().onUploadMultipleArtFiles(files, kind, "fileList")).toEqual(failures);
    expect(arts()[kind]).toHaveLength(total);
  });

  it("favourites already in the project count towards the ten", async () => {
    await openProject();
    await state().onUploadMultipleArtFiles(shots(9), "marketingArts", "fileList");
    await state().onUploadMultipleArtFiles(shots(2), "marketingArts", "fileList");
    expect(
      arts()
        .marketingArts.map((art) => (art as Art).favorite)
        .slice(8),
    ).toEqual([true, true, false]);
  });

  it("a change event has its default action prevented and its files used", async () => {
    await openProject();
    let prevented = false;
    const failures = await state().onUploadMultipleArtFiles(
      { target: { files: shots(1) }, preventDefault: () => void (prevented = true) },
      "marketingArts",
      "form",
    );
    expect([failures, prevented, arts().marketingArts.length]).toEqual([[], true, 1]);
  });

  it("without files or a project it answers at once", async () => {
    await openProject();
    expect(await state().onUploadMultipleArtFiles([], "storeArts", "fileList")).toEqual([
      { message: "project.views.art.errors.noFileFound" },
    ]);
    await state().createProject(null);
    expect(await state().onUploadMultipleArtFiles(shots(1), "storeArts", "fileList")).toEqual([
      { message: "pack.errors.noPack" },
    ]);
  });
});

describe("order, favourites and deleting screenshots", () => {
  /** Marketing screenshots named m0.. whose store copies carry the same names. */
  async function withShots(count: number) {
    await openProject();
    await state().onUploadMultipleArtFiles(
      Array.from({ length: count }, (_, at) => image(`m${at}.jpg`, 1920, 1080, "image/jpeg")),
      "marketingArts",
      "fileList",
    );
  }
  const names = (list: unknown[]) => list.map((art) => (art as Art).file?.name.replace(".jpg", ""));

  const lists = () => [names(arts().marketingArts), names(arts().storeArts)];

  it("a marketing screenshot moves alone, and deleting it removes the store screenshot made from it", async () => {
    await withShots(4);
    state().moveArt("marketingArts", 0, 2);
    expect(lists()).toEqual([
      ["m1", "m2", "m0", "m3"],
      ["m0", "m1", "m2", "m3"],
    ]);
    await state().deleteArt("marketingArts", 2);
    expect(lists()).toEqual([
      ["m1", "m2", "m3"],
      ["m1", "m2", "m3"],
    ]);
  });

  it("a store screenshot moves alone, and deleting a marketing screenshot still removes its own", async () => {
    await withShots(3);
    state().moveArt("storeArts", 0, 2);
    expect(lists()).toEqual([
      ["m0", "m1", "m2"],
      ["m1", "m2", "m0"],
    ]);
    await state().deleteArt("marketingArts", 0);
    expect(lists()).toEqual([
      ["m1", "m2"],
      ["m1", "m2"],
    ]);
  });

  // A project saved before the screenshots carried pair ids: its two lists were kept in step.
  const placedLists = () =>
    state().updateProject((open) => ({
      ...open,
      arts: {
        ...open.arts,
        marketingArts: ["m0", "m1", "m2", "m3"].map((name) => ({ ...stored(name), favorite: true })),
        storeArts: ["s0", "s1", "s2", "s3"].map((name) => stored(name)),
      },
    }));
  const stored = (name: string): Art => ({ url_blob_path: `blob:${name}`, path: "", virtual_path: "" });
  const shown = (list: unknown[]) => list.map((art) => (art as Art).url_blob_path.replace("blob:", ""));

  it.each<[string, () => unknown, string[], string[]]>([
    [
      "a marketing screenshot moved, then deleted",
      async () => {
        state().moveArt("marketingArts", 0, 3);
        await state().deleteArt("marketingArts", 3);
      },
      ["m1", "m2", "m3"],
      ["s1", "s2", "s3"],
    ],
    [
      "a store screenshot moved, then a marketing screenshot deleted",
      async () => {
        state().moveArt("storeArts", 3, 0);
        await state().deleteArt("marketingArts", 0);
      },
      ["m1", "m2", "m3"],
      ["s3", "s1", "s2"],
    ],
    [
      "a store screenshot deleted alone, then a marketing screenshot deleted",
      async () => {
        await state().deleteArt("storeArts", 0);
        await state().deleteArt("marketingArts", 1);
      },
      ["m0", "m2", "m3"],
      ["s2", "s3"],
    ],
    [
      "a marketing screenshot deleted without a move takes the one at its place",
      () => state().deleteArt("marketingArts", 2),
      ["m0", "m1", "m3"],
      ["s0", "s1", "s3"],
    ],
  ])("lists paired by place: %s", async (_name, edit, marketing, store) => {
    await openProject();
    placedLists();
    await edit();
    expect([shown(arts().marketingArts), shown(arts().storeArts)]).toEqual([marketing, store]);
  });

  it("keeps the pairing in the saved project, so it holds after the project is opened again", async () => {
    await openProject();
    placedLists();
    state().moveArt("marketingArts", 0, 3);
    await state().saveAllData();
    const saved = JSON.parse(env.shell.readText(`${APPDATA}/Projects/project-1/project.json`)!) as {
      arts: { marketingArts: Art[]; storeArts: Art[] };
    };
    const moved = saved.arts.marketingArts[3]!;
    expect(moved.url_blob_path).toBe("blob:m0");
    expect(
      saved.arts.storeArts.filter((shot) => shot.pair_id === moved.pair_id).map((shot) => shot.url_blob_path),
    ).toEqual(["blob:s0"]);
  });

  it("a delete by index right after a move hits the entry now at that place", async () => {
    await withShots(3);
    state().moveArt("marketingArts", 2, 0);
    const pending = state().deleteArt("marketingArts", 0);
    state().moveArt("marketingArts", 1, 0);
    await pending;
    expect(names(arts().marketingArts)).toEqual(["m1", "m0"]);
  });

  it.each([
    ["flips one favourite", 1, [true, false, true]],
    ["ignores a place outside the list", 3, [true, true, true]],
    ["ignores a negative place", -1, [true, true, true]],
  ])("toggling %s", async (_name, index, favourites) => {
    await withShots(3);
    state().toggleFavouriteMarketingArt(index);
    expect(arts().marketingArts.map((art) => (art as Art).favorite)).toEqual(favourites);
  });
});

describe("deleting artwork", () => {
  const stored = (name: string, local: string): Art => ({
    url_blob_path: `blob:${name}`,
    path: "",
    virtual_path: "",
    local_path: local,
  });

  async function withArts(fields: Record<string, unknown>, type: PackType = "world" as PackType) {
    await openProject(type);
    for (const value of Object.values(fields)) {
      const art = value as Art | undefined;
      if (art?.local_path) env.shell.writeText(art.local_path, "image");
    }
    state().setProject({ ...state().project!, arts: { ...arts(), ...fields } });
  }

  it("the key art takes its thumbnail and world icon with it", async () => {
    const files = ["key", "thumb", "icon"].map((name) => `${OUT}/Marketing Art/${name}.jpg`);
    await withArts({
      keyArt: stored("key", files[0]!),
      thumbnail: stored("thumb", files[1]!),
      worldIcon: stored("icon", files[2]!),
      customKeyArt: true,
    });
    await state().deleteArt("keyArt");
    expect([arts().keyArt, arts().thumbnail, arts().worldIcon, arts().customKeyArt]).toEqual([null, null, null, false]);
    expect(files.map((file) => env.shell.has(file))).toEqual([false, false, false]);
    expect(images.released).toEqual(["blob:key", "blob:thumb", "blob:icon"]);
  });

  it.each([
    ["a world", "world", "WORLD", ["worldIcon", "resourcePackIcon", "behaviorPackIcon"]],
    ["a dynamic world", "dynamic_world", "DYNAMIC_WORLD", ["worldIcon", "resourcePackIcon", "behaviorPackIcon"]],
    ["a world's behavior pack", "world", "BEHAVIOR_PACK", ["behaviorPackIcon"]],
    ["an add-on's resource pack", "add_on", "RESOURCE_PACK", ["resourcePackIcon"]],
  ] as const)("removing %s removes its icons' files and releases their images", async (_name, type, what, kinds) => {
    const icons = { worldIcon: "world_icon.jpeg", resourcePackIcon: "rp_icon.png", behaviorPackIcon: "bp_icon.png" };
    const files = Object.fromEntries(Object.entries(icons).map(([kind, name]) => [kind, `${OUT}/Content/${name}`]));
    await withArts(
      Object.fromEntries(Object.entries(files).map(([kind, file]) => [kind, stored(kind, file)])),
      type as PackType,
    );
    expect(await state().resetWorld(what)).toBe(true);
    const gone = Object.keys(icons)
      .filter((kind) => !env.shell.has(files[kind]!))
      .sort();
    expect([gone, images.released]).toEqual([[...kinds].sort(), kinds.map((kind) => `blob:${kind}`)]);
    expect(kinds.map((kind) => arts()[kind])).toEqual(kinds.map(() => null));
  });

  it("a relative path is taken below the package tree", async () => {
    await withArts({
      panorama: { url_blob_path: "blob:p", path: "Store Art/x_panorama.jpg", virtual_path: "" },
      customPanorama: true,
    });
    env.shell.writeText(`${OUT}/Store Art/x_panorama.jpg`, "image");
    await state().deleteArt("panorama");
    expect([arts().panorama, arts().customPanorama, env.shell.has(`${OUT}/Store Art/x_panorama.jpg`)]).toEqual([
      null,
      false,
      false,
    ]);
  });

  it.each([
    ["the default partner art", `${APPDATA}/Assets/defaultPartnerArt.jpg`],
    ["a file outside the project", `${APPDATA}/settings.json`],
    ["a path that climbs out of the package tree", `${OUT}/../../../settings.json`],
    ["another project's file", `${APPDATA}/Projects/other/out/key.jpg`],
  ])("%s stays on disk", async (_name, local) => {
    env = undefined as never;
    await withArts({});
    const real = local.replace(`${OUT}/../../../`, `${APPDATA}/`);
    env.shell.writeText(real, "keep");
    state().setProject({ ...state().project!, arts: { ...arts(), partnerArt: stored("partner", local) } });
    await state().deleteArt("partnerArt");
    expect([arts().partnerArt, env.shell.has(real)]).toEqual([null, true]);
  });

  it("a pack type that leaves takes its own artwork, and the project's own type its store art too", async () => {
    const file = (name: string) => `${OUT}/${name}.jpg`;
    const fields = Object.fromEntries(
      [
        "panorama",
        "worldIcon",
        "behaviorPackIcon",
        "resourcePackIcon",
        "keyArt",
        "partnerArt",
        "packIcon",
        "thumbnail",
        "textureIcon",
      ].map((kind) => [kind, stored(kind, file(kind))]),
    );
    await withArts({ ...fields, marketingArts: [stored("m", file("m"))], storeArts: [stored("s", file("s"))] });
    await state().deletePackPropsByType("world");
    const left = Object.entries(arts())
      .filter(([, value]) => value && (!Array.isArray(value) || value.length > 0))
      .map(([kind]) => kind);
    expect(left).toEqual(["textureIcon"]);
    expect(env.shell.has(file("textureIcon"))).toBe(true);
    expect(env.shell.has(file("m"))).toBe(false);
  });

  it("a world leaving a mash-up keeps the key art, partner art and pack icon", async () => {
    const file = (name: string) => `${OUT}/${name}.jpg`;
    await withArts(
      { keyArt: stored("k", file("k")), panorama: stored("p", file("p")), packIcon: stored("i", file("i")) },
      "mashup" as PackType,
    );
    await state().deletePackPropsByType("world");
    expect([!!arts().keyArt, arts().panorama, !!arts().packIcon]).toEqual([true, null, true]);
  });

  it("a skin pack leaving puts the viewer back to its default", async () => {
    await withArts({ keyArt: stored("k", `${OUT}/k.jpg`) }, "skin" as PackType);
    env.store.setState({
      skin: { ...STEVE_SKIN, name: "Other", url_blob_path: "blob:other" },
      skinOptions: { model: "default", pixelRatio: 2, background: "#fff" },
    });
    await state().deletePackPropsByType("skin");
    expect([arts().keyArt, state().skin.url_blob_path, state().skinOptions, state().editingSkin]).toEqual([
      null,
      STEVE_SKIN.url_blob_path,
      { model: "slim", pixelRatio: "match-device", background: "#17181C" },
      null,
    ]);
  });

  it("a reset empties all artwork, removes its files but the default partner art, and marks both flags", async () => {
    const key = `${OUT}/key.jpg`,
      partner = `${APPDATA}/Assets/defaultPartnerArt.jpg`;
    await withArts({
      keyArt: stored("key", key),
      partnerArt: { url_blob_path: "blob:partner", path: partner, virtual_path: "" },
      marketingArts: [stored("m", `${OUT}/m.jpg`)],
    });
    env.shell.writeText(partner, "default");
    expect(await state().resetArtFiles()).toBe(true);
    expect([
      arts().keyArt,
      arts().partnerArt,
      arts().marketingArts,
      arts().customKeyArt,
      arts().customPanorama,
    ]).toEqual([null, null, [], true, true]);
    expect([env.shell.has(key), env.shell.has(`${OUT}/m.jpg`), env.shell.has(partner)]).toEqual([false, false, true]);
    expect(images.released).not.toContain("blob:partner");
    await state().createProject(null);
    expect(await state().resetArtFiles()).toBe(false);
  });
});

describe("duplicating the pack icon", () => {
  it("makes an icon kind from the pack icon, or says there is none", async () => {
    await openProject();
    expect(await state().duplicateDefaultIcon("textureIcon")).toEqual({ success: false });
    expect(env.notify.error).toHaveBeenCalledWith("No Pack Icon found to duplicate.");
    await keyArtOf(image("icon.png", 256, 256), "packIcon");
    expect(await state().duplicateDefaultIcon("textureIcon")).toEqual({ success: true });
    expect([(arts().textureIcon as Art).file?.type, (arts().textureIcon as Art).size]).toEqual([
      "image/png",
      "256x256",
    ]);
  });

  it("falls back to the world icon scaled to 256 x 256", async () => {
    await openProject();
    await keyArtOf(image("key.png", 1920, 1080), "keyArt");
    expect(await state().duplicateDefaultIcon("behaviorPackIcon")).toEqual({ success: true });
    expect(images.encoded.some((entry) => entry.to === "256x256" && entry.type === "image/jpeg")).toBe(true);
    expect((arts().behaviorPackIcon as Art).size).toBe("256x256");
  });
});
