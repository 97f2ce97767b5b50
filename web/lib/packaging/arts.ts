// The artwork of a run: clearing its two folders before the output file is asked for, writing
// every image (and the thumbnail made from the key art) under the package's names, and moving
// them to the run's final names.
import { ART_COUNTS, artFileName, artFolder, type Art, type ArtKind } from "@/lib/art/artKinds";
import { canvasBackend } from "@/lib/art/canvasBackend";
import { asJpg, makeThumbnail, type ImageBackend } from "@/lib/art/imageCodec";
import { withPairIds } from "@/lib/art/screenshotPairs";
import { failureText } from "@/lib/failureText";
import { isInsideFolder } from "@/lib/project/editing";
import type { ArtRecord, Project } from "@/lib/project/model";
import { getProjectNameFormatted } from "@/lib/project/naming";
import { isDynamicPack, PackType } from "@/lib/project/packTypes";
import { fs, isDesktopShell } from "@/lib/shell";
import { failed, succeeded, type StepResult } from "@/lib/stepResult";
import { bytesOf, guarded, outFolderOf, safeSegment, Tree, type Logger } from "./tree";

export interface ArtDependencies {
  outPath?: string;
  /** Draws the thumbnail and re-encodes an image that is not a JPEG; the page's canvas when left out. */
  images?: ImageBackend;
}

export const ART_WRITER_MESSAGES = {
  noPack: "pack.errors.noPack",
  notEnoughFavourites: "pack.errors.notEnoughFavoriteMarketing",
  unknown: "bw.unknownError",
  noName: "pack.errors.packNeedName",
  saveFailed: "pack.errors.saveArtsError",
} as const;

const ART_FOLDERS = ["Marketing Art", "Store Art"] as const;

/** `package_pack`'s "excludedFolders": a dynamic world's "db" is made by the game, not shipped. */
export function excludedFoldersFor(project: Project): string[] | undefined {
  const dynamicMashup =
    project.packType === PackType.MASHUP && project.worldPack == null && project.dynamicWorldPack != null;
  return isDynamicPack(project.packType) || dynamicMashup ? ["db"] : undefined;
}

/**
 * The package name of a run: the formatted project name, or the unfinished name of the pack type
 * when there is none; a formatted name that cannot stand as a file name counts as none.
 */
export function packageNameFor(project: Project, packType: string = project.packType): string {
  const formatted = safeSegment(getProjectNameFormatted(project, packType));
  if (formatted !== "") return formatted;
  return `unfinished${packType.charAt(0).toUpperCase()}${packType.slice(1)}Pack`;
}

type Placed = { kind: ArtKind; art: ArtRecord; index: number };

/** Every art written into the two folders, in the order of their names' indexes. */
function placedArts(project: Project): Placed[] {
  const arts = project.arts;
  const single = (kind: ArtKind, art: ArtRecord | null | undefined): Placed[] => (art ? [{ kind, art, index: 0 }] : []);
  return [
    ...single("keyArt", arts.keyArt),
    ...single("thumbnail", arts.thumbnail),
    ...single("partnerArt", arts.partnerArt),
    ...single("packIcon", arts.packIcon),
    ...single("panorama", arts.panorama),
    ...(arts.marketingArts ?? []).map((art, index) => ({ kind: "marketingArts" as const, art, index })),
    ...(arts.storeArts ?? []).map((art, index) => ({ kind: "storeArts" as const, art, index })),
  ];
}

const targetOf = (placed: Placed, name: string) =>
  `${artFolder(placed.kind)}/${artFileName(placed.kind, name, placed.index)}`;

/** Images that are kept inside the folders being cleared are read into the page first, so none is lost. */
async function keepBytes(tree: Tree, art: ArtRecord): Promise<void> {
  if (art.file instanceof Blob) return;
  const path = tree.resolve(art.path);
  if (!path || !ART_FOLDERS.some((folder) => isInsideFolder(path, tree.at(folder))) || !(await tree.exists(path)))
    return;
  const bytes = await fs.readFile(path);
  art.file = new File([bytes as BlobPart], path.slice(path.lastIndexOf("/") + 1), { type: "image/jpeg" });
}

async function clearOutFoldersUnguarded(
  project: Project | null,
  logError: Logger,
  dependencies: ArtDependencies = {},
): Promise<boolean> {
  if (!project) return false;
  const tree = new Tree(await outFolderOf(project, dependencies.outPath));
  const arts = project.arts;
  for (const { kind, art } of placedArts(project)) {
    // The thumbnail is made again from the key art; until then the page shows it by its address.
    if (art.path && kind !== "thumbnail") art.virtual_path = "";
    await keepBytes(tree, art).catch((error) =>
      logError(`[clearing] [clearOutFolders] → Could not keep ${art.path} | ${failureText(error)}`),
    );
  }
  for (const icon of [arts.worldIcon, arts.resourcePackIcon, arts.behaviorPackIcon]) if (icon) icon.virtual_path = "";
  for (const skin of project.skinPack?.skinList ?? []) {
    // Only a skin whose image the page holds is rewritten by the skin writer; any other keeps its file.
    if (!(skin.file instanceof Blob) || !isInsideFolder(skin.file_path, tree.out)) continue;
    await tree
      .remove(skin.file_path)
      .catch((error) => logError(`[clearing] [clearOutFolders] → ${failureText(error)}`));
  }
  delete arts.customKeyArt;
  delete arts.customPanorama;
  delete (arts as { customPartnerArt?: boolean }).customPartnerArt;
  for (const folder of ART_FOLDERS) {
    await tree
      .remove(tree.at(folder))
      .catch((error) => logError(`[clearing] [clearOutFolders] → ${failureText(error)}`));
  }
  return true;
}

