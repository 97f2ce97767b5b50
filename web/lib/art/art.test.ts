import { initializeCanvas, writePsd } from "ag-psd";
import { beforeAll, describe, expect, it } from "vitest";
import { ART_KINDS, artFileName, artFolder, type Art, type ArtKind } from "./artKinds";
import {
  convertToJpg,
  convertToPng,
  dataURLToArrayBuffer,
  downscaleImage,
  makeThumbnail,
  transcodeOnPage,
  type ImageBackend,
} from "./imageCodec";
import { convertPsdToJpeg, psdJpegName } from "./psd";
import { checkArtSize, isAcceptedImageName, moveArt, needsJpegEncoding } from "./uploadRules";

describe("art sizes", () => {
  it.each<[ArtKind, number, number, string | null]>([
    ["keyArt", 1920, 1080, null],
    ["keyArt", 1921, 1080, "1920 x 1080px"],
    ["partnerArt", 1080, 1920, "1920 x 1080px"],
    ["marketingArts", 1920, 1080, null],
    ["marketingArts", 3840, 2160, "1920 x 1080px"],
    ["storeArts", 800, 450, null],
    ["storeArts", 1600, 900, "800 x 450px"],
    ["worldIcon", 800, 450, null],
    ["worldIcon", 801, 450, "800 x 450px"],
    ["packIcon", 256, 256, null],
    ["packIcon", 64, 64, null],
    ["packIcon", 128, 128, "256 x 256px"],
    ["packIcon", 64, 256, "256 x 256px"],
    ["textureIcon", 64, 64, null],
    ["behaviorPackIcon", 512, 512, "64 x 64 or 256 x 256px"],
    ["resourcePackIcon", 256, 256, null],
    ["panorama", 1000, 450, null],
    ["panorama", 4000, 450, null],
    ["panorama", 4001, 450, "[1000-4000] x 450px"],
    ["panorama", 999, 450, "[1000-4000] x 450px"],
    ["panorama", 1000, 451, "[1000-4000] x 450px"],
  ])("%s of %i x %i: %s", (kind, width, height, correctSize) => {
    const verdict = checkArtSize(kind, "image.jpg", width, height);
    if (correctSize === null) expect(verdict.ok).toBe(true);
    else
      expect(verdict).toEqual({
        ok: false,
        failure: { message: "project.views.art.errors.imageDifferentSize", correctSize, fileName: "image.jpg" },
      });
  });

  it.each([
    ["packIcon", 64, "64x64"],
    ["packIcon", 256, "256x256"],
    ["textureIcon", 64, "64x64"],
    ["keyArt", 1920, undefined],
  ] as const)("%s %i wide is stored with size %s", (kind, width, size) => {
    const height = kind === "keyArt" ? 1080 : width;
    expect(checkArtSize(kind, "i.png", width, height)).toEqual(size ? { ok: true, size } : { ok: true });
  });

  it("every kind that is uploaded has a size text", () => {
    for (const [kind, rule] of Object.entries(ART_KINDS)) expect(rule.correctSize, kind).toMatch(/px$/);
  });
});

describe("where packaging writes each art", () => {
  it.each<[ArtKind, number, string, string | undefined]>([
    ["keyArt", 0, "Castle_MarketingKeyArt.jpg", "Marketing Art"],
    ["partnerArt", 0, "Castle_PartnerArt.jpg", "Marketing Art"],
    ["marketingArts", 3, "Castle_MarketingScreenshot_3.jpg", "Marketing Art"],
    ["thumbnail", 0, "Castle_Thumbnail_0.jpg", "Store Art"],
    ["packIcon", 0, "Castle_packicon_0.jpg", "Store Art"],
    ["panorama", 0, "Castle_panorama.jpg", "Store Art"],
    ["storeArts", 0, "Castle_screenshot_0.jpg", "Store Art"],
    ["worldIcon", 0, "world_icon.jpeg", undefined],
    ["resourcePackIcon", 0, "pack_icon.png", undefined],
    ["behaviorPackIcon", 0, "pack_icon.png", undefined],
    ["textureIcon", 0, "pack_icon.png", undefined],
  ])("%s %i is %s", (kind, index, name, folder) => {
    expect([artFileName(kind, "Castle", index), artFolder(kind)]).toEqual([name, folder]);
  });
});

describe("formats of an upload", () => {
  const JPEG = new Uint8Array([0xff, 0xd8, 0xff]);
  const PNG = new Uint8Array([0x89, 0x50, 0x4e]);
  it.each<[string, Uint8Array, ArtKind, boolean]>([
    ["key.png", PNG, "keyArt", true],
    ["key.PNG", PNG, "keyArt", true],
    ["key.jpeg", JPEG, "keyArt", true],
    ["key.jpg", JPEG, "keyArt", false],
    ["key.JPG", JPEG, "keyArt", false],
    ["key.jpg", PNG, "keyArt", true],
    ["icon.jpeg", JPEG, "worldIcon", false],
    ["icon.JPEG", JPEG, "worldIcon", false],
    ["icon.jpeg", PNG, "worldIcon", true],
  ])("%s starting %j as %s is re-encoded: %s", (name, head, kind, expected) => {
    expect(needsJpegEncoding(name, head, kind)).toBe(expected);
  });

  it.each([
    ["a.png", true],
    ["a.JPG", true],
    ["a.Jpeg", true],
    ["a.gif", false],
    ["png", false],
    ["a.png.gif", false],
  ])("%s is taken: %s", (name, taken) => {
    expect(isAcceptedImageName(name)).toBe(taken);
  });
});

