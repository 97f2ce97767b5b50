// The skins of an imported pack, read back from the package tree the import's unpack filled:
// each skin's record is made from its file, in the skin list's order.
import { failureText } from "@/lib/errors";
import { lastSegment } from "@/lib/import/entryList";
import { readCause, type SkinLeftOut } from "@/lib/import/skinsLeftOut";
import { keySkinTranslations, skinNamesOf } from "@/lib/manifests/skinList";
import { joinPath } from "@/lib/paths";
import { heldSkins } from "@/lib/project/editing";
import type { SkinPack, SkinRecord } from "@/lib/project/model";
import { fs } from "@/lib/shell";
import { decodeSkinPng } from "@/lib/skins/png";
import { detectSkinType, getSkinResolution } from "@/lib/skins/skinFacts";

/** The pack with its skins' records, or why a record could not be made, which ends the import. */
export type LoadedSkins = { ok: true; pack: SkinPack } | { ok: false; failure: unknown };

/**
 * The pack with a record for each skin its list names whose file is not held yet; a skin whose
 * file cannot be read is left out, logged with `logError` and handed to `tellLeftOut` with the
 * others, and a read that fails as a whole brings no skin.
 */
export async function loadSkinFiles(
  pack: SkinPack,
  outPath: string,
  logError: (message: string, ...values: unknown[]) => void,
  tellLeftOut: (leftOut: readonly SkinLeftOut[]) => void,
): Promise<LoadedSkins> {
  const entries = (pack.skinsJSON?.skins ?? []) as {
    localization_name?: string;
    texture?: string;
    type?: string;
    geometry?: string;
  }[];
  const skinList: SkinRecord[] = [...(pack.skinList ?? [])];
  const held = heldSkins(skinList);
  const names = skinNamesOf(pack);
  const wanted = entries.flatMap((entry) => {
    const texture = typeof entry.texture === "string" ? entry.texture : "";
    if (!texture || texture.includes(outPath)) return [];
    const filePath = joinPath(outPath, "Content", "skin_pack", texture);
    return held.has(filePath, entry.localization_name ?? "") ? [] : [{ entry, texture, filePath }];
  });
  // Each skin's image is a piece of its answer's Blob: a Blob made of its own bytes costs the
  // page about twice as much, and a pack has thousands.
  const answers = new Map<ArrayBufferLike, Blob>();
  const skinImageOf = (bytes: Uint8Array): Blob => {
    let answer = answers.get(bytes.buffer);
    if (!answer) answers.set(bytes.buffer, (answer = new Blob([bytes.buffer as ArrayBuffer])));
    return answer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength, "image/png");
  };
  const madeSkin = ({ entry, texture, filePath }: (typeof wanted)[number], bytes: Uint8Array) => {
    const file = skinImageOf(bytes);
    const resolution = getSkinResolution(bytes);
    let model: SkinRecord["model"];
    if (entry.geometry !== undefined) model = entry.geometry === "geometry.humanoid.customSlim" ? "slim" : "default";
    else {
      const decoded = decodeSkinPng(bytes);
      model = decoded.ok && detectSkinType(decoded.image, resolution === "64x64") === "Alex" ? "slim" : "default";
    }
    const skin: SkinRecord = {
      name: names(entry.localization_name ?? ""),
      file_name: lastSegment(texture),
      file_path: filePath,
      url_blob_path: typeof URL.createObjectURL === "function" ? URL.createObjectURL(file) : "",
      file,
      price: entry.type === "paid" ? "paid" : "free",
      model,
      // Its key, geometry, cape and what else the pack's list gave it go into the package with it.
      skins_json_entry: { ...entry },
    };
    return { skin, resolution, localizationName: entry.localization_name ?? "" };
  };
  // A pack holds thousands of skins: their files come in a few many-file reads, not one call
  // each, and each skin's record is made as its file arrives, while later files are still read.
  const made = new Array<ReturnType<typeof madeSkin> | undefined>(wanted.length);
  const unread = new Array<string | undefined>(wanted.length);
  // A record that cannot be made ends the import, as it did when the records were made after the read.
  const broken: unknown[] = [];
  const readAll = await fs
    .readFiles(
      wanted.map(({ filePath }) => filePath),
      (first, reads) =>
        reads.forEach((answer, at) => {
          if (broken.length > 0) return;
          if (!answer.ok) unread[first + at] = answer.error;
          else {
            try {
              made[first + at] = madeSkin(wanted[first + at]!, answer.bytes);
            } catch (failure) {
              broken.push(failure);
            }
          }
        }),
    )
    .then(
      () => null,
      (failure: unknown) => ({ failure }),
    );
  const leftOut: SkinLeftOut[] = [];
  if (readAll || broken.length > 0) {
    // A read that fails as a whole brings no skin: the records already made go with their URLs.
    for (const skin of made) if (skin?.skin.url_blob_path) URL.revokeObjectURL(skin.skin.url_blob_path);
    if (broken.length > 0) return { ok: false, failure: broken[0] };
    const failure = readAll!.failure;
    logError("[fixSkins] [fixArts] → Error importing the skins", failureText(failure));
    leftOut.push(...wanted.map(({ texture }) => ({ file: texture, error: failureText(failure) })));
    tellLeftOut(leftOut);
    return { ok: true, pack: { ...pack, skinList, skinResolution: pack.skinResolution } };
  }
  unread.forEach((error, index) => {
    if (error === undefined) return;
    const { entry, texture, filePath } = wanted[index]!;
    logError(`[fixSkins] [fixArts] → Error importing skin | ${texture}`, error);
    leftOut.push({ file: texture, error: readCause(error, filePath), name: names(entry.localization_name ?? "") });
  });
  tellLeftOut(leftOut);
  let resolution = pack.skinResolution;
  const added: { name: string; localizationName: string }[] = [];
  for (const skin of made) {
    if (!skin) continue;
    if (added.length === 0) resolution = skin.resolution === "128x128" ? "128x128" : "64x64";
    added.push({ name: skin.skin.name, localizationName: skin.localizationName });
    skinList.push(skin.skin);
  }
  if (added.length === 0) return { ok: true, pack: { ...pack, skinList, skinResolution: resolution } };
  // Packaging names each skin by its shown name: its translations move under that key here, so
  // the language files name every skin "skins.json" lists, not only those the page has shown.
  const kept = (pack.skinList ?? []).length;
  const texts = keySkinTranslations(pack.texts ?? [], added, pack.skinsJSON?.localization_name ?? "", kept);
  return { ok: true, pack: { ...pack, skinList, texts, skinResolution: resolution } };
}