// The folders' names end in ".jpg": PNG bytes under such a name are refused by the store.
const asJpeg = async (file: Blob, images: ImageBackend): Promise<Uint8Array> => bytesOf(await asJpg(images, file));

const newPairId = () => crypto.randomUUID();

async function saveAllArtsUnguarded(
  project: Project | null,
  logError: Logger,
  logInfo: Logger,
  dependencies: ArtDependencies = {},
): Promise<StepResult> {
  if (!project) return failed(ART_WRITER_MESSAGES.noPack);
  const arts = project.arts;
  const favourites = (arts.marketingArts ?? []).filter((art) => art.favorite === true).length;
  if (project.packType !== PackType.SKIN && favourites < ART_COUNTS.minFavouriteMarketingArts) {
    logError("[saveArts] [saveAllArts] → Not enough favorite marketing arts");
    return failed(ART_WRITER_MESSAGES.notEnoughFavourites);
  }
  if (!isDesktopShell()) return failed(ART_WRITER_MESSAGES.unknown);
  const tree = new Tree(await outFolderOf(project, dependencies.outPath));
  try {
    for (const folder of ART_FOLDERS) await tree.folder(folder);
  } catch (error) {
    logError(`[saveArts] [saveAllArts] → ${failureText(error)}`);
    return failed(ART_WRITER_MESSAGES.saveFailed);
  }
  const name = safeSegment(getProjectNameFormatted(project, project.packType));
  if (name === "") {
    logError("[saveArts] [saveAllArts] → ProjectName Undefined");
    return failed(ART_WRITER_MESSAGES.noName);
  }
  // Putting the favourites first moves marketing screenshots away from the store screenshots made
  // from them: screenshots paired by place only are paired by id first.
  const paired = withPairIds({ marketingArts: arts.marketingArts ?? [], storeArts: arts.storeArts ?? [] }, newPairId);
  if (arts.storeArts) arts.storeArts.splice(0, arts.storeArts.length, ...paired.storeArts);
  const marketing = arts.marketingArts ?? [];
  const ordered = [
    ...paired.marketingArts.filter((art) => art.favorite === true),
    ...paired.marketingArts.filter((art) => art.favorite !== true),
  ];
  marketing.splice(0, marketing.length, ...ordered);

  const images = dependencies.images ?? canvasBackend;
  let failures = 0;
  for (const placed of placedArts(project)) {
    if (placed.kind === "thumbnail" || !(placed.art.file instanceof Blob)) continue;
    const target = targetOf(placed, name);
    try {
      const absolute = tree.at(target);
      if (!(await tree.exists(absolute))) {
        await tree.write(absolute, await asJpeg(placed.art.file, images));
        placed.art.path = target;
      }
      if (placed.kind === "keyArt") {
        const thumbnailTarget = targetOf({ kind: "thumbnail", art: placed.art, index: 0 }, name);
        const thumbnail = await makeThumbnail(
          images,
          placed.art as Art,
          artFileName("thumbnail", name),
          thumbnailTarget,
        );
        await tree.write(tree.at(thumbnailTarget), await bytesOf(thumbnail.file!));
        arts.thumbnail = thumbnail;
      }
    } catch (error) {
      failures += 1;
      logError(`[saveArts] [saveAllArts] → Failed to save ${target} | ${failureText(error)}`);
    }
  }
  if (failures > 0) return failed(ART_WRITER_MESSAGES.saveFailed);
  logInfo("[saveArts] [saveAllArts] → Saved all arts");
  return succeeded;
}

async function renameArtsUnguarded(
  project: Project | null,
  packageName: string,
  logError: Logger,
  dependencies: ArtDependencies = {},
): Promise<void> {
  if (!project) return;
  const tree = new Tree(await outFolderOf(project, dependencies.outPath));
  const name = safeSegment(packageName);
  if (name === "") return;
  for (const placed of placedArts(project)) {
    const current = tree.resolve(placed.art.path);
    const target = targetOf(placed, name);
    if (!current || current === tree.at(target)) continue;
    try {
      if (!(await tree.exists(current))) continue;
      await fs.rename(current, tree.at(target));
      placed.art.path = target;
    } catch (error) {
      logError(`[saveArts] [renameArts] → Failed to move ${placed.art.path} | ${failureText(error)}`);
    }
  }
}

export const clearOutFolders = (...args: Parameters<typeof clearOutFoldersUnguarded>) =>
  guarded(args[1], "[clearing] [clearOutFolders]", false, () => clearOutFoldersUnguarded(...args));

export const saveAllArts = (...args: Parameters<typeof saveAllArtsUnguarded>) =>
  guarded(args[1], "[saveArts] [saveAllArts]", failed(ART_WRITER_MESSAGES.saveFailed), () =>
    saveAllArtsUnguarded(...args),
  );

export const renameArts = (...args: Parameters<typeof renameArtsUnguarded>) =>
  guarded(args[2], "[saveArts] [renameArts]", undefined, () => renameArtsUnguarded(...args));