describe("moving screenshots", () => {
  const lists = { marketingArts: ["m0", "m1", "m2", "m3"], storeArts: ["s0", "s1", "s2", "s3"] };

  it.each<[string, "marketingArts" | "storeArts", number, number, string[], string[]]>([
    ["a marketing screenshot moves alone", "marketingArts", 0, 2, ["m1", "m2", "m0", "m3"], ["s0", "s1", "s2", "s3"]],
    ["a store screenshot moves alone", "storeArts", 3, 0, ["m0", "m1", "m2", "m3"], ["s3", "s0", "s1", "s2"]],
    ["a place past the end means the end", "marketingArts", 1, 99, ["m0", "m2", "m3", "m1"], ["s0", "s1", "s2", "s3"]],
    [
      "an index outside the list changes nothing",
      "marketingArts",
      7,
      0,
      ["m0", "m1", "m2", "m3"],
      ["s0", "s1", "s2", "s3"],
    ],
  ])("%s", (_name, kind, from, to, marketing, store) => {
    expect(moveArt(lists, kind, from, to)).toEqual({ marketingArts: marketing, storeArts: store });
  });

  it("a marketing screenshot without a store copy moves alone", () => {
    expect(moveArt({ marketingArts: ["m0", "m1", "m2"], storeArts: ["s0"] }, "marketingArts", 2, 0)).toEqual({
      marketingArts: ["m2", "m0", "m1"],
      storeArts: ["s0"],
    });
  });
});

describe("encoding on the canvas", () => {
  const JPEG_BYTES = [0xff, 0xd8, 0xff, 0xdb, 1, 2, 3];
  const PNG_BYTES = [0x89, 0x50, 0x4e, 0x47, 1, 2, 3];

  /** A backend whose encoder answers what a given web view would. */
  function backend(answer: (type: string) => Blob | null, size = { width: 1920, height: 1080 }) {
    const rendered: unknown[][] = [];
    const released: string[] = [];
    const fake: ImageBackend = {
      load: async (file) => {
        if (file.size === 0) throw new Error("decode failed");
        return { ...size, src: "blob:source" };
      },
      release: (src) => void released.push(src),
      render: async (...args) => {
        rendered.push(args);
        return answer(args[3]);
      },
      renderPixels: async (pixels, type, quality) => {
        rendered.push([`${pixels.width}x${pixels.height}`, type, quality]);
        return answer(type);
      },
      transcode: (file, target) => transcodeOnPage(fake, file, target),
    };
    return { fake, rendered, released };
  }
  const honest = (type: string) => new Blob([new Uint8Array(type === "image/jpeg" ? JPEG_BYTES : PNG_BYTES)], { type });
  const source = new File([new Uint8Array([1])], "shot.final.PNG", { type: "image/png" });

  it("encodes JPEG at quality 0.9, at the image's own size, under a .jpg name", async () => {
    const { fake, rendered, released } = backend(honest);
    const file = await convertToJpg(fake, source);
    expect([file.name, file.type, [...new Uint8Array(await file.arrayBuffer())]]).toEqual([
      "shot.final.jpg",
      "image/jpeg",
      JPEG_BYTES,
    ]);
    expect(rendered).toEqual([["blob:source", 1920, 1080, "image/jpeg", 0.9]]);
    expect(released).toEqual(["blob:source"]);
  });

  it.each([
    [
      "a web view that silently answers PNG",
      () => new Blob([new Uint8Array(PNG_BYTES)], { type: "image/png" }),
      "The web view could not encode a JPEG image.",
    ],
    [
      "bytes that only claim to be a JPEG",
      () => new Blob([new Uint8Array(PNG_BYTES)], { type: "image/jpeg" }),
      "The web view could not encode a JPEG image.",
    ],
    ["an encoder that gives nothing", () => null, "Failed to create blob from canvas."],
  ])("refuses %s", async (_name, answer, message) => {
    const { fake, released } = backend(answer);
    await expect(convertToJpg(fake, source)).rejects.toThrow(message);
    expect(released).toEqual(["blob:source"]);
  });

  it("fails a file that does not decode", async () => {
    await expect(convertToJpg(backend(honest).fake, new File([], "x.png"))).rejects.toThrow("Failed to load image");
  });

  it("encodes PNG without a quality", async () => {
    const { fake, rendered } = backend(honest, { width: 64, height: 64 });
    const file = await convertToPng(fake, new File([new Uint8Array([1])], "icon.jpg"));
    expect([file.name, file.type, rendered]).toEqual(["icon.png", "image/png", [["blob:source", 64, 64, "image/png"]]]);
  });

  const keyArt: Art = {
    url_blob_path: "blob:key",
    file: new File([new Uint8Array([1])], "key.jpg", { type: "image/jpeg" }),
    path: "Marketing Art/key.jpg",
    virtual_path: "x",
  };

  it("downscales stretched, at quality 1, to an art shown from a data URL of its own bytes", async () => {
    const { fake, rendered } = backend(honest);
    const art = await downscaleImage(fake, keyArt, 800, 450);
    expect(rendered).toEqual([["blob:key", 800, 450, "image/jpeg", 1]]);
    expect([...new Uint8Array(dataURLToArrayBuffer(art.url_blob_path))]).toEqual(JPEG_BYTES);
    expect([art.file?.name, art.file?.type, art.path, art.virtual_path]).toEqual([
      "key.jpg",
      "image/jpeg",
      "Marketing Art/key.jpg",
      "",
    ]);
  });

  it("downscales a PNG source as PNG", async () => {
    const { fake, rendered } = backend(honest);
    await downscaleImage(
      fake,
      { ...keyArt, file: new File([new Uint8Array([1])], "i.png", { type: "image/png" }) },
      256,
      256,
    );
    expect(rendered).toEqual([["blob:key", 256, 256, "image/png"]]);
  });

  it("makes the thumbnail from the key art as an 800 x 450 JPEG at quality 1", async () => {
    const { fake, rendered } = backend(honest);
    const thumbnail = await makeThumbnail(fake, keyArt, "Castle_Thumbnail_0.jpg", "Store Art/Castle_Thumbnail_0.jpg");
    expect(rendered).toEqual([["blob:key", 800, 450, "image/jpeg", 1]]);
    expect([
      thumbnail.file?.name,
      thumbnail.file?.type,
      thumbnail.path,
      thumbnail.url_blob_path.startsWith("data:image/jpeg;base64,"),
    ]).toEqual(["Castle_Thumbnail_0.jpg", "image/jpeg", "Store Art/Castle_Thumbnail_0.jpg", true]);
  });
});

