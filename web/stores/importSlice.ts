// The import slice: the state the import dialog shows, and the run that turns a picked archive or
// folder into the open project. Files are unpacked or copied into a staging folder first, so a
// run that fails leaves the open project and its package tree as they were.
import { canvasBackend } from "@/lib/art/canvasBackend";
import { failureCause } from "@/lib/failureCause";
import { convertToJpg, convertToPng } from "@/lib/art/imageCodec";
import { convertPsdToJpeg, psdJpegName } from "@/lib/art/psd";
import { failureText } from "@/lib/errors";
import type { ImportFlags, ImportMode, ImportPackAnalysis, InitialAnalyzeResult } from "@/lib/import/analysisRecords";
import { lastSegment } from "@/lib/import/entryList";
import { fileSource } from "@/lib/import/fileSource";
import { analyzeArchiveApart } from "@/lib/import/analysisClient";
import type { ArchiveAnalysis } from "@/lib/import/archiveAnalysis";
import {
  analyzePick,
  NO_IMPORT_FLAGS,
  failureMessage,
  analysisForMode,
  getPackTypeFromAnalysis,
  isValidPack,
  proposeImportFlags,
  type AnalysisOutcome,
} from "@/lib/import/importAnalysis";
import {
  addonMovesIntoWorld,
  importedArts,
  unpackPlan,
  worldPackFolderPath,
  type PlacedProject,
  type UnpackPlan,
} from "@/lib/import/importRecord";
import { migrateProjects } from "@/lib/import/merge";
import { loadSkinFiles } from "@/lib/import/skinFiles";
import { skinsLeftOutMessage, type SkinLeftOut } from "@/lib/import/skinsLeftOut";
import { openFolderPick, type Pick as PackPick } from "@/lib/import/openPick";
import { archiveSource, withInnerArchives } from "@/lib/import/packSource";
import { archiveOfEntries } from "@/lib/import/zipReader";
import * as readers from "@/lib/import/packReaders";
import { isInside, joinPath } from "@/lib/paths";
import { projectFolder, projectsFolder } from "@/lib/project/folders";
import type {
  AddonPack,
  ArtRecord,
  Arts,
  PackContent,
  PageFile,
  Project,
  SkinPack,
  WorldPack,
} from "@/lib/project/model";
import { CreationType } from "@/lib/project/packTypes";
import { commands, convertFileSrc, dialog, fs, isDesktopShell } from "@/lib/shell";
import { STEVE_SKIN } from "@/lib/skins/defaultSkins";
import { stepIndexOf } from "@/lib/steps";
import { moveToStep, useStepsStore } from "./stepsStore";
import type { AppStore, Slice } from "./types";

export const ImportStatus = { IMPORTING: 0, IMPORTED: 1, NOT_ALLOWED_TO_IMPORT: 2, ERROR_WHILE_IMPORTING: 3 } as const;
export type ImportStatus = (typeof ImportStatus)[keyof typeof ImportStatus];

export const IMPORT_ITEMS = [
  "skinPack",
  "addonPack",
  "texturePack",
  "worldPack",
  "dynamicWorldPack",
  "marketingArts",
  "storeArts",
  "worldBehaviorPack",
  "worldResourcePack",
] as const;
export type ImportItem = (typeof IMPORT_ITEMS)[number];

export interface ImportState {
  packAnalysis: ImportPackAnalysis | null;
  initialAnalyzeResult: InitialAnalyzeResult | null;
  packFilePath: string | null;
  acceptedImport: boolean;
  fileLoaded: boolean;
  importing: boolean;
  importFlags: ImportFlags;
  importStatus: Record<ImportItem, ImportStatus>;
  foundErrors: boolean;
}

export const DEFAULT_IMPORT_STATE = (): ImportState => ({
  packAnalysis: null,
  initialAnalyzeResult: null,
  packFilePath: null,
  acceptedImport: false,
  fileLoaded: false,
  importing: false,
  importFlags: { ...NO_IMPORT_FLAGS },
  importStatus: Object.fromEntries(IMPORT_ITEMS.map((item) => [item, ImportStatus.NOT_ALLOWED_TO_IMPORT])) as Record<
    ImportItem,
    ImportStatus
  >,
  foundErrors: false,
});

export interface ImportResult {
  packAnalysis: ImportPackAnalysis | null;
  initialAnalyzeResult: InitialAnalyzeResult | null;
  error: { message: string } | null;
}

