// The import slice: the state the import dialog shows, and the order of the steps that turn a
// picked archive or folder into the open project (each step a module of lib/import). Files are
// unpacked or copied into a staging folder first, so a run that fails leaves the open project and
// its package tree as they were.
import { canvasBackend } from "@/lib/art/canvasBackend";
import { failureCause } from "@/lib/failureCause";
import { failureText } from "@/lib/errors";
import type { ImportFlags, ImportMode, ImportPackAnalysis, InitialAnalyzeResult } from "@/lib/import/analysisRecords";
import { lastSegment } from "@/lib/import/entryList";
import {
  NO_IMPORT_FLAGS,
  failureMessage,
  analysisForMode,
  isValidPack,
  proposeImportFlags,
} from "@/lib/import/importAnalysis";
import { loadImportedArtwork } from "@/lib/import/importedArtwork";
import { importedRecord, newProjectPlace, placedImport } from "@/lib/import/importedProject";
import { addonMovesIntoWorld } from "@/lib/import/importRecord";
import { IMPORT_ITEMS, ImportStatus, type ImportItem, type ImportLog, type StepFailure } from "@/lib/import/importRun";
import { moveIntoPackageTree, removeStaleArtFiles, type StaleArtFile } from "@/lib/import/moveIntoPackageTree";
import { STAGING_FOLDER } from "@/lib/import/importFolders";
import type { Pick as PackPick } from "@/lib/import/openPick";
import { analyzeArchiveFile, analyzeFolder } from "@/lib/import/pickAnalysis";
import { skinPackChoiceNote } from "@/lib/import/pickNotes";
import { readPickedPacks, type ImportedPacks } from "@/lib/import/readPickedPacks";
import {
  abandonStagedUnpack,
  earlyUnpackPlan,
  samePlan,
  startStagedUnpack,
  type ReadyPlan,
  type StagedUnpack,
} from "@/lib/import/stagedUnpack";
import { joinPath } from "@/lib/paths";
import { projectsFolder } from "@/lib/project/folders";
import type { Project } from "@/lib/project/model";
import { dialog, fs, isDesktopShell } from "@/lib/shell";
import { STEVE_SKIN } from "@/lib/skins/defaultSkins";
import { stepIndexOf } from "@/lib/steps";
import { moveToStep, useStepsStore } from "./stepsStore";
import type { AppStore, Slice } from "./types";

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

/** Ends the run with what a step answered; only the run itself throws and catches it. */
class ImportFailed extends Error {
  constructor(readonly failure: StepFailure) {
    super(failure.key);
  }
}

const failed = (key: string, values: Record<string, string> = {}) => new ImportFailed({ key, values });

const unpackToastId = (pick: PackPick) => (pick.source.isFolder ? "clonning-folder" : "unzipping-file");

function followSteps(project: Project): void {
  useStepsStore.getState().setSidebarSteps(project.packType);
  const path = typeof window === "undefined" ? "/" : window.location.pathname;
  const index = stepIndexOf(useStepsStore.getState().sidebarSteps.stepsPath, path);
  moveToStep(index === -1 ? 1 : index);
}

// A trial placement's log: the placement that counts logs the same lines once it runs.
const QUIET_LOG: ImportLog = {
  info: () => undefined,
  error: () => undefined,
  debug: () => undefined,
  warn: () => undefined,
};

