// The packaging run: checks, the output file, the package tree, the artwork, the archive, and the
// flags the package page shows it by. A run works on its own copy of the project and brings what
// it changed into the live project once, at its end, so what the creator edits meanwhile stays.
import { failureToastText, placeOfArchiveFailure } from "@/lib/failureCause";
import { ANALYTICS_TIME_LIMIT_MS } from "@/lib/analytics/analytics";
import { failureText } from "@/lib/errors";
import { fixProjectMetadata } from "@/lib/manifests/metadata";
import { packageNameFor } from "@/lib/packaging/arts";
import { compositionOf, excludedFoldersFor, iconsFor, type WriterStep } from "@/lib/packaging/composition";
import { keepLedger, readLedger, settleLedger, type Ledger } from "@/lib/packaging/ledger";
import { copyProjectTree, mergeRunChanges } from "@/lib/packaging/runMerge";
import { safeSegment, Tree } from "@/lib/packaging/tree";
import { WRITER_MESSAGES } from "@/lib/packaging/writers";
import { isInside, joinPath, normalisePath, withForwardSlashes } from "@/lib/paths";
import { projectOutFolder } from "@/lib/project/folders";
import type { Project } from "@/lib/project/model";
import { getProjectNameFormatted } from "@/lib/project/naming";
import { PackType } from "@/lib/project/packTypes";
import { commands, dialog, downloadDir, isDesktopShell } from "@/lib/shell";
import { failed, type StepResult } from "@/lib/stepResult";
import type { PackagingRun, PackagingSteps } from "./packagingSteps";
import type { AppStore, Slice } from "./types";

export interface PackagingSlice {
  /** Set once the output file is chosen; cleared when the run ends. */
  packaging: boolean;
  /** Set when the checks have passed and the writing begins; the page's messages clear it. */
  passedForPackaging: boolean;
  /** Raised by a failed run or a failed single file. */
  packagingError: boolean;
  /** True from the start of a run to its end; a second run is refused meanwhile. */
  packagingRunning: boolean;
  /** The archive written by the last successful run. */
  outputZipFile?: string;
  setPackaging: (value: boolean) => void;
  setPassedForPackaging: (value: boolean) => void;
  setPackagingError: (value: boolean) => void;
  setOutputZipFile: (path: string | undefined) => void;
  /**
   * Packages the open project; unfinished skips the art and form checks. Answers whether the
   * archive was written; never throws.
   */
  packageProject: (unfinished: boolean) => Promise<boolean>;
  getOutputFolder: (packageName: string) => Promise<string | undefined>;
  /** Posts the run's usage event; answers once it is sent, failed, or its time limit has passed. */
  postPackagedType: (packType: string) => Promise<void>;
  /**
   * Runs a write into the package tree of the project `projectUuid`: at once, or, while a run
   * works on that tree, once the run has ended and after the writes held before it, so that the
   * archive is exactly what the run wrote. Answers when the write is done or held; a held write
   * that fails is logged. The store edit that goes with the write is the caller's to make at
   * once; the run's end brings it together with what the run changed.
   */
  writeIntoTree: (projectUuid: string, write: () => Promise<void>) => Promise<void>;
  /**
   * Runs work that writes into the package tree of the project `projectUuid` once the run working
   * on that tree now, if any, and the writes held for the tree have ended; a run started meanwhile
   * waits for the work in turn. Answers what the work answers, once it is done. The work must not
   * wait for a run itself: the run it would wait for may be waiting for it. What the creator is
   * told while it waits is `heldMessage`'s text, a change being kept unless it says otherwise.
   */
  workOnTree: <T>(projectUuid: string, work: () => Promise<T>, heldMessage?: string) => Promise<T>;
  /** Whether a run works on the project's tree now, so that work on it would wait. */
  treeBusy: (projectUuid: string) => boolean;
  /** Answers once no run works on the project's tree and the writes held for it are done. */
  whenTreeFree: (projectUuid: string) => Promise<void>;
  /** Answers once no run works on any tree and the writes held for runs are done. */
  whenPackagingSettled: () => Promise<void>;
  /**
   * A packaging command that the page before this one left running still reads the project's
   * tree: until `ended`, no run starts and every write into that tree is held, as for a run of
   * this page; `shown` has the package page show it as under way.
   */
  holdTreeForLeftRun: (projectUuid: string, ended: Promise<void>, shown: boolean) => void;
}