export interface ImportSlice {
  importState: ImportState;
  /** The last analysed pick, read by the pack readers; replaced by every analysis. */
  importedPick: PackPick | null;
  /** Why the last pick could not be opened or analysed, translated; null when it could. */
  importPickError: string | null;
  /**
   * Set from a finished import until the start page has given way to the project's: the page
   * being left keeps still meanwhile, since its repaints would hold back the one that replaces it.
   */
  importLeavingHome: boolean;
  setImportLeavingHome: (leaving: boolean) => void;
  setImportFlag: (flag: keyof ImportFlags, value: boolean) => void;
  setImportFlags: (flags: Partial<ImportFlags>) => void;
  setImportStatus: (item: ImportItem, status: ImportStatus) => void;
  setImportValue: <K extends keyof ImportState>(field: K, value: ImportState[K]) => void;
  resetImport: () => void;
  getImportState: () => ImportState;
  /** Asks for a file or folder and analyses it; true when it holds something to import. */
  openFileOrFolder: (mode: ImportMode, isFolder: boolean) => Promise<boolean>;
  importPack: (
    mode: ImportMode,
    analysis?: ImportPackAnalysis,
    initial?: InitialAnalyzeResult,
  ) => Promise<ImportResult>;
}

/** The import slice's part of a session reset. */
export const importSessionState = (): Pick<
  AppStore,
  "importState" | "importedPick" | "importPickError" | "importLeavingHome"
> => ({
  importState: DEFAULT_IMPORT_STATE(),
  importedPick: null,
  importPickError: null,
  importLeavingHome: false,
});

export const PACK_FILTER = {
  name: "Minecraft Pack",
  extensions: ["mctemplate", "mcworld", "zip", "rar", "mcaddon", "mcpack"],
};

const STAGING_FOLDER = "import-staging";

type AnalysedPick =
  { ok: true; pick: PackPick; analysed: AnalysisOutcome } | { ok: false; key: string; values: Record<string, string> };

class ImportFailure extends Error {
  constructor(
    readonly key: string,
    readonly values: Record<string, string> = {},
    /** What is wrong, shown after the message of what failed. */
    readonly cause?: { key: string; values: Record<string, string> },
  ) {
    super(key);
  }
}

/** Where a new project's files go, chosen before its packs are read. */
interface NewProjectPlace {
  uuid: string;
  basePath: string;
}

/** An unpack or copy into the staging folder, started, and the plan it follows. */
interface StagedUnpack {
  plan: Extract<UnpackPlan, { ok: true }>;
  staging: string;
  stagedTarget: string;
  /** False when the folder could not be prepared or the unpack or copy failed. */
  unpacked: Promise<boolean>;
  /** Settles once the native side has been asked to unpack or copy, or the folder could not be prepared. */
  asked: Promise<void>;
}

/** The world the import reads out of the pick, if any: a pick that is both kinds of world is neither. */
function importedWorldField(analysis: ImportPackAnalysis, flags: ImportFlags): "worldPack" | "dynamicWorldPack" | null {
  if (analysis.isWorldPack && flags.worldPack && !analysis.isDynamicWorldPack) return "worldPack";
  if (flags.dynamicWorldPack && analysis.isDynamicWorldPack && !analysis.isWorldPack) return "dynamicWorldPack";
  return null;
}

const samePlan = (a: UnpackPlan, b: UnpackPlan) => JSON.stringify(a) === JSON.stringify(b);

interface ImportedPacks {
  skinPack: SkinPack | null;
  worldPack: Partial<WorldPack> | null;
  dynamicWorldPack: Partial<WorldPack> | null;
  texturePack: PackContent | null;
  addonPack: Partial<AddonPack> | null;
}

/**
 * Moves everything below `from` into `to`, replacing files of the same name; folders meet.
 * Answers true when `to` did not exist and `from` itself was renamed into its place.
 */
async function moveTree(from: string, to: string): Promise<boolean> {
  if (!(await fs.exists(to))) {
    await fs.rename(from, to);
    return true;
  }
  for (const entry of await fs.readDir(from)) {
    const source = joinPath(from, entry.name);
    const target = joinPath(to, entry.name);
    if (entry.isDirectory && !entry.isSymlink && (await fs.exists(target))) {
      const info = await fs.stat(target);
      if (info.isDirectory) {
        await moveTree(source, target);
        continue;
      }
    }
    if (await fs.exists(target)) await fs.remove(target, { recursive: true });
    await fs.rename(source, target);
  }
  return false;
}

function followSteps(project: Project): void {
  useStepsStore.getState().setSidebarSteps(project.packType);
  const path = typeof window === "undefined" ? "/" : window.location.pathname;
  const index = stepIndexOf(useStepsStore.getState().sidebarSteps.stepsPath, path);
  moveToStep(index === -1 ? 1 : index);
}