describe("layered image files", () => {
  beforeAll(() => {
    // The test page has no canvas; ag-psd only needs somewhere to put the composite's pixels.
    initializeCanvas(
      () => {
        throw new Error("no canvas in tests");
      },
      (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }) as ImageData,
    );
  });

  const psd = (name: string) =>
    new File(
      [
        writePsd({
          width: 4,
          height: 3,
          imageData: { width: 4, height: 3, data: new Uint8ClampedArray(48).fill(255) },
        }),
      ],
      name,
    );
  const JPEG = () => new Blob([new Uint8Array([0xff, 0xd8, 0xff])], { type: "image/jpeg" });

  function backend(answer: () => Blob | null) {
    const rendered: unknown[][] = [];
    const fake: ImageBackend = {
      load: async () => ({ width: 0, height: 0, src: "" }),
      release: () => {},
      render: async () => null,
      renderPixels: async (pixels, type, quality) => {
        rendered.push([pixels.width, pixels.height, pixels.data[0], type, quality]);
        return answer();
      },
      transcode: async () => null,
    };
    return { fake, rendered };
  }

  it("encodes the composite image as JPEG at quality 0.9 unless told otherwise", async () => {
    const { fake, rendered } = backend(JPEG);
    const file = await convertPsdToJpeg(fake, psd("Partner.PSD"));
    await convertPsdToJpeg(fake, psd("b.psd"), 1);
    expect([file.name, file.type]).toEqual(["Partner.jpg", "image/jpeg"]);
    expect(rendered).toEqual([
      [4, 3, 255, "image/jpeg", 0.9],
      [4, 3, 255, "image/jpeg", 1],
    ]);
  });

  it.each([
    [
      "a file that is not a PSD",
      new File([new Uint8Array([1, 2, 3, 4])], "x.psd"),
      JPEG,
      "Failed to create canvas from PSD file.",
    ],
    ["an encoder that gives nothing", psd("x.psd"), () => null, "Failed to create blob from canvas."],
    [
      "a web view that answers PNG",
      psd("x.psd"),
      () => new Blob([new Uint8Array([0x89, 0x50])], { type: "image/png" }),
      "The web view could not encode a JPEG image.",
    ],
  ])("fails %s", async (_name, file, answer, message) => {
    await expect(convertPsdToJpeg(backend(answer).fake, file)).rejects.toThrow(message);
  });

  it.each([
    ["art.psd", "art.jpg"],
    ["art.PsD", "art.jpg"],
    ["art.psd.png", "art.psd.png"],
  ])("%s becomes %s", (name, jpeg) => {
    expect(psdJpegName(name)).toBe(jpeg);
  });
});
