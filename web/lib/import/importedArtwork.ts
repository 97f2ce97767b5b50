// Loads the artwork and skins of an imported project from the package tree its files were moved
// into: each art's file is read (and converted where the page needs another format), and each
// skin of the skin list gets its record. Answers what it loaded; the caller puts it into the
// project, if that project is still the open one. An icon already as a package needs it is kept
// as read: decoding a large one and encoding it again was most of a small pack's import.
import type { ImageBackend } from "@/lib/art/imageCodec";
import { asJpg, asPackagedIcon } from "@/lib/art/imageCodec";
import { convertPsdToJpeg, psdJpegName } from "@/lib/art/psd";
import { failureText } from "@/lib/errors";
import { joinPath } from "@/lib/paths";
import type { ArtRecord, Arts, Project, SkinPack } from "@/lib/project/model";
import { convertFileSrc, fs } from "@/lib/shell";
import type { ImportFlags } from "./analysisRecords";
import { lastSegment } from "./entryList";
import type { ImportLog, ImportNotifier, Translate } from "./importRun";
import { loadSkinFiles } from "./skinFiles";
import { skinsLeftOutMessage, type SkinLeftOut } from "./skinsLeftOut";

type Conversion = "psd" | "jpg" | "png" | null;

export interface ArtworkLoading {
  log: ImportLog;
  /** A skin that does not arrive is said where the creator looks, not only in the log. */
  notify: ImportNotifier;
  translate: Translate;
  backend: ImageBackend;
}

/** The project's artwork and skin pack as loaded, or why a skin record could not be made. */
export type LoadedArtwork = { ok: true; arts: Arts; skinPack: SkinPack | null } | { ok: false; failure: unknown };

/** The art with its file read from the package tree; an art that cannot be read keeps its place only. */
export async function loadArt(
  art: ArtRecord,
  outPath: string,
  convert: Conversion,
  label: string,
  { log, backend }: Pick<ArtworkLoading, "log" | "backend">,
): Promise<ArtRecord> {
  const path = art.path ?? "";
  if (!path || path.includes(outPath)) return art;
  const local = joinPath(outPath, path);
  try {
    const bytes = await fs.readFile(local);
    const read = new File([bytes as BlobPart], lastSegment(path));
    const url = typeof URL.createObjectURL === "function" ? URL.createObjectURL(read) : "";
    if (convert === "psd" && /\.psd$/i.test(local)) {
      const jpegPath = joinPath(outPath, path.replace(/\.psd$/i, ".jpg"));
      const jpeg = await convertPsdToJpeg(backend, read);
      const jpegUrl = typeof URL.createObjectURL === "function" ? URL.createObjectURL(jpeg) : "";
      return {
        ...art,
        local_path: jpegPath,
        virtual_path: convertFileSrc(jpegPath),
        file: new File([jpeg], psdJpegName(read.name)),
        url_blob_path: jpegUrl,
      };
    }
    let file: Blob = read;
    if (convert === "jpg") file = await asJpg(backend, read);
    if (convert === "png") file = await asPackagedIcon(backend, read);
    return { ...art, local_path: local, virtual_path: convertFileSrc(local), file, url_blob_path: url };
  } catch (failure) {
    log.error(
      `[${label}] [fixArts] → Error importing ${label.replace(/^fix/, "").toLowerCase()} | ${path}`,
      failureText(failure),
    );
    return { ...art, local_path: local, virtual_path: convertFileSrc(local) };
  }
}

function tellSkinsLeftOut(leftOut: readonly SkinLeftOut[], { notify, translate }: ArtworkLoading): void {
  const message = skinsLeftOutMessage(leftOut);
  if (!message) return;
  const text = [message, message.more].flatMap((part) => (part ? [translate(part.key, part.values)] : [])).join(" ");
  notify.error(text, { closeButton: true, id: "skins-left-out" });
}

/** The artwork the dialog's switches brought, and the skins of the skin pack, read from the package tree. */
export async function loadImportedArtwork(
  project: Project,
  flags: ImportFlags,
  loading: ArtworkLoading,
): Promise<LoadedArtwork> {
  const outPath = project.paths.outPath;
  const arts: Arts = { ...project.arts };
  const single = (kind: keyof Arts, allowed: boolean, convert: Conversion, label: string) => {
    const art = arts[kind] as ArtRecord | null;
    if (!allowed || !art) return Promise.resolve();
    if (kind === "partnerArt" && (art.path ?? "").includes("defaultPartnerArt.jpg")) return Promise.resolve();
    return loadArt(art, outPath, convert, label, loading).then(
      (loaded) => void ((arts as unknown as Record<string, unknown>)[kind] = loaded),
    );
  };
  const list = (kind: "marketingArts" | "storeArts", label: string) =>
    flags.arts
      ? Promise.all(arts[kind].map((art) => loadArt(art, outPath, null, label, loading))).then(
          (loaded) => void (arts[kind] = loaded),
        )
      : Promise.resolve();
  await Promise.allSettled([
    single("keyArt", flags.arts, "psd", "fixKeyArt"),
    single("partnerArt", flags.arts, "psd", "fixPartnerArt"),
    single("panorama", flags.arts, null, "fixPanorama"),
    single("packIcon", flags.arts, "jpg", "fixPackIcon"),
    single("thumbnail", flags.arts, null, "fixThumbnail"),
    list("marketingArts", "fixMarketingArts"),
    list("storeArts", "fixStoreArts"),
    single("worldIcon", flags.worldPack || flags.dynamicWorldPack, null, "fixWorldIcon"),
    single("resourcePackIcon", flags.worldResourcePack, "png", "fixResourcePackIcon"),
    single("behaviorPackIcon", flags.worldBehaviorPack, "png", "fixBehaviorPackIcon"),
    single("textureIcon", flags.texturePack, "png", "fixTextureIcon"),
  ]);
  if (!project.skinPack) return { ok: true, arts, skinPack: null };
  const loaded = await loadSkinFiles(
    project.skinPack,
    outPath,
    (message, ...values) => loading.log.error(message, ...values),
    (leftOut) => tellSkinsLeftOut(leftOut, loading),
  );
  return loaded.ok ? { ok: true, arts, skinPack: loaded.pack } : { ok: false, failure: loaded.failure };
}
