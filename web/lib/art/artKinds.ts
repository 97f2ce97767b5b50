// The kinds of artwork a project carries: the size each must have, the format it is kept in, where
// packaging writes it, and the counts the store listing asks for.

export type SingleArtKind =
  | "keyArt"
  | "partnerArt"
  | "packIcon"
  | "panorama"
  | "worldIcon"
  | "resourcePackIcon"
  | "behaviorPackIcon"
  | "textureIcon"
  | "thumbnail";
export type ListArtKind = "marketingArts" | "storeArts";

/** Every kind of which a project holds one image. */
export const SINGLE_ART_KINDS: readonly SingleArtKind[] = [
  "keyArt",
  "partnerArt",
  "packIcon",
  "panorama",
  "worldIcon",
  "resourcePackIcon",
  "behaviorPackIcon",
  "textureIcon",
  "thumbnail",
];

/** The default partner art's file: the settings hold it, and projects share it instead of owning a copy. */
export const DEFAULT_PARTNER_ART_FILE = "defaultPartnerArt.jpg";

/** Whether any of the names an image goes by (its paths, its file's name) is the default partner art's. */
export const namesDefaultPartnerArt = (...names: unknown[]): boolean =>
  names.some((text) => typeof text === "string" && text.includes(DEFAULT_PARTNER_ART_FILE));
export type ArtKind = SingleArtKind | ListArtKind;

export type IconSize = "256x256" | "64x64";

/** One image of the project's artwork. */
export type Art = {
  /** Where the page shows it from: an object URL of `file`, or a data URL for derived images. */
  url_blob_path: string;
  /** The bytes packaging writes. */
  file?: File | null;
  /** Where packaging last wrote it in the package tree; empty until then. */
  path: string;
  /** An address through which the page loads a file on disk (imports); empty for uploads. */
  virtual_path: string;
  /** The image's file on disk when it came from an import. */
  local_path?: string;
  size?: IconSize;
  favorite?: boolean;
  /** Shared by a marketing screenshot and the store screenshot made from it. */
  pair_id?: string;
};

type SizeRule =
  | { kind: "exact"; width: number; height: number }
  | { kind: "icon" }
  | { kind: "panorama"; height: number; minWidth: number; maxWidth: number };

/** Where an art goes: a file of the package's art folders named after the package, or a fixed name inside its pack. */
export type ArtTarget =
  { folder: "Marketing Art" | "Store Art"; suffix: string; indexed: boolean } | { inPack: string };

export interface ArtKindRule {
  size: SizeRule;
  /** Fills the "{{correctSize}}" of the size message. */
  correctSize: string;
  stored: "image/jpeg" | "image/png";
  target: ArtTarget;
}

const FULL_HD: SizeRule = { kind: "exact", width: 1920, height: 1080 };
const STORE_SHOT: SizeRule = { kind: "exact", width: 800, height: 450 };
const PACK_ICON: Pick<ArtKindRule, "size" | "correctSize" | "stored" | "target"> = {
  size: { kind: "icon" },
  correctSize: "64 x 64 or 256 x 256px",
  stored: "image/png",
  target: { inPack: "pack_icon.png" },
};

