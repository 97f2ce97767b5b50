// The art operations of the open project: taking images as artwork (format, size, derived images),
// favourites and order of the screenshots, and removing artwork with its files.
import {
  ART_MESSAGES,
  DEFAULT_PARTNER_ART_FILE,
  namesDefaultPartnerArt,
  SINGLE_ART_KINDS,
  type Art,
  type ArtKind,
  type ListArtKind,
  type SingleArtKind,
} from "@/lib/art/artKinds";
import { convertToJpg, convertToPng, downscaleImage, type DecodedImage } from "@/lib/art/imageCodec";
import {
  admitUpload,
  checkArtSize,
  isAcceptedImageName,
  moveArt,
  needsJpegEncoding,
  type ArtFailure,
} from "@/lib/art/uploadRules";
import { storeShotOf, withPairIds } from "@/lib/art/screenshotPairs";
import { joinPath } from "@/lib/paths";
import { isInsideFolder, safeUniqueFileName } from "@/lib/project/editing";
import { projectOutFolder } from "@/lib/project/folders";
import type { Arts, Project } from "@/lib/project/model";
import { appDataDir, fs, isDesktopShell } from "@/lib/shell";
import { skinSessionState } from "./editingSlice";
import type { AppStore, Slice } from "./types";

/** "form": a change event of a file field, whose target's files are used; "fileList": the files themselves. */
export type ArtInputMode = "form" | "fileList";

export type ArtInput =
  | readonly File[]
  | FileList
  | { target: { files: FileList | readonly File[] | null } | null; preventDefault?: () => void };

export type UploadableSingleKind = Exclude<SingleArtKind, "thumbnail">;
export type IconKind = "resourcePackIcon" | "behaviorPackIcon" | "textureIcon";

export type ArtResult = { success: true } | ({ success: false } & ArtFailure);

export interface ArtSlice {
  onKeyArtFileChange: (
    input: ArtInput | null | undefined,
    kind: UploadableSingleKind,
    mode: ArtInputMode,
  ) => Promise<ArtResult>;
  onUploadMultipleArtFiles: (
    input: ArtInput | null | undefined,
    kind: ListArtKind,
    mode: ArtInputMode,
  ) => Promise<ArtFailure[]>;
  duplicateDefaultIcon: (kind: IconKind) => Promise<{ success: boolean }>;
  toggleFavouriteMarketingArt: (index: number) => void;
  moveArt: (kind: ListArtKind, from: number, to: number) => void;
  deleteArt: (kind: ArtKind, index?: number) => Promise<void>;
  deletePackPropsByType: (packType: string) => Promise<void>;
  resetArtFiles: () => Promise<boolean>;
  deleteArtFile: (path: string) => Promise<boolean>;
}

function filesOf(input: ArtInput | null | undefined, mode: ArtInputMode): File[] {
  if (!input) return [];
  if (mode === "form") {
    const files = "target" in input ? input.target?.files : null;
    return files ? Array.from(files) : [];
  }
  return "target" in input ? [] : Array.from(input as ArrayLike<File>);
}

const isDefaultPartnerArt = (art: Pick<Art, "path" | "local_path" | "file"> | null | undefined) =>
  !!art && namesDefaultPartnerArt(art.path, art.local_path, art.file?.name);

const artOf = (value: unknown): Art | null => (value && typeof value === "object" ? (value as Art) : null);

/** The names of the files the project's artwork holds, so a new one does not take one of them. */
function artFileNames(arts: Arts): string[] {
  const names: string[] = [];
  for (const kind of SINGLE_ART_KINDS) {
    const name = artOf(arts[kind])?.file?.name;
    if (name) names.push(name);
  }
  for (const art of [...arts.marketingArts, ...arts.storeArts]) {
    const name = artOf(art)?.file?.name;
    if (name) names.push(name);
  }
  return names;
}

/** The file under a name that cannot lead out of a folder and that no other art of the project has. */
function safelyNamed(file: File, taken: Iterable<string>): File {
  const name = safeUniqueFileName(file.name, taken, "image");
  return name === file.name ? file : new File([file], name, { type: file.type, lastModified: file.lastModified });
}