export const packagingSessionState = (): Partial<AppStore> => ({ packaging: false, passedForPackaging: false });

/** The name of a run's package: the project's name in file form, or "unfinished" + the type + "Pack". */
export const packageNameOf = (project: Project): string => packageNameFor(project);

/** The texture writer's package name: the texture pack's own name, else an unfinished name. */
function texturePackageName(project: Project): string {
  const own = safeSegment(getProjectNameFormatted(project, PackType.TEXTURE_PACK));
  if (own !== "") return own;
  const worldAndTexture =
    project.packType === PackType.WORLD_TEXTURE || project.packType === PackType.DYNAMIC_WORLD_TEXTURE;
  return worldAndTexture
    ? `unfinished${project.packType.charAt(0).toUpperCase()}${project.packType.slice(1)}Pack`
    : "unfinishedTexturePack";
}

/** A failure that ends a run; its toast has been shown. */
class RunFailure extends Error {}

/** Zips the package tree into the chosen file; true only for an archive the command says it wrote. */
async function zipPackageTree(
  run: PackagingRun,
  outputPath: string,
): Promise<{ written: true } | { written: false; problem: unknown }> {
  const excludedFolders = excludedFoldersFor(run.project);
  try {
    const answer = await commands.packagePack({
      path: run.out + "/",
      finalFilePath: outputPath,
      ...(excludedFolders ? { excludedFolders } : {}),
    });
    return answer === true ? { written: true } : { written: false, problem: answer };
  } catch (failure) {
    return { written: false, problem: failure };
  }
}