export const ART_KINDS: Record<ArtKind, ArtKindRule> = {
  keyArt: {
    size: FULL_HD,
    correctSize: "1920 x 1080px",
    stored: "image/jpeg",
    target: { folder: "Marketing Art", suffix: "_MarketingKeyArt.jpg", indexed: false },
  },
  partnerArt: {
    size: FULL_HD,
    correctSize: "1920 x 1080px",
    stored: "image/jpeg",
    target: { folder: "Marketing Art", suffix: "_PartnerArt.jpg", indexed: false },
  },
  packIcon: {
    size: { kind: "icon" },
    correctSize: "256 x 256px",
    stored: "image/jpeg",
    target: { folder: "Store Art", suffix: "_packicon_0.jpg", indexed: false },
  },
  panorama: {
    size: { kind: "panorama", height: 450, minWidth: 1000, maxWidth: 4000 },
    correctSize: "[1000-4000] x 450px",
    stored: "image/jpeg",
    target: { folder: "Store Art", suffix: "_panorama.jpg", indexed: false },
  },
  worldIcon: {
    size: STORE_SHOT,
    correctSize: "800 x 450px",
    stored: "image/jpeg",
    target: { inPack: "world_icon.jpeg" },
  },
  resourcePackIcon: PACK_ICON,
  behaviorPackIcon: PACK_ICON,
  textureIcon: PACK_ICON,
  thumbnail: {
    size: STORE_SHOT,
    correctSize: "800 x 450px",
    stored: "image/jpeg",
    target: { folder: "Store Art", suffix: "_Thumbnail_0.jpg", indexed: false },
  },
  marketingArts: {
    size: FULL_HD,
    correctSize: "1920 x 1080px",
    stored: "image/jpeg",
    target: { folder: "Marketing Art", suffix: "_MarketingScreenshot_", indexed: true },
  },
  storeArts: {
    size: STORE_SHOT,
    correctSize: "800 x 450px",
    stored: "image/jpeg",
    target: { folder: "Store Art", suffix: "_screenshot_", indexed: true },
  },
};

export const ART_COUNTS = {
  /** A direct upload of store screenshots stops here. */
  maxStoreArts: 10,
  maxFavouriteMarketingArts: 10,
  /** Packaging needs these, for every pack type but the skin pack. */
  minMarketingArts: 5,
  minStoreArts: 5,
  minFavouriteMarketingArts: 5,
} as const;

export const ART_MESSAGES = {
  noFileFound: "project.views.art.errors.noFileFound",
  noPack: "pack.errors.noPack",
  invalidFormat: "project.views.art.errors.imageInvalidFormat",
  differentSize: "project.views.art.errors.imageDifferentSize",
  tooManyStoreArts: "project.views.art.errors.tooManyStoreArts",
  undecodable: "project.views.art.errors.errorImportingImage",
  unknown: "bw.unknownError",
} as const;

// The store's validator takes a pack icon only as a square whose side is a power of two, up to
// this; a larger one, as packs made from a picture carry, fails the whole package.
const PACKAGED_ICON_SIDE = 256;

export function fitsPackagedIcon(width: number, height: number): boolean {
  return width === height && width >= 2 && width <= PACKAGED_ICON_SIDE && (width & (width - 1)) === 0;
}

/** The size a pack icon has in a package: its own where the store takes it, else the largest. */
export function packagedIconSize(width: number, height: number): { width: number; height: number } {
  return fitsPackagedIcon(width, height)
    ? { width, height }
    : { width: PACKAGED_ICON_SIDE, height: PACKAGED_ICON_SIDE };
}

/** The icon size text of a square icon of an allowed size. */
export function iconSizeOf(width: number, height: number): IconSize | undefined {
  if (width !== height) return undefined;
  return width === 256 ? "256x256" : width === 64 ? "64x64" : undefined;
}

export function fitsArtSize(kind: ArtKind, width: number, height: number): boolean {
  const rule = ART_KINDS[kind].size;
  switch (rule.kind) {
    case "exact":
      return width === rule.width && height === rule.height;
    case "icon":
      return iconSizeOf(width, height) !== undefined;
    case "panorama":
      return height === rule.height && width >= rule.minWidth && width <= rule.maxWidth;
  }
}

/** The file name an art gets in the package's art folders, or inside its pack. */
export function artFileName(kind: ArtKind, packageName: string, index = 0): string {
  const target = ART_KINDS[kind].target;
  if ("inPack" in target) return target.inPack;
  return target.indexed ? `${packageName}${target.suffix}${index}.jpg` : `${packageName}${target.suffix}`;
}

/** The art folder a kind is written to, or undefined for the icons that live inside their packs. */
export function artFolder(kind: ArtKind): "Marketing Art" | "Store Art" | undefined {
  const target = ART_KINDS[kind].target;
  return "folder" in target ? target.folder : undefined;
}