export const createArtSlice: Slice<ArtSlice> = (deps) => (set, get) => {
  const images = deps.imageBackend;
  const releaseUrl = (url: string | undefined) => {
    if (url) images.release(url);
  };

  /** JPEG for PNG and ".jpeg" files (a world icon keeps its ".jpeg"); a real ".jpg" is taken byte for byte. */
  async function inStoredFormat(file: File, kind: ArtKind): Promise<File> {
    const head = new Uint8Array(await file.slice(0, 2).arrayBuffer());
    return needsJpegEncoding(file.name, head, kind) ? convertToJpg(images, file) : file;
  }

  function changeArts(uuid: string, change: (arts: Arts, project: Project) => Partial<Arts>): boolean {
    return get().updateProject((project) =>
      project.uuid === uuid ? { ...project, arts: { ...project.arts, ...change(project.arts, project) } } : project,
    );
  }

  /** The file on disk behind an art: its import's own file, else where packaging wrote it in the package tree. */
  async function fileOfArt(art: Art, project: Project): Promise<string> {
    if (art.local_path) return art.local_path;
    if (!art.path) return "";
    return art.path.startsWith("/") ? art.path : joinPath(await projectOutFolder(project.uuid), art.path);
  }

  /** Whether an art of the open project points at the file. */
  async function ownedByAnArt(file: string): Promise<boolean> {
    const project = get().project;
    if (!project) return false;
    const { arts } = project;
    const all = [...SINGLE_ART_KINDS.map((kind) => arts[kind]), ...arts.marketingArts, ...arts.storeArts];
    for (const art of all.map(artOf)) if (art && (await fileOfArt(art, project)) === file) return true;
    return false;
  }

  /** Removes the files and object URLs of arts already taken out of the project. */
  async function discard(arts: readonly (Art | null | undefined)[], project: Project): Promise<void> {
    for (const art of arts) {
      if (!art) continue;
      releaseUrl(art.url_blob_path);
      if (isDefaultPartnerArt(art)) continue;
      try {
        await get().deleteArtFile(await fileOfArt(art, project));
      } catch {
        // The art is gone from the project; a file that will not go is left behind.
      }
    }
  }

  /** Takes single kinds out of the open project at once, then removes their files. */
  async function removeSingles(
    kinds: readonly SingleArtKind[],
    extra: Partial<Arts> = {},
    lists: readonly ListArtKind[] = [],
  ): Promise<void> {
    const project = get().project;
    if (!project) return;
    const removed: (Art | null)[] = [];
    for (const kind of kinds) removed.push(artOf(project.arts[kind]));
    for (const list of lists) for (const art of project.arts[list]) removed.push(artOf(art));
    const cleared: Partial<Arts> = { ...extra };
    for (const kind of kinds) cleared[kind] = null;
    for (const list of lists) cleared[list] = [];
    changeArts(project.uuid, () => cleared);
    await discard(removed, project);
  }

  const uploaded = (image: DecodedImage, file: File, more: Partial<Art> = {}): Art => ({
    url_blob_path: image.src,
    file,
    path: "",
    virtual_path: "",
    ...more,
  });

  async function takeSingle(file: File, kind: UploadableSingleKind, project: Project): Promise<ArtResult> {
    const image = await images.load(file);
    const verdict = checkArtSize(kind, file.name, image.width, image.height);
    if (!verdict.ok) {
      images.release(image.src);
      return { success: false, ...verdict.failure };
    }
    const size = verdict.size;
    const changes: Partial<Arts> = {};
    const fresh: string[] = [image.src];
    try {
      switch (kind) {
        case "worldIcon":
          changes.worldIcon = uploaded(image, file, { local_path: "" });
          break;
        case "packIcon": {
          const jpeg = await convertToJpg(images, file);
          changes.packIcon = uploaded(image, jpeg, size ? { size } : {});
          if (get().autoImportPackIcon) {
            for (const icon of ["resourcePackIcon", "behaviorPackIcon"] as const) {
              const own = await images.load(jpeg);
              fresh.push(own.src);
              changes[icon] = uploaded(own, await convertToPng(images, jpeg), size ? { size } : {});
            }
          }
          break;
        }
        case "behaviorPackIcon":
        case "resourcePackIcon":
        case "textureIcon":
          changes[kind] = uploaded(image, await convertToPng(images, file), size ? { size } : {});
          break;
        case "panorama":
          changes.panorama = uploaded(image, file);
          changes.customPanorama = true;
          break;
        case "keyArt": {
          const keyArt = uploaded(image, file);
          changes.keyArt = keyArt;
          changes.customKeyArt = true;
          // A dynamic world has no world icon of its own to follow the key art.
          if (project.worldPack) changes.worldIcon = await downscaleImage(images, keyArt, 800, 450, "image/jpeg");
          break;
        }
        case "partnerArt":
          changes.partnerArt = uploaded(image, file);
          break;
      }
    } catch (failure) {
      fresh.forEach((src) => images.release(src));
      throw failure;
    }
    const replaced: (Art | null)[] = [];
    const changed = changeArts(project.uuid, (arts) => {
      for (const key of Object.keys(changes) as (keyof Arts)[]) {
        const previous = arts[key];
        if (previous && typeof previous === "object" && !Array.isArray(previous)) replaced.push(previous as Art);
      }
      return changes;
    });
    if (!changed) {
      fresh.forEach((src) => images.release(src));
      return { success: false, message: ART_MESSAGES.noPack };
    }
    // A replaced image's address is no longer shown; the shared default partner art's is.
    for (const art of replaced) if (!isDefaultPartnerArt(art)) releaseUrl(art?.url_blob_path);
    return { success: true };
  }

  return {
    onKeyArtFileChange: async (input, kind, mode) => {
      const first = filesOf(input, mode)[0];
      if (!first) return { success: false, message: ART_MESSAGES.noFileFound };
      try {
        const project = get().project;
        const file = await inStoredFormat(safelyNamed(first, project ? artFileNames(project.arts) : []), kind);
        if (!get().project) {
          get().addError("[processing] [onKeyArtFileChange] → No project found to change key art file.");
          return { success: false, message: ART_MESSAGES.noPack };
        }
        return await takeSingle(file, kind, get().project!);
      } catch (failure) {
        get().addError("[processing] [onKeyArtFileChange] → Error processing files | ", failure);
        return { success: false, message: ART_MESSAGES.unknown };
      }
    },

    onUploadMultipleArtFiles: async (input, kind, mode) => {
      const files = filesOf(input, mode);
      if (files.length === 0) return [{ message: ART_MESSAGES.noFileFound }];
      if (mode === "form" && input && "preventDefault" in input) input.preventDefault?.();
      const project = get().project;
      if (!project) return [{ message: ART_MESSAGES.noPack }];
      const failures: ArtFailure[] = [];
      const takenArts: Art[] = [];
      const storeCopies: Art[] = [];
      const counts = {
        storeArts: project.arts.storeArts.length,
        favourites: project.arts.marketingArts.filter((art) => artOf(art)?.favorite).length,
      };
      const names = artFileNames(project.arts);
      try {
        for (const picked of files) {
          if (!isAcceptedImageName(picked.name)) {
            failures.push({ message: ART_MESSAGES.invalidFormat });
            continue;
          }
          // A file that cannot be decoded, also while it is turned into a JPEG, fails alone.
          let file: File;
          let image: DecodedImage;
          try {
            file = await inStoredFormat(safelyNamed(picked, names), kind);
            image = await images.load(file);
          } catch {
            failures.push({ message: ART_MESSAGES.undecodable, fileName: picked.name });
            continue;
          }
          const admission = admitUpload(kind, counts, file.name, image.width, image.height);
          if (admission.verdict !== "take") {
            images.release(image.src);
            failures.push(admission.failure);
            if (admission.verdict === "stop") break;
            continue;
          }
          names.push(file.name);
          if (kind === "storeArts") {
            takenArts.push(uploaded(image, file));
            counts.storeArts++;
            continue;
          }
          const favorite = admission.favorite ?? false;
          if (favorite) counts.favourites++;
          const pair_id = deps.uuid();
          const record = uploaded(image, file, { favorite, pair_id });
          takenArts.push(record);
          storeCopies.push({ ...(await downscaleImage(images, record, 800, 450)), pair_id });
        }
      } catch (failure) {
        takenArts.forEach((art) => images.release(art.url_blob_path));
        get().addError("[processing] [onUploadMultipleArtFiles] → Error processing files | ", failure);
        return [{ message: ART_MESSAGES.unknown }];
      }
      if (takenArts.length === 0) return failures;
      const changed = changeArts(project.uuid, (arts) =>
        kind === "storeArts"
          ? { storeArts: [...arts.storeArts, ...takenArts] }
          : { marketingArts: [...arts.marketingArts, ...takenArts], storeArts: [...arts.storeArts, ...storeCopies] },
      );
      if (!changed) {
        takenArts.forEach((art) => images.release(art.url_blob_path));
        return [{ message: ART_MESSAGES.noPack }];
      }
      return failures;
    },

    duplicateDefaultIcon: async (kind) => {
      const project = get().project;
      if (!project) {
        get().addError("[duplicate] [duplicateDefaultIcon] → No project found to duplicate the icon in.");
        return { success: false };
      }
      const packIcon = artOf(project.arts.packIcon);
      const worldIcon = artOf(project.arts.worldIcon);
      if (!packIcon && !worldIcon) {
        get().notify.error("No Pack Icon found to duplicate.");
        return { success: false };
      }
      try {
        const file =
          packIcon?.file instanceof File
            ? packIcon.file
            : (await downscaleImage(images, (packIcon ?? worldIcon)!, 256, 256, "image/jpeg")).file;
        if (!(file instanceof File)) return { success: false };
        const result = await get().onKeyArtFileChange({ target: { files: [file] } }, kind, "form");
        return { success: result.success };
      } catch (failure) {
        get().addError("[duplicate] [duplicateDefaultIcon] → Error duplicating default icon | ", failure);
        return { success: false };
      }
    },

    toggleFavouriteMarketingArt: (index) => {
      const project = get().project;
      if (!project || !Number.isInteger(index) || index < 0 || index >= project.arts.marketingArts.length) return;
      changeArts(project.uuid, (arts) => ({
        marketingArts: arts.marketingArts.map((art, at) =>
          at === index ? { ...art, favorite: !artOf(art)?.favorite } : art,
        ),
      }));
    },

    moveArt: (kind, from, to) => {
      const project = get().project;
      if (!project || (kind !== "marketingArts" && kind !== "storeArts")) return;
      // Lists paired by place are paired by id first: the move puts one out of step with the other.
      changeArts(project.uuid, (arts) => moveArt(withPairIds(arts, deps.uuid), kind, from, to));
    },

    deleteArt: async (kind, index) => {
      const project = get().project;
      if (!project) {
        get().addError("[deleteArt] → No project found to delete art from.");
        return;
      }
      const arts = project.arts;
      switch (kind) {
        case "keyArt":
          return removeSingles(["keyArt", "thumbnail", "worldIcon"], { customKeyArt: false });
        case "panorama":
          return removeSingles(["panorama"], { customPanorama: false });
        case "marketingArts":
        case "storeArts": {
          const list = arts[kind];
          if (index === undefined || !Number.isInteger(index) || index < 0 || index >= list.length) return;
          // Taken out at once, before any wait, so the next delete or move by index sees this one done.
          // A store screenshot deleted alone puts the lists out of step: they are paired by id first.
          const lists = kind === "storeArts" ? withPairIds(arts, deps.uuid) : arts;
          const removed = [artOf(list[index])];
          const change: Partial<Arts> = {
            marketingArts: lists.marketingArts,
            storeArts: lists.storeArts,
            [kind]: lists[kind].filter((_, at) => at !== index),
          };
          const partner = kind === "marketingArts" ? storeShotOf(lists, index) : -1;
          if (partner !== -1) {
            removed.push(artOf(lists.storeArts[partner]));
            change.storeArts = lists.storeArts.filter((_, at) => at !== partner);
          }
          changeArts(project.uuid, () => change);
          return discard(removed, project);
        }
        default:
          return removeSingles([kind]);
      }
    },

    deletePackPropsByType: async (packType) => {
      const project = get().project;
      if (!project) return;
      const own: SingleArtKind[] =
        project.packType === packType ? ["keyArt", "partnerArt", "packIcon", "thumbnail"] : [];
      if (packType === "world" || packType === "dynamic_world") {
        await removeSingles(["panorama", "worldIcon", "behaviorPackIcon", "resourcePackIcon", ...own], {}, [
          "storeArts",
          "marketingArts",
        ]);
      } else if (packType === "skin") {
        const { skin, skinOptions, editingSkin } = skinSessionState();
        set({ skin, skinOptions, editingSkin } as Partial<AppStore>);
        await removeSingles(own);
      }
    },

    resetArtFiles: async () => {
      const project = get().project;
      if (!project) return false;
      const arts = project.arts;
      const removed = [
        ...SINGLE_ART_KINDS.filter((kind) => kind !== "textureIcon").map((kind) => artOf(arts[kind])),
        ...arts.marketingArts.map(artOf),
        ...arts.storeArts.map(artOf),
      ].filter((art): art is Art => !!art && !!art.url_blob_path && !isDefaultPartnerArt(art));
      const cleared: Partial<Arts> = { marketingArts: [], storeArts: [], customKeyArt: true, customPanorama: true };
      for (const kind of SINGLE_ART_KINDS) cleared[kind] = null;
      changeArts(project.uuid, () => cleared);
      await discard(removed, project);
      return true;
    },

    deleteArtFile: async (path) => {
      if (!path) return true;
      const project = get().project;
      if (!isDesktopShell() || !project || path.includes(DEFAULT_PARTNER_ART_FILE)) return true;
      try {
        const file = path.startsWith("/") ? path : joinPath(await appDataDir(), path);
        // Artwork files live in the project's package tree; nothing outside it is removed for an art.
        if (!isInsideFolder(file, await projectOutFolder(project.uuid))) {
          get().addWarn("[delete] [deleteArtFile] → Not deleting a file outside the project | ", path);
          return true;
        }
        await get().writeIntoTree(project.uuid, async () => {
          // A run that ended meanwhile may have written another image of the artwork under this name.
          if (await ownedByAnArt(file)) return;
          if (await fs.exists(file)) await fs.remove(file);
        });
      } catch (failure) {
        get().addWarn("[delete] [deleteArtFile] → Error deleting file | ", path, failure);
      }
      return true;
    },
  };
};
