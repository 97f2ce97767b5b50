// A project opened again from its saved record ("project.json", or the session file's copy): the
// record is the project with every typed name, but the images the running page held are gone
// with it. Each image comes back from its file in the project's package tree; one that has no
// file there (artwork chosen since the last package was made) is left out and counted, so the
// creator can be told to add it again.
import { namesDefaultPartnerArt, SINGLE_ART_KINDS } from "@/lib/art/artKinds";
import { joinPath } from "@/lib/paths";
import { isInsideFolder } from "@/lib/project/editing";
import {
  PackFilesInTree,
  type ArtRecord,
  type Arts,
  type PackContent,
  type Project,
  type SkinPack,
  type SkinRecord,
  type WorldPack,
} from "@/lib/project/model";
import { isPackType } from "@/lib/project/packTypes";
import { convertFileSrc, fs } from "@/lib/shell";

export interface ReopenedProject {
  project: Project;
  /** Images the record names that have no file to come back from. */
  lostArts: number;
  lostSkins: number;
}

export interface ReopenPlaces {
  /** The project's package tree; no image is read from outside it. */
  outPath: string;
  /** The default partner art the settings hold, which a project shares instead of owning a copy. */
  defaultPartnerArt: ArtRecord | null;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The saved record as a project, when it is one: the checks the pages rely on, not every field. */
export function projectRecordOf(value: unknown, uuid: string): Project | null {
  if (!isRecord(value) || value.uuid !== uuid || !isPackType(value.packType)) return null;
  if (!isRecord(value.arts) || !isRecord(value.paths)) return null;
  const arts = value.arts;
  if (!Array.isArray(arts.marketingArts) || !Array.isArray(arts.storeArts)) return null;
  const skinList = isRecord(value.skinPack) ? value.skinPack.skinList : [];
  if (!Array.isArray(skinList)) return null;
  return value as unknown as Project;
}

const typeOf = (name: string) => (/\.png$/i.test(name) ? "image/png" : /\.jpe?g$/i.test(name) ? "image/jpeg" : "");
const lastSegment = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const objectUrl = (blob: Blob) => (typeof URL.createObjectURL === "function" ? URL.createObjectURL(blob) : "");

/** Where the art's file is in the package tree, if it names one there. */
function fileOfArt(art: ArtRecord, outPath: string): string | null {
  const local = typeof art.local_path === "string" ? art.local_path : "";
  const path = typeof art.path === "string" ? art.path : "";
  const candidate = local !== "" ? local : path === "" ? "" : path.startsWith("/") ? path : joinPath(outPath, path);
  return candidate !== "" && isInsideFolder(candidate, outPath) ? candidate : null;
}

/** The art with its image read again; null when it has none to come back from. */
async function reopenedArt(art: ArtRecord, places: ReopenPlaces): Promise<ArtRecord | null> {
  if (namesDefaultPartnerArt(art.path, art.local_path))
    return places.defaultPartnerArt ? { ...places.defaultPartnerArt } : null;
  const path = fileOfArt(art, places.outPath);
  if (path === null) return null;
  try {
    const bytes = await fs.readFile(path);
    const file = new File([bytes as BlobPart], lastSegment(path), { type: typeOf(path) });
    return { ...art, file, url_blob_path: objectUrl(file), virtual_path: convertFileSrc(path) };
  } catch {
    return null;
  }
}

async function reopenedArts(arts: Arts, places: ReopenPlaces): Promise<{ arts: Arts; lost: number }> {
  let lost = 0;
  const kept = (art: ArtRecord | null) => {
    if (art === null) lost += 1;
    return art;
  };
  const reopened: Arts = { ...arts };
  await Promise.all([
    ...SINGLE_ART_KINDS.map(async (kind) => {
      const art = arts[kind];
      if (!isRecord(art)) return void (reopened[kind] = null);
      reopened[kind] = kept(await reopenedArt(art, places));
    }),
    ...(["marketingArts", "storeArts"] as const).map(async (kind) => {
      const list = await Promise.all(arts[kind].filter(isRecord).map((art) => reopenedArt(art, places)));
      reopened[kind] = list.map(kept).filter((art): art is ArtRecord => art !== null);
    }),
  ]);
  return { arts: reopened, lost };
}

/** The skins whose images are in the package tree, read in a few many-file calls; the others are left out. */
async function reopenedSkins(pack: SkinPack, outPath: string): Promise<{ pack: SkinPack; lost: number }> {
  const listed = pack.skinList.filter((skin) => isRecord(skin) && isInsideFolder(skin.file_path, outPath));
  const reads = await fs.readFiles(listed.map((skin) => skin.file_path));
  const skinList: SkinRecord[] = [];
  listed.forEach((skin, at) => {
    const read = reads[at];
    if (!read?.ok) return;
    const file = new Blob([read.bytes as BlobPart], { type: "image/png" });
    skinList.push({ ...skin, file, url_blob_path: objectUrl(file) });
  });
  return { pack: { ...pack, skinList }, lost: pack.skinList.length - skinList.length };
}

/** A pack's archive is in the package tree once a package or an import put it there; the page held no other. */
function reopenedContent<T extends PackContent | null | undefined>(content: T): T {
  if (!content) return content;
  return { ...content, file: content.file === null ? null : new PackFilesInTree() };
}

function reopenedWorld(world: WorldPack | null): WorldPack | null {
  if (!world) return null;
  return {
    ...world,
    world: reopenedContent(world.world),
    ...(world.behaviorPack ? { behaviorPack: reopenedContent(world.behaviorPack) } : {}),
    ...(world.resourcePack ? { resourcePack: reopenedContent(world.resourcePack) } : {}),
  };
}

/** The project of the saved record, with its images read again from the package tree. */
export async function reopenProject(record: Project, places: ReopenPlaces): Promise<ReopenedProject> {
  const arts = await reopenedArts(record.arts, places);
  const skins = record.skinPack ? await reopenedSkins(record.skinPack, places.outPath) : null;
  const project: Project = {
    ...record,
    arts: arts.arts,
    skinPack: skins ? skins.pack : record.skinPack,
    worldPack: reopenedWorld(record.worldPack),
    dynamicWorldPack: reopenedWorld(record.dynamicWorldPack),
    texturePack: reopenedContent(record.texturePack),
    addonPack: record.addonPack
      ? {
          behaviorPack: reopenedContent(record.addonPack.behaviorPack),
          resourcePack: reopenedContent(record.addonPack.resourcePack),
        }
      : null,
  };
  return { project, lostArts: arts.lost, lostSkins: skins?.lost ?? 0 };
}