export const createImportSlice: Slice<ImportSlice> = (deps) => (set, get) => {
  const updateState = (change: Partial<ImportState>) =>
    set((state) => ({ importState: { ...state.importState, ...change } }));
  const setStatus = (item: ImportItem, status: ImportStatus) =>
    set((state) => ({
      importState: { ...state.importState, importStatus: { ...state.importState.importStatus, [item]: status } },
    }));
  const translate = (key: string, values: Record<string, string> = {}) => get().t(key, values);
  // A refusal names pack types as the creator sees them on the start page.
  const packTypeNames = (values: Record<string, string>) =>
    Object.fromEntries(Object.entries(values).map(([name, type]) => [name, translate(`home.${type}`)]));

  /** Runs one pack reader with its status; a failed read ends the run. */
  async function readPack<T>(
    item: ImportItem,
    failureKey: string,
    read: () => Promise<readers.ReaderAnswer<T>>,
  ): Promise<T> {
    setStatus(item, ImportStatus.IMPORTING);
    const answer = await read();
    if (answer.error || answer.response === null) {
      setStatus(item, ImportStatus.ERROR_WHILE_IMPORTING);
      const broken = answer.brokenManifest;
      throw new ImportFailure(
        failureKey,
        {},
        broken ? failureMessage({ kind: "brokenManifest", ...broken }) : undefined,
      );
    }
    setStatus(item, ImportStatus.IMPORTED);
    return answer.response;
  }

  const readerLog = {
    info: (message: string, ...values: unknown[]) => get().addInfo(message, ...values),
    error: (message: string, ...values: unknown[]) => get().addError(message, ...values),
    debug: (message: string, ...values: unknown[]) => get().addDebug(message, ...values),
    warn: (message: string, ...values: unknown[]) => get().addWarn(message, ...values),
  };

  async function readPacks(analysis: ImportPackAnalysis, mode: ImportMode, pick: PackPick): Promise<ImportedPacks> {
    const flags = get().importState.importFlags;
    const prefix = analysis.hasContent ? analysis.pathToReplace : null;
    const source = pick.source;
    const options = { log: readerLog };
    const behavior = () =>
      readPack("worldBehaviorPack", "pack.errors.import.bpFailed", () =>
        readers.importBehaviorPack(source, analysis.behaviorPack, prefix, options),
      );
    const resource = () =>
      readPack("worldResourcePack", "pack.errors.import.rpFailed", () =>
        readers.importResourcePack(source, analysis.resourcePack, prefix, options),
      );
    const packs: ImportedPacks = {
      skinPack: null,
      worldPack: null,
      dynamicWorldPack: null,
      texturePack: null,
      addonPack: null,
    };
    // A pack read from an archive is marked as held in the tree, which the unpack below fills.
    const asContent = (read: readers.PackRecordRead) =>
      ({ ...read, file: read.file as unknown as PageFile }) as PackContent;

    if (analysis.isAddonPack && flags.addonPack) {
      packs.addonPack = {};
      if (analysis.hasBehaviorPack && flags.worldBehaviorPack)
        packs.addonPack.behaviorPack = asContent(await behavior());
      if (analysis.hasResourcePack && flags.worldResourcePack)
        packs.addonPack.resourcePack = asContent(await resource());
    }
    if (analysis.isSkinPack && flags.skinPack) {
      const read = await readPack("skinPack", "pack.errors.import.skinFailed", () =>
        readers.importSkinPack(source, analysis.skinPackPaths, prefix, options),
      );
      packs.skinPack = read as unknown as SkinPack;
    }
    const readWorld = async (field: "worldPack" | "dynamicWorldPack") => {
      const dynamic = field === "dynamicWorldPack";
      const world = await readPack(
        field,
        dynamic ? "pack.errors.import.dwpFailed" : "pack.errors.import.worldFailed",
        () =>
          (dynamic ? readers.importDynamicWorldPack : readers.importWorldPack)(
            source,
            analysis.worldPackFilePaths,
            prefix,
            options,
          ),
      );
      const record: Partial<WorldPack> = { world: asContent(world) };
      const inWorld = (read: readers.PackRecordRead, kind: "behavior_packs" | "resource_packs") => ({
        ...asContent(read),
        filePath: worldPackFolderPath(kind, read.folderName),
      });
      if (analysis.hasBehaviorPack && flags.worldBehaviorPack)
        record.behaviorPack = inWorld(await behavior(), "behavior_packs");
      if (analysis.hasResourcePack && flags.worldResourcePack && !analysis.isTexturePack)
        record.resourcePack = inWorld(await resource(), "resource_packs");
      packs[field] = record;
    };
    const world = importedWorldField(analysis, flags);
    if (world) await readWorld(world);

    if (analysis.isTexturePack && flags.texturePack) {
      const packFailure =
        mode === "ADDON" || mode === "WORLD" || mode === "DYNAMIC_WORLD"
          ? "pack.errors.import.rpFailed"
          : "pack.errors.import.textureFailed";
      const texture = asContent(
        await readPack("texturePack", packFailure, () =>
          readers.importResourcePack(source, analysis.resourcePack, prefix, options),
        ),
      );
      const moveIcon = () => {
        if (analysis.arts.textureIcon) analysis.arts.resourcePackIcon = analysis.arts.textureIcon;
        analysis.arts.textureIcon = null;
      };
      if (mode === "ADDON") {
        packs.addonPack = { resourcePack: texture };
        analysis.isAddonPack = analysis.hasResourcePack = true;
        moveIcon();
        setStatus("worldResourcePack", ImportStatus.IMPORTED);
        setStatus("addonPack", ImportStatus.IMPORTED);
      } else if (mode === "NORMAL" || mode === "TEXTURE") {
        packs.texturePack = texture;
        if (mode === "TEXTURE") analysis.isTexturePack = true;
      } else if (mode === "WORLD" || mode === "DYNAMIC_WORLD") {
        const field = mode === "WORLD" ? "worldPack" : "dynamicWorldPack";
        // It lands in the world's own pack folder, so its record points there.
        packs[field] = {
          resourcePack: { ...texture, filePath: worldPackFolderPath("resource_packs", texture.folderName) },
        };
        if (mode === "WORLD") analysis.isWorldPack = true;
        else analysis.isDynamicWorldPack = true;
        moveIcon();
        setStatus("worldResourcePack", ImportStatus.IMPORTED);
      }
    }
    setStatus("marketingArts", ImportStatus.IMPORTED);
    setStatus("storeArts", ImportStatus.IMPORTED);
    return packs;
  }

  /** Items whose files come with the unpack or copy: they did not arrive when it failed. */
  function markUnpackFailed(): void {
    const statuses = get().importState.importStatus;
    for (const item of IMPORT_ITEMS)
      if (statuses[item] === ImportStatus.IMPORTED) setStatus(item, ImportStatus.ERROR_WHILE_IMPORTING);
  }

  // Why the last unpack or copy was refused, for the toast to say where it can.
  let unpackFailure: unknown;

  async function unpackInto(target: string, plan: Extract<UnpackPlan, { ok: true }>, pick: PackPick): Promise<boolean> {
    const source = plan.sourcePath;
    const pathToReplace = plan.pathToReplace;
    const prefix = pathToReplace === undefined ? {} : { pathToReplace };
    const routed = plan.packFolders ? { packFolders: plan.packFolders } : {};
    const inner = pick.innerArchives?.length ? { innerArchives: [...pick.innerArchives] } : {};
    const answer = pick.source.isFolder
      ? commands.copyFolder({ sourcePath: source, targetPath: target, ...prefix, ...routed })
      : plan.packFolders
        ? commands.decompressAddonZipFile({
            filePath: source,
            fileTargetPath: target,
            deleteFile: false,
            ...prefix,
            ...routed,
            ...inner,
          })
        : commands.decompressZipFile({
            filePath: source,
            fileTargetPath: target,
            deleteFile: false,
            pathToReplace,
            ...(plan.onlyPathToReplace && { onlyPathToReplace: true }),
            ...inner,
          });
    return answer.then(
      (value) => (typeof value === "boolean" ? value : true),
      (failure: unknown) => {
        get().addError("[import] [unpack] → The unpack or copy was refused", failureText(failure));
        unpackFailure = failure;
        return false;
      },
    );
  }

  const unpackToastId = (pick: PackPick) => (pick.source.isFolder ? "clonning-folder" : "unzipping-file");

  /**
   * Prepares the staging folder below `basePath` and starts the unpack or copy into it. Below a
   * new project's folder, which nothing has made yet, there is no earlier staging folder to remove.
   */
  function startUnpack(
    basePath: string,
    plan: Extract<UnpackPlan, { ok: true }>,
    pick: PackPick,
    folderIsNew = false,
  ): StagedUnpack {
    const staging = joinPath(basePath, STAGING_FOLDER);
    const stagedTarget = plan.folder === "" ? staging : joinPath(staging, plan.folder);
    const toastId = unpackToastId(pick);
    let markAsked = () => {};
    const asked = new Promise<void>((resolve) => (markAsked = resolve));
    const unpacking = async () => {
      try {
        if (!folderIsNew && (await fs.exists(staging))) await fs.remove(staging, { recursive: true });
        await fs.mkdir(stagedTarget, { recursive: true });
        const answer = unpackInto(stagedTarget + "/", plan, pick);
        markAsked();
        // Drawing the window's first toast holds the page's thread for a frame or more: it is
        // drawn while the native side unpacks, not between the calls that come before.
        get().notify.loading(translate(pick.source.isFolder ? "bw.clonningFolder" : "bw.unzippingFile"), {
          id: toastId,
        });
        return await answer;
      } catch (failure) {
        get().addError("[import] [unpack] → Preparing the staging folder failed", failureText(failure));
        return false;
      } finally {
        markAsked();
      }
    };
    const unpacked = unpacking().then((done) => {
      // The toast speaks of the unpack alone, so it leaves when the unpack ends, while the rest of
      // the import goes on; the dialog's busy Import button still says the import is under way.
      if (get().importState.importing) get().notify.dismiss(toastId);
      return done;
    });
    return { plan, staging, stagedTarget, unpacked, asked };
  }

  /**
   * Ends an unpack into a new project's folder that the import will not use: once the native side
   * has stopped writing, the folder goes, so a read that fails or a refused pack leaves nothing.
   */
  async function abandonUnpack(staged: StagedUnpack, basePath: string, pick: PackPick): Promise<void> {
    await staged.unpacked;
    unpackFailure = undefined;
    await fs.remove(basePath, { recursive: true }).catch(() => undefined);
    get().notify.dismiss(unpackToastId(pick));
  }

  /**
   * The unpack of a new project started before its packs are read, when the plan can be known
   * then: where the files go depends on the analysis, the mode and whether a world is imported,
   * not on what the packs hold. The plan is made again once the project is built, and the early
   * unpack is used only when the two are the same.
   */
  function startEarlyUnpack(
    place: NewProjectPlace,
    analysis: ImportPackAnalysis,
    initial: InitialAnalyzeResult,
    mode: ImportMode,
    pick: PackPick,
  ): StagedUnpack | null {
    const world = importedWorldField(analysis, get().importState.importFlags);
    const expected: PlacedProject = {
      packType: getPackTypeFromAnalysis(analysis),
      worldPack: world === "worldPack" ? {} : null,
      dynamicWorldPack: world === "dynamicWorldPack" ? {} : null,
    };
    const plan = unpackPlan(expected, analysis, initial, mode);
    return plan.ok ? startUnpack(place.basePath, plan, pick, true) : null;
  }

  /** Removes the old file of every art the import replaces, if it lies in the package tree. */
  async function removeReplacedArts(replaced: { kind: string; art: ArtRecord }[], outPath: string): Promise<void> {
    for (const { kind, art } of replaced) {
      const local =
        typeof art.local_path === "string" && art.local_path
          ? art.local_path
          : art.path
            ? joinPath(outPath, art.path)
            : "";
      if (!local || !isInside(local, outPath)) continue;
      try {
        if (await fs.exists(local)) await fs.remove(local);
      } catch (failure) {
        get().addWarn(`[merge] [mergeArts] → Failed to delete ${kind} | `, failureText(failure));
      }
    }
  }

  async function loadArt(
    art: ArtRecord,
    outPath: string,
    convert: "psd" | "jpg" | "png" | null,
    label: string,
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
        const jpeg = await convertPsdToJpeg(canvasBackend, read);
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
      if (convert === "jpg") file = await convertToJpg(canvasBackend, read);
      if (convert === "png") file = await convertToPng(canvasBackend, read);
      return { ...art, local_path: local, virtual_path: convertFileSrc(local), file, url_blob_path: url };
    } catch (failure) {
      get().addError(
        `[${label}] [fixArts] → Error importing ${label.replace(/^fix/, "").toLowerCase()} | ${path}`,
        failureText(failure),
      );
      return { ...art, local_path: local, virtual_path: convertFileSrc(local) };
    }
  }

  /** Reloads the imported artwork and skins from the package tree. */
  async function fixArts(): Promise<void> {
    const project = get().project;
    if (!project) return get().addError("[fixingArts] [fixArts] → Project is null");
    const outPath = project.paths.outPath;
    const flags = get().importState.importFlags;
    const arts: Arts = { ...project.arts };
    const single = (kind: keyof Arts, allowed: boolean, convert: "psd" | "jpg" | "png" | null, label: string) => {
      const art = arts[kind] as ArtRecord | null;
      if (!allowed || !art) return Promise.resolve();
      if (kind === "partnerArt" && (art.path ?? "").includes("defaultPartnerArt.jpg")) return Promise.resolve();
      return loadArt(art, outPath, convert, label).then(
        (loaded) => void ((arts as unknown as Record<string, unknown>)[kind] = loaded),
      );
    };
    const list = (kind: "marketingArts" | "storeArts", label: string) =>
      flags.arts
        ? Promise.all(arts[kind].map((art) => loadArt(art, outPath, null, label))).then(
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
    const skinPack = project.skinPack ? await loadSkins(project.skinPack, outPath) : null;
    const stillOpen = get().updateProject((current) =>
      current.uuid === project.uuid ? { ...current, arts, ...(skinPack ? { skinPack } : {}) } : current,
    );
    if (!stillOpen) return;
    get().updateSkin({ ...(skinPack?.skinList[0] ?? STEVE_SKIN) });
  }

  // A skin that does not arrive is said where the creator looks, not only in the log.
  function tellSkinsLeftOut(leftOut: readonly SkinLeftOut[]): void {
    const message = skinsLeftOutMessage(leftOut);
    if (!message) return;
    const text = [message, message.more].flatMap((part) => (part ? [translate(part.key, part.values)] : [])).join(" ");
    get().notify.error(text, { closeButton: true, id: "skins-left-out" });
  }

  async function loadSkins(pack: SkinPack, outPath: string): Promise<SkinPack> {
    const loaded = await loadSkinFiles(
      pack,
      outPath,
      (message, ...values) => get().addError(message, ...values),
      tellSkinsLeftOut,
    );
    if (!loaded.ok) throw loaded.failure;
    return loaded.pack;
  }

  // The folder of every project is the same for the whole run. It is asked for while a pick is
  // analysed, so that an import does not wait for it before its unpack can start; a lookup that
  // failed is asked again.
  let projectsRoot: string | null = null;
  const projectsRootPath = async (): Promise<string> => (projectsRoot ??= await projectsFolder());

  function newProjectPlaceIn(root: string): NewProjectPlace {
    const uuid = deps.uuid();
    return { uuid, basePath: joinPath(root, uuid) };
  }

  /**
   * The imported record, before it is merged: the open project's identity, or a new one (`fresh`
   * when it was chosen before the packs were read).
   */
  async function importedRecord(
    analysis: ImportPackAnalysis,
    initial: InitialAnalyzeResult,
    packs: ImportedPacks,
    fresh: NewProjectPlace | null,
  ): Promise<Project> {
    const open = get().project;
    const now = deps.now();
    const uuid = open?.uuid || fresh?.uuid || deps.uuid();
    const basePath = open?.paths.basePath || fresh?.basePath || (await projectFolder(uuid));
    const outPath = open?.paths.outPath || joinPath(basePath, "out");
    return {
      uuid,
      packType: open?.packType ?? "none",
      dateCreated: open?.dateCreated ?? now,
      dateUpdated: now,
      skinPack: packs.skinPack,
      worldPack: packs.worldPack as WorldPack | null,
      dynamicWorldPack: packs.dynamicWorldPack as WorldPack | null,
      texturePack: packs.texturePack,
      addonPack: packs.addonPack as AddonPack | null,
      arts: importedArts(analysis),
      paths: { basePath, outPath, fileOrFolderPath: analysis.fileOrFolderPath },
      packAnalysis: analysis,
      initialAnalyzeResult: initial as unknown as Record<string, unknown>,
      creationType: CreationType.IMPORT,
    };
  }

  const brokenAnalysis = (path: string, failure: unknown): AnalysisOutcome => ({
    ok: false,
    failure: { kind: "brokenManifest", name: path, reason: "unreadable", detail: failureText(failure) },
  });

  async function analyzeFolder(path: string, found: () => void): Promise<AnalysedPick> {
    const opened = await openFolderPick(path, fs.readDir, (file, length) => fs.readFileRange(file, 0, length));
    if (!opened.ok) return opened;
    found();
    const analysed = await analyzePick(opened.pick.source, opened.pick.names, { log: readerLog }).catch(
      (failure: unknown) => brokenAnalysis(path, failure),
    );
    return { ok: true, pick: opened.pick, analysed };
  }

  // The archive is analysed away from the page; the page keeps only the entries its readers read.
  async function analyzeArchiveFile(path: string, found: () => void): Promise<AnalysedPick> {
    const source = await fileSource(path);
    if (!source.ok) return { ok: false, key: "pack.errors.import.unreadableArchive", values: { reason: source.error } };
    const answer = await analyzeArchiveApart(path, source.value, readerLog, found).catch(
      (failure: unknown): ArchiveAnalysis => ({
        ok: true,
        outcome: brokenAnalysis(path, failure),
        readerEntries: [],
        innerArchives: [],
      }),
    );
    if (!answer.ok) return answer;
    const archive = archiveOfEntries(source.value, answer.readerEntries);
    // The packs inside the archive's own archives are read natively, an entry at a time.
    const packSource = withInnerArchives(archiveSource(archive, path), answer.innerArchives, {
      read: (within, name) => fs.readArchiveEntry(path, name, within),
      lines: (within, name, keys) => fs.readArchiveEntryLines(path, name, keys, within),
    });
    return {
      ok: true,
      pick: { source: packSource, names: archive.paths, innerArchives: answer.innerArchives },
      analysed: answer.outcome,
    };
  }

  let running = false;

  async function runImport(
    mode: ImportMode,
    analysisArg?: ImportPackAnalysis,
    initialArg?: InitialAnalyzeResult,
  ): Promise<ImportResult> {
    const state = get().importState;
    const given = analysisArg ?? state.packAnalysis;
    const initial = initialArg ?? state.initialAnalyzeResult;
    if (!given || !initial) throw new ImportFailure("pack.errors.import.missingPackAnalysis");
    const pick = get().importedPick;
    if (!pick) throw new ImportFailure("pack.errors.import.finishFailed");
    // The readers' mode rules change the analysis; the one the dialog shows stays as it was found.
    const analysis: ImportPackAnalysis = analysisForMode(structuredClone(given), mode);
    const opened = get().project;
    // A new project's folder is its own, which nothing else reads or writes: its unpack runs
    // while the page reads the packs out of the archive. With its place known, the unpack's first
    // call goes out before the page draws the dialog's busy state, not after.
    const fresh = opened ? null : newProjectPlaceIn(projectsRoot ?? (await projectsRootPath()));
    let early = fresh ? startEarlyUnpack(fresh, analysis, initial, mode, pick) : null;
    const dropEarly = async () => {
      if (!early || !fresh) return;
      const dropped = early;
      early = null;
      await abandonUnpack(dropped, fresh.basePath, pick);
    };
    let packs: ImportedPacks;
    try {
      // Reading the packs holds the page's thread for most of the unpack's time: the few calls that
      // prepare the staging folder would each wait for it, and the unpack would start that much later.
      if (early) await early.asked;
      packs = await readPacks(analysis, mode, pick);
    } catch (failure) {
      await dropEarly();
      throw failure;
    }

    // Builds the project and puts its files into the package tree; answers the toast it showed.
    const place = async (): Promise<string> => {
      const open = get().project;
      const record = await importedRecord(analysis, initial, packs, open ? null : fresh);
      const takeArtwork = get().importState.importFlags.arts;
      const merged = migrateProjects(record, open, {
        mode,
        takeArtwork,
        log: (message, ...values) => get().addInfo(message, ...values),
      });
      if (!merged.ok) throw new ImportFailure(merged.key, packTypeNames(merged.values));
      const project = merged.project;
      if (takeArtwork && !project.arts.partnerArt && get().defaultPartnerArt)
        project.arts = { ...project.arts, partnerArt: get().defaultPartnerArt };
      const plan = unpackPlan(project, analysis, initial, mode);
      if (!plan.ok) throw new ImportFailure("pack.errors.import.unsafeEntry", { name: plan.folder });

      const { basePath, outPath } = project.paths;
      const toastId = unpackToastId(pick);
      const kept = early && !open && samePlan(early.plan, plan) ? early : null;
      if (!kept) await dropEarly();
      early = null;
      const { staging, stagedTarget, unpacked: unpacking } = kept ?? startUnpack(basePath, plan, pick);
      const unpacked = await unpacking;
      if (!unpacked) {
        await fs.remove(open ? staging : basePath, { recursive: true }).catch(() => undefined);
        get().notify.dismiss(toastId);
        markUnpackFailed();
        const cause = failureCause(unpackFailure);
        unpackFailure = undefined;
        if (cause) throw new ImportFailure(cause.key, cause.values);
        throw new ImportFailure(pick.source.isFolder ? "pack.errors.import.cloningFailed" : "bw.unzippingFileError");
      }

      get().addInfo("|IMPORT| [unpack] → Unpacked into the staging folder", stagedTarget);
      for (const [from, to] of addonMovesIntoWorld(project, analysis)) {
        const moved = joinPath(staging, from);
        if (!(await fs.exists(moved))) continue;
        await fs.mkdir(joinPath(staging, to), { recursive: true });
        await moveTree(moved, joinPath(staging, to));
        if (await fs.exists(moved)) await fs.remove(moved, { recursive: true });
      }
      await removeReplacedArts(merged.replacedArts, outPath);
      const movedWhole = await moveTree(staging, outPath);
      get().addInfo("|IMPORT| [unpack] → Moved into the package tree", outPath);
      if (!movedWhole && (await fs.exists(staging))) await fs.remove(staging, { recursive: true });
      get().setProject(project);
      followSteps(project);
      get().addInfo("|IMPORT| [fixArts] → Loading the imported artwork and skins");
      try {
        await fixArts();
      } catch (failure) {
        get().addError("[import] [fixArts] → Loading the imported artwork failed", failureText(failure));
        throw new ImportFailure("pack.errors.import.fixArtsFailed");
      }
      return toastId;
    };
    // An import into the open project is built on, and unpacked into, what a run working on that
    // project's tree leaves; a run started while the import places its files waits for them.
    // Whatever stops the run before the early unpack is taken up, its folder goes with it.
    const toastId = await (opened ? get().workOnTree(opened.uuid, place) : place()).catch(async (failure: unknown) => {
      await dropEarly();
      throw failure;
    });
    try {
      await get().saveAllData();
    } catch (failure) {
      get().addError("[import] [saveProject] → Saving the imported project failed", failureText(failure));
      throw new ImportFailure("pack.errors.import.saveProjectFailed");
    }
    get().notify.dismiss(toastId);
    get().notify.success(translate(pick.source.isFolder ? "bw.clonedFolder" : "bw.unzippedFile"));
    get().setImportedOrEditedProject(true);
    return { packAnalysis: analysis, initialAnalyzeResult: initial, error: null };
  }

  return {
    ...importSessionState(),
    setImportFlag: (flag, value) =>
      set((state) => ({
        importState: { ...state.importState, importFlags: { ...state.importState.importFlags, [flag]: value } },
      })),
    setImportFlags: (flags) =>
      set((state) => ({
        importState: { ...state.importState, importFlags: { ...state.importState.importFlags, ...flags } },
      })),
    setImportStatus: setStatus,
    setImportLeavingHome: (importLeavingHome) => set({ importLeavingHome }),
    setImportValue: (field, value) => updateState({ [field]: value } as Partial<ImportState>),
    resetImport: () => {
      // A run under way keeps its state: the dialog cannot be closed while it runs.
      if (running) return;
      get().addInfo("|IMPORT| [resetImport] → Resetting Import");
      set(importSessionState());
    },
    getImportState: () => get().importState,

    openFileOrFolder: async (mode, isFolder) => {
      if (!isDesktopShell() || running) return false;
      const picked = await dialog.open({
        filters: [PACK_FILTER],
        multiple: false,
        directory: isFolder,
        recursive: isFolder,
      });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (!path) return false;
      void projectsRootPath().catch(() => undefined);
      const found = () =>
        get().addInfo(
          isFolder ? "|IMPORT| FOUND FOLDER DEFAULT PACK NAME" : "|IMPORT| FOUND ZIP FILE DEFAULT PACK NAME",
          lastSegment(path),
        );
      const result = isFolder ? await analyzeFolder(path, found) : await analyzeArchiveFile(path, found);
      if (!result.ok) {
        set({ importPickError: translate(result.key, result.values) });
        return false;
      }
      const { pick: analysedPick, analysed } = result;
      if (!analysed.ok) {
        const message = failureMessage(analysed.failure);
        set({ importPickError: translate(message.key, message.values) });
        return false;
      }
      const { packAnalysis, initialAnalyzeResult } = analysed;
      // Nothing of a pick that holds no pack is kept: the next press of a source button picks
      // again instead of importing it.
      if (!isValidPack(packAnalysis)) {
        set((state) => ({
          importPickError: null,
          importedPick: null,
          importState: { ...state.importState, packAnalysis: null, initialAnalyzeResult: null, packFilePath: null },
        }));
        get().notify.error(translate("pack.errors.import.notValidPack"));
        return false;
      }
      set((state) => ({
        importPickError: null,
        importedPick: analysedPick,
        importState: {
          ...state.importState,
          packAnalysis,
          initialAnalyzeResult,
          packFilePath: path,
          importFlags: { ...state.importState.importFlags, ...proposeImportFlags(packAnalysis, mode) },
        },
      }));
      return true;
    },

    importPack: async (mode, analysis, initial) => {
      if (running)
        return {
          packAnalysis: null,
          initialAnalyzeResult: null,
          error: { message: translate("pack.errors.import.alreadyImporting") },
        };
      running = true;
      get().addInfo("|IMPORT| Importing Pack File [START]");
      updateState({ importing: true });
      try {
        return await runImport(mode, analysis, initial);
      } catch (failure) {
        const message =
          failure instanceof ImportFailure
            ? [failure, failure.cause].flatMap((part) => (part ? [translate(part.key, part.values)] : [])).join(" ")
            : translate("pack.errors.import.finishFailed");
        if (!(failure instanceof ImportFailure))
          get().addError("[import] [importPack] → The import failed", failureText(failure));
        return {
          packAnalysis: analysis ?? get().importState.packAnalysis,
          initialAnalyzeResult: initial ?? get().importState.initialAnalyzeResult,
          error: { message },
        };
      } finally {
        running = false;
        updateState({ importing: false, fileLoaded: true });
      }
    },
  };
};