export const createImportSlice: Slice<ImportSlice> = (deps) => (set, get) => {
  const updateState = (change: Partial<ImportState>) =>
    set((state) => ({ importState: { ...state.importState, ...change } }));
  const setStatus = (item: ImportItem, status: ImportStatus) =>
    set((state) => ({
      importState: { ...state.importState, importStatus: { ...state.importState.importStatus, [item]: status } },
    }));
  const translate = (key: string, values: Record<string, string> = {}) => get().t(key, values);

  const importLog: ImportLog = {
    info: (message, ...values) => get().addInfo(message, ...values),
    error: (message, ...values) => get().addError(message, ...values),
    debug: (message, ...values) => get().addDebug(message, ...values),
    warn: (message, ...values) => get().addWarn(message, ...values),
  };

  /** Items whose files come with the unpack or copy: they did not arrive when it failed. */
  function markUnpackFailed(): void {
    const statuses = get().importState.importStatus;
    for (const item of IMPORT_ITEMS)
      if (statuses[item] === ImportStatus.IMPORTED) setStatus(item, ImportStatus.ERROR_WHILE_IMPORTING);
  }

  function startUnpack(basePath: string, plan: ReadyPlan, pick: PackPick, folderIsNew = false): StagedUnpack {
    const toastId = unpackToastId(pick);
    const watch = {
      log: importLog,
      // Drawing the window's first toast holds the page's thread for a frame or more: it is
      // drawn while the native side unpacks, not between the calls that come before.
      onAsked: () =>
        get().notify.loading(translate(pick.source.isFolder ? "bw.clonningFolder" : "bw.unzippingFile"), {
          id: toastId,
        }),
      // The toast speaks of the unpack alone, so it leaves when the unpack ends, while the rest of
      // the import goes on; the dialog's busy Import button still says the import is under way.
      onEnded: () => {
        if (get().importState.importing) get().notify.dismiss(toastId);
      },
    };
    return startStagedUnpack(basePath, plan, pick, watch, folderIsNew);
  }

  /** Loads the imported artwork and skins from the package tree into the project, if it is still open. */
  async function fixArts(): Promise<void> {
    const project = get().project;
    if (!project) return get().addError("[fixingArts] [fixArts] → Project is null");
    const loaded = await loadImportedArtwork(project, get().importState.importFlags, {
      log: importLog,
      notify: get().notify,
      translate,
      backend: canvasBackend,
    });
    if (!loaded.ok) throw loaded.failure;
    const { arts, skinPack } = loaded;
    const stillOpen = get().updateProject((current) =>
      current.uuid === project.uuid ? { ...current, arts, ...(skinPack ? { skinPack } : {}) } : current,
    );
    if (!stillOpen) return;
    get().updateSkin({ ...(skinPack?.skinList[0] ?? STEVE_SKIN) });
  }

  // The folder of every project is the same for the whole run. It is asked for while a pick is
  // analysed, so that an import does not wait for it before its unpack can start; a lookup that
  // failed is asked again.
  let projectsRoot: string | null = null;
  const projectsRootPath = async (): Promise<string> => (projectsRoot ??= await projectsFolder());

  let running = false;
  let noted = false;
  // The import is saved, or has failed: a page that dies now leaves nothing to be told about.
  const endImportNote = () => {
    if (noted) get().noteWork("import", null);
    noted = false;
  };

  async function runImport(
    mode: ImportMode,
    analysisArg?: ImportPackAnalysis,
    initialArg?: InitialAnalyzeResult,
  ): Promise<ImportResult> {
    const state = get().importState;
    const given = analysisArg ?? state.packAnalysis;
    const initial = initialArg ?? state.initialAnalyzeResult;
    if (!given || !initial) throw failed("pack.errors.import.missingPackAnalysis");
    const pick = get().importedPick;
    if (!pick) throw failed("pack.errors.import.finishFailed");
    // The readers' mode rules change the analysis; the one the dialog shows stays as it was found.
    const analysis: ImportPackAnalysis = analysisForMode(structuredClone(given), mode);
    const opened = get().project;
    // A new project's folder is its own, which nothing else reads or writes: its unpack runs
    // while the page reads the packs out of the archive. With its place known, the unpack's first
    // call goes out before the page draws the dialog's busy state, not after.
    const fresh = opened ? null : newProjectPlace(projectsRoot ?? (await projectsRootPath()), deps.uuid());
    const earlyPlan = fresh ? earlyUnpackPlan(analysis, initial, mode, get().importState.importFlags) : null;
    let early = fresh && earlyPlan ? startUnpack(fresh.basePath, earlyPlan, pick, true) : null;
    const dropEarly = async () => {
      if (!early || !fresh) return;
      const dropped = early;
      early = null;
      await abandonStagedUnpack(dropped, fresh.basePath);
      get().notify.dismiss(unpackToastId(pick));
    };
    let packs: ImportedPacks;
    try {
      // Reading the packs holds the page's thread for most of the unpack's time: the few calls that
      // prepare the staging folder would each wait for it, and the unpack would start that much later.
      if (early) await early.asked;
      const read = await readPickedPacks(analysis, mode, pick, get().importState.importFlags, importLog, setStatus);
      if (!read.ok) throw new ImportFailed(read.failure);
      packs = read.packs;
    } catch (failure) {
      await dropEarly();
      throw failure;
    }

    // The project the import makes of `open` (a new one without), and where its files go.
    const placement = async (open: Project | null, log: ImportLog) => {
      const record = await importedRecord(analysis, initial, packs, {
        open,
        fresh: open ? null : fresh,
        now: deps.now(),
        newUuid: deps.uuid,
      });
      return placedImport(record, open, analysis, initial, {
        mode,
        takeArtwork: get().importState.importFlags.arts,
        defaultPartnerArt: get().defaultPartnerArt,
        log,
        translate,
      });
    };

    // What a failed import of a new project leaves goes with it: its folder (no project.json
    // names it) and, when it was put in the store, the project.
    let placedNew: Project | null = null;
    const dropPlacedNew = async () => {
      if (!placedNew) return;
      const dropped = placedNew;
      placedNew = null;
      await fs.remove(dropped.paths.basePath, { recursive: true }).catch(() => undefined);
      if (get().project?.uuid === dropped.uuid) {
        set({ project: null });
        useStepsStore.getState().setDefaultState();
      }
    };

    // Builds the project and puts its files into the package tree; answers the toast it showed
    // and the old files of the arts it replaced.
    const place = async (): Promise<{ toastId: string; stale: StaleArtFile[] }> => {
      const open = get().project;
      const placed = await placement(open, importLog);
      if (!placed.ok) throw new ImportFailed(placed.failure);
      const { project, plan } = placed;

      const { basePath, outPath } = project.paths;
      const toastId = unpackToastId(pick);
      const kept = early && !open && samePlan(early.plan, plan) ? early : null;
      if (!kept) await dropEarly();
      early = null;
      if (!open) placedNew = project;
      const { staging, stagedTarget, unpacked } = kept ?? startUnpack(basePath, plan, pick);
      const unpack = await unpacked;
      const unpackFailed = (refusal: unknown) => {
        get().notify.dismiss(toastId);
        markUnpackFailed();
        const cause = failureCause(refusal);
        if (cause) return failed(cause.key, cause.values);
        return failed(pick.source.isFolder ? "pack.errors.import.cloningFailed" : "bw.unzippingFileError");
      };
      if (!unpack.ok) {
        if (open) await fs.remove(staging, { recursive: true }).catch(() => undefined);
        throw unpackFailed(unpack.refusal);
      }

      get().addInfo("|IMPORT| [unpack] → Unpacked into the staging folder", stagedTarget);
      const moves = addonMovesIntoWorld(project, analysis);
      let stale: StaleArtFile[];
      try {
        stale = await moveIntoPackageTree(
          { projectFolder: basePath, moves, replacedArts: placed.replacedArts },
          outPath,
          importLog,
        );
      } catch (failure) {
        get().addError("[import] [unpack] → Moving into the package tree failed", failureText(failure));
        // Files that had reached the moving folder wait there for the next start to finish the
        // move; a staging folder never reached the tree.
        if (open) await fs.remove(joinPath(basePath, STAGING_FOLDER), { recursive: true }).catch(() => undefined);
        throw unpackFailed(failure);
      }
      get().setProject(project);
      followSteps(project);
      get().addInfo("|IMPORT| [fixArts] → Loading the imported artwork and skins");
      try {
        await fixArts();
      } catch (failure) {
        get().addError("[import] [fixArts] → Loading the imported artwork failed", failureText(failure));
        throw failed("pack.errors.import.fixArtsFailed");
      }
      return { toastId, stale };
    };
    // An import into the open project is built on, and unpacked into, what a run working on that
    // project's tree leaves; a run started while the import places its files waits for them.
    // An import the merge refuses is refused before that wait, not after it with a word that it
    // goes into the project. Whatever stops the run before the early unpack is taken up, its
    // folder goes with it.
    if (opened && get().treeBusy(opened.uuid)) {
      const trial = await placement(opened, QUIET_LOG);
      if (!trial.ok) throw new ImportFailed(trial.failure);
    }
    const placing = opened ? get().workOnTree(opened.uuid, place, "pack.errors.importAfterPackaging") : place();
    const { toastId, stale } = await placing.catch(async (failure: unknown) => {
      await dropEarly();
      await dropPlacedNew();
      throw failure;
    });
    try {
      await get().saveAllData();
    } catch (failure) {
      get().addError("[import] [saveProject] → Saving the imported project failed", failureText(failure));
      await dropPlacedNew();
      throw failed("pack.errors.import.saveProjectFailed");
    }
    placedNew = null;
    // Only now, with the project that no longer names them saved: until then they are its files.
    await removeStaleArtFiles(stale, importLog);
    endImportNote();
    get().notify.dismiss(toastId);
    get().notify.success(translate(pick.source.isFolder ? "bw.clonedFolder" : "bw.unzippedFile"));
    // Said again after the dialog has closed (with the auto-import setting it is never seen):
    // which of the pick's skin packs the project now holds. No id, so closing the dialog keeps it.
    const skinChoice = get().importState.importFlags.skinPack ? skinPackChoiceNote(analysis) : null;
    if (skinChoice)
      get().notify.info(translate(skinChoice.key, skinChoice.values), { closeButton: true, duration: 15_000 });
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
      const result = isFolder
        ? await analyzeFolder(path, importLog, found)
        : await analyzeArchiveFile(path, importLog, found);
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
      const picked = get().importState.packFilePath;
      get().noteWork("import", { file: picked ? lastSegment(picked) : "", projectUuid: get().project?.uuid ?? null });
      noted = true;
      try {
        return await runImport(mode, analysis, initial);
      } catch (failure) {
        const message =
          failure instanceof ImportFailed
            ? [failure.failure, failure.failure.cause]
                .flatMap((part) => (part ? [translate(part.key, part.values)] : []))
                .join(" ")
            : translate("pack.errors.import.finishFailed");
        if (!(failure instanceof ImportFailed))
          get().addError("[import] [importPack] → The import failed", failureText(failure));
        return {
          packAnalysis: analysis ?? get().importState.packAnalysis,
          initialAnalyzeResult: initial ?? get().importState.initialAnalyzeResult,
          error: { message },
        };
      } finally {
        endImportNote();
        running = false;
        updateState({ importing: false, fileLoaded: true });
      }
    },
  };
};