export const createPackagingSlice: Slice<PackagingSlice> = (deps) => (set, get) => {
  const steps: PackagingSteps = deps.packagingSteps;
  let running = false;
  // The tree a run works on and the moment it ends; the writes held for each tree, in order, and
  // for all trees together, which a run waits for before it reads its tree.
  let busyTree: { projectUuid: string; ended: Promise<void> } | undefined;
  const heldFor = new Map<string, Promise<void>>();
  let heldWrites: Promise<unknown> = Promise.resolve();

  /** Runs the write after `after` and after the writes queued for the same tree before it. */
  function queueWrite<T>(projectUuid: string, after: Promise<void>, write: () => Promise<T>): Promise<T> {
    const done = Promise.all([after, heldFor.get(projectUuid)]).then(write);
    const settled = done.then(
      () => undefined,
      () => undefined,
    );
    heldFor.set(projectUuid, settled);
    heldWrites = Promise.all([heldWrites, settled]);
    void settled.then(() => {
      if (heldFor.get(projectUuid) === settled) heldFor.delete(projectUuid);
    });
    return done;
  }

  const busyOn = (projectUuid: string) => (busyTree?.projectUuid === projectUuid ? busyTree : undefined);
  const tellAppliedAfterRun = (message = "pack.errors.appliedAfterPackaging") =>
    get().notify.info(get().t(message), { id: "applied-after-packaging" });

  const translated = (result: StepResult) => {
    const t = get().t;
    return t(result.message ?? "bw.unknownError", result.type ? { type: t(result.type) } : undefined);
  };

  /** Shows a failed step's toast and ends the run with its text. */
  const fail = (result: StepResult, id: string): never => {
    get().notify.error(translated(result), { id, closeButton: true });
    throw new RunFailure(translated(result));
  };

  // The steps of a run once its output file is chosen: manifests, writers, artwork, archive.
  async function writePackage(
    run: PackagingRun,
    writers: WriterStep[],
    outputPath: string,
    firstFailedFile: () => string | undefined,
    settle: () => Promise<void>,
    archiveAnswered: () => void,
  ): Promise<void> {
    const { addError, addInfo, notify, t } = get();
    fixProjectMetadata(run.project, get());
    set({ passedForPackaging: true });
    for (const step of writers) {
      const result = await steps.writers[step.writer](
        run,
        step.naming === "texture" ? run.textureName : run.packageName,
      );
      if (!result.success) fail(result, step.toastId);
    }
    addInfo("[create] [packagePack] → Saving all Arts [START]");
    const arts = await steps.saveAllArts(run);
    if (!arts.success && !run.unfinished) {
      if (arts.message) notify.error(translated(arts), { id: "save-arts-error", closeButton: true });
      throw new RunFailure(t("pack.errors.saveArtsError"));
    }
    addInfo("[create] [packagePack] → Saving all Arts [END]");
    addInfo("[create] [packagePack] → Renaming Arts [START]");
    await steps.renameArts(run);
    addInfo("[create] [packagePack] → Renaming Arts [END]");
    // Files earlier runs wrote and this one did not leave the tree before the archive is made of it.
    await settle();
    // An archive that lacks a file the tree should hold is not a package to hand out.
    const fileFailure = firstFailedFile();
    if (fileFailure !== undefined) fail(failed(fileFailure), "packaging-file-failed");
    addInfo("[create] [packagePack] → Zipping the Project [START]");
    const zipped = await zipPackageTree(run, outputPath);
    archiveAnswered();
    if (!zipped.written) {
      addError("[zippingProject] [finishPackaging] → Error while zipping the project", zipped.problem);
      const text = failureToastText(zipped.problem, t, "bw.unknownError", placeOfArchiveFailure(zipped.problem));
      notify.error(text, { id: "zipping-error", closeButton: true });
      throw new RunFailure(text);
    }
    addInfo("[create] [packagePack] → Zipping the Project [END]");
  }

  async function run(unfinished: boolean): Promise<boolean> {
    const open = get().project!;
    const { addError, addInfo, addWarn, notify, t } = get();
    const base = copyProjectTree(open);
    const project = copyProjectTree(open);
    let firstFailedFile: string | undefined;
    let fileFailed = false;
    let tree: Tree | null = null;
    let ledger: Ledger = new Map();
    let settled = false;
    let archived = false;
    let noted = false;
    // Once the archive's answer is heard, a page that dies has nothing left to be told about.
    const endNote = () => {
      if (noted) get().noteWork("packaging", null);
      noted = false;
    };
    try {
      const arts = steps.checkArtFiles(project);
      if (!arts.success && !unfinished) fail(arts, "world-pack-error");
      addInfo("[check] [packageProject] → Starting Packaging Process with Type: " + project.packType);
      get().setOutputLogs([]);
      const composition = compositionOf(project.packType);
      if (!composition) {
        addWarn("[packaging] [packageProject] → Pack Type is not supported: " + project.packType);
        set({ packagingError: true });
        return false;
      }
      const writers = composition.writers(project);
      const out = await projectOutFolder(project.uuid);
      addInfo(`[packaging] [handlePackaging] → Checking ${project.packType} Files and Forms`);
      if (!unfinished) {
        const forms = await steps.checkPackForms(project, out);
        if (!forms.success) fail(forms, `${project.packType.toLowerCase()}-pack-error-check`);
      }
      addInfo(`[packaging] [handlePackaging] → Checking ${project.packType} Files and Forms [END]`);
      const packageName = packageNameOf(project);
      const written = new Set<string>();
      const packaging: PackagingRun = {
        project,
        out,
        packageName,
        textureName: texturePackageName(project),
        icons: iconsFor(composition.icons, project.arts),
        unfinished,
        written,
        earlierRuns: new Map(),
        logError: (message, ...values) => get().addError(message, ...values),
        logInfo: (message, ...values) => get().addInfo(message, ...values),
        fileFailed: (message) => {
          fileFailed = true;
          firstFailedFile ??= message;
          set({ packagingError: true });
        },
      };
      await steps.clearOutFolders(packaging);
      const outputPath = await get().getOutputFolder(packageName);
      if (outputPath === undefined) return false;
      // A zip written into the tree it is made of would be packed into itself by the next run.
      const chosen = withForwardSlashes(outputPath);
      const treePath = withForwardSlashes(out);
      if (normalisePath(chosen) === normalisePath(treePath) || isInside(chosen, treePath)) {
        notify.error(t("pack.errors.outputInsideProject"), { id: "output-inside-project", closeButton: true });
        throw new RunFailure("The chosen output file is inside the package tree");
      }
      // A page that dies from here on leaves the window a note: the page after it says what became of the run.
      get().noteWork("packaging", { projectUuid: project.uuid, output: outputPath, startedAt: deps.now() });
      noted = true;
      const runTree = new Tree(out, written);
      tree = runTree;
      ledger = await readLedger(out);
      packaging.earlierRuns = ledger;
      const writerOf = (message: string | undefined) => message ?? WRITER_MESSAGES.worldFile;
      const settle = async () => {
        settled = true;
        const unremoved = await settleLedger(runTree, ledger, (message) => addError(message)).catch(
          (failure: unknown) => {
            addError("[cleaning] [settleLedger] → Couldn't record what the run wrote", failureText(failure));
            return [];
          },
        );
        if (unremoved.length > 0) packaging.fileFailed(WRITER_MESSAGES.cleanUp);
      };
      try {
        await writePackage(
          packaging,
          writers,
          outputPath,
          () => (fileFailed ? writerOf(firstFailedFile) : undefined),
          settle,
          endNote,
        );
      } catch (failure) {
        addError("[packaging] [handlePackaging] → Found Unknown Error while packaging | " + failureText(failure));
        throw new RunFailure(`Error while packaging ${project.packType} Pack`);
      }
      archived = true;
      set({ outputZipFile: outputPath });
      return true;
    } finally {
      endNote();
      if (tree && !settled) {
        await keepLedger(tree, ledger).catch((failure: unknown) =>
          addError("[cleaning] [keepLedger] → Couldn't record what the run wrote", failureText(failure)),
        );
      }
      // The run's changes belong to the project it copied; a project opened meanwhile keeps its own.
      get().updateProject((live) => (live.uuid === project.uuid ? mergeRunChanges(base, project, live) : live));
      if (archived) await afterArchive();
    }
  }

  async function afterArchive(): Promise<void> {
    const { addError, addWarn, notify, t } = get();
    try {
      await get().saveAllData();
    } catch (failure) {
      // The archive is written; a project file that could not be saved does not undo it.
      addError("[zippingProject] [finishPackaging] → Couldn't save after packaging", failure);
      notify.error(t("settings.saveFailed", { problem: failureText(failure) }), { id: "save-failed" });
    }
    await commands
      .bringToFront()
      .catch((failure: unknown) =>
        addWarn("[zippingProject] [finishPackaging] → Couldn't bring the window to the front", failure),
      );
    notify.success(t("pack.packagedSuccessfully"), { id: "packaged-successfully", closeButton: true });
  }

  return {
    packaging: false,
    passedForPackaging: false,
    packagingError: false,
    packagingRunning: false,
    outputZipFile: undefined,
    setPackaging: (packaging) => set({ packaging }),
    setPassedForPackaging: (passedForPackaging) => set({ passedForPackaging }),
    setPackagingError: (packagingError) => set({ packagingError }),
    setOutputZipFile: (outputZipFile) => set({ outputZipFile }),

    packageProject: async (unfinished) => {
      if (!get().project) return false;
      const { addError, addWarn, notify, t } = get();
      // The page's button, the File menu and the save-before-discarding dialog all start runs;
      // two at once would write the same tree.
      if (running || get().packagingRunning) {
        addWarn("[packaging] [packageProject] → A packaging run is already in progress");
        notify.info(t("pack.errors.packagingRunning"), { id: "packaging-running" });
        return false;
      }
      running = true;
      set({ packagingRunning: true, packagingError: false, outputZipFile: undefined });
      let endRun = () => undefined as void;
      const ended = new Promise<void>((resolve) => (endRun = resolve));
      const earlierWrites = heldWrites;
      busyTree = { projectUuid: get().project!.uuid, ended };
      try {
        // Writes held by an earlier run go into the tree before this run reads it.
        await earlierWrites;
        return await run(unfinished);
      } catch (failure) {
        addError("[packaging] [packageProject] → " + failureText(failure));
        set({ packagingError: true, outputZipFile: undefined });
        return false;
      } finally {
        running = false;
        busyTree = undefined;
        set({ packagingRunning: false, packaging: false });
        endRun();
      }
    },

    getOutputFolder: async (packageName) => {
      const { addError, addInfo, notify, t } = get();
      try {
        if (!isDesktopShell()) throw new Error("not inside the desktop application");
        const chosen = await dialog.save({
          defaultPath: joinPath(await downloadDir(), packageName + ".zip"),
          filters: [{ name: "Zip File", extensions: ["zip"] }],
        });
        if (typeof chosen !== "string" || chosen === "") throw new Error("no output file was chosen");
        set({ packaging: true });
        addInfo("[packaging] [getOutputFolder] → Output Folder Selected");
        return chosen;
      } catch (failure) {
        addError("[packaging] [getOutputFolder] → Error while getting the output folder", failureText(failure));
        notify.error(t("pack.errors.noOutputFolder"), { id: "no-output-folder" });
        return undefined;
      }
    },

    writeIntoTree: async (projectUuid, write) => {
      const busy = busyOn(projectUuid);
      if (!busy) return write();
      tellAppliedAfterRun();
      void queueWrite(projectUuid, busy.ended, write).catch((failure: unknown) =>
        get().addError("[packaging] [writeIntoTree] → A change held for the run failed", failureText(failure)),
      );
    },

    workOnTree: (projectUuid, work, heldMessage) => {
      // Only the run under way now: a run that starts later waits for this work, not the other way.
      const busy = busyOn(projectUuid);
      if (busy) tellAppliedAfterRun(heldMessage);
      return queueWrite(projectUuid, busy?.ended ?? Promise.resolve(), work);
    },

    treeBusy: (projectUuid) => busyOn(projectUuid) !== undefined,

    whenTreeFree: async (projectUuid) => {
      const busy = busyOn(projectUuid);
      if (busy) {
        tellAppliedAfterRun();
        await busy.ended;
      }
      await heldFor.get(projectUuid);
    },

    whenPackagingSettled: async () => {
      // A run may start while the one awaited ends (Package Again); this waits for it too.
      while (busyTree) await busyTree.ended;
      await heldWrites;
    },

    holdTreeForLeftRun: (projectUuid, ended, shown) => {
      if (running) return;
      running = true;
      const held = { projectUuid, ended };
      busyTree = held;
      set({ packagingRunning: true, ...(shown ? { packaging: true } : {}) });
      void ended.then(() => {
        if (busyTree === held) busyTree = undefined;
        running = false;
        set({ packagingRunning: false, ...(shown ? { packaging: false } : {}) });
      });
    },

    postPackagedType: async (packType) => {
      // The sender gives up after its time limit; this one holds for a sender that does not.
      let timer: ReturnType<typeof setTimeout> | undefined;
      const limit = new Promise<void>((resolve) => (timer = setTimeout(resolve, ANALYTICS_TIME_LIMIT_MS)));
      try {
        await Promise.race([Promise.resolve(deps.trackAnalytic("exportedPackagedType", packType)), limit]);
      } catch (failure) {
        // The usage event never changes a run's outcome.
        get().addWarn("[packaging] [postPackagedType] → The usage event was not sent", failureText(failure));
      } finally {
        clearTimeout(timer);
      }
    },
  };
};
