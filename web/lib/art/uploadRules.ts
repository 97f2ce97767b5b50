// What happens to an image a creator gives as artwork, decided from its name, its first bytes and
// its size, before any canvas is touched.
import {
  ART_COUNTS,
  ART_KINDS,
  ART_MESSAGES,
  fitsArtSize,
  iconSizeOf,
  type ArtKind,
  type IconSize,
  type ListArtKind,
} from "./artKinds";

export interface ArtFailure {
  message: string;
  correctSize?: string;
  fileName?: string;
}

/** The text after the last ".", in lower case: ".PNG" and ".png" are the same file kind. */
export function extensionOf(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  return dot < 0 ? "" : fileName.slice(dot + 1).toLowerCase();
}

export function isAcceptedImageName(fileName: string): boolean {
  const extension = extensionOf(fileName);
  return extension.endsWith("jpg") || extension.endsWith("png") || extension.endsWith("jpeg");
}

export const startsLikeJpeg = (head: Uint8Array): boolean => head.length >= 2 && head[0] === 0xff && head[1] === 0xd8;

/**
 * Whether an upload is re-encoded as JPEG before it is stored: PNG and ".jpeg" files are; a ".jpg"
 * is kept byte for byte, and so is a world icon's ".jpeg", but only when the bytes are a JPEG,
 * so nothing is ever stored as PNG bytes under a JPEG name.
 */
export function needsJpegEncoding(fileName: string, head: Uint8Array, kind: ArtKind): boolean {
  const extension = extensionOf(fileName);
  const keptAsIs = extension === "jpg" || (extension === "jpeg" && kind === "worldIcon");
  if (keptAsIs) return !startsLikeJpeg(head);
  return extension === "png" || extension === "jpeg";
}

export type SizeVerdict = { ok: true; size?: IconSize } | { ok: false; failure: ArtFailure };

export function checkArtSize(kind: ArtKind, fileName: string, width: number, height: number): SizeVerdict {
  if (!fitsArtSize(kind, width, height)) {
    return {
      ok: false,
      failure: { message: ART_MESSAGES.differentSize, correctSize: ART_KINDS[kind].correctSize, fileName },
    };
  }
  const size = iconSizeOf(width, height);
  return ART_KINDS[kind].size.kind === "icon" && size ? { ok: true, size } : { ok: true };
}

export interface UploadCounts {
  /** Store screenshots of the project plus those taken so far in this upload. */
  storeArts: number;
  /** Favourite marketing screenshots of the project plus those taken so far. */
  favourites: number;
}

export type Admission =
  | { verdict: "take"; favorite?: boolean }
  | { verdict: "refuse"; failure: ArtFailure }
  /** The upload ends here; this file and every later one stay out. */
  | { verdict: "stop"; failure: ArtFailure };

/** One decoded file of a multi-file upload, in file order. */
export function admitUpload(
  kind: ListArtKind,
  counts: UploadCounts,
  fileName: string,
  width: number,
  height: number,
): Admission {
  const size = checkArtSize(kind, fileName, width, height);
  if (!size.ok) return { verdict: "refuse", failure: size.failure };
  if (kind === "storeArts") {
    return counts.storeArts >= ART_COUNTS.maxStoreArts
      ? { verdict: "stop", failure: { message: ART_MESSAGES.tooManyStoreArts } }
      : { verdict: "take" };
  }
  return { verdict: "take", favorite: counts.favourites < ART_COUNTS.maxFavouriteMarketingArts };
}

function moved<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  const [entry] = next.splice(from, 1);
  next.splice(Math.min(Math.max(to, 0), next.length), 0, entry as T);
  return next;
}

/**
 * Moves one screenshot within its list; the other list stays as it is. A store screenshot made
 * from a marketing screenshot is known by its pair id, not by standing at the same place.
 */
export function moveArt<T>(
  lists: { marketingArts: readonly T[]; storeArts: readonly T[] },
  kind: ListArtKind,
  from: number,
  to: number,
): { marketingArts: T[]; storeArts: T[] } {
  const marketingArts = [...lists.marketingArts],
    storeArts = [...lists.storeArts];
  const own = kind === "marketingArts" ? marketingArts : storeArts;
  if (!Number.isInteger(from) || from < 0 || from >= own.length || !Number.isInteger(to))
    return { marketingArts, storeArts };
  return kind === "storeArts"
    ? { marketingArts, storeArts: moved(storeArts, from, to) }
    : { marketingArts: moved(marketingArts, from, to), storeArts };
}
