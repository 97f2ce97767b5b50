// What a page does about the page or the run before it: after its web process died, it opens the
// project that page had open again and says what became of the run or import in flight; after a
// run that ended without a quit (killed, crashed), the start page offers that run's project.
import { failureText } from "@/lib/errors";
import { failureProblemText, placeOfArchiveFailure } from "@/lib/failureCause";
import { joinPath } from "@/lib/paths";
import { projectFolder } from "@/lib/project/folders";
import type { Project } from "@/lib/project/model";
import { getProjectName } from "@/lib/project/naming";
import { readLastRun, writeLastRun } from "@/lib/recovery/lastRun";
import { leftCallsRunning, leftWorkOf, type LeftWork, type WorkNote, WORK_NOTES } from "@/lib/recovery/leftWork";
import { projectRecordOf, reopenProject } from "@/lib/recovery/reopenProject";
import { appDataDir, appWindow, fs, isDesktopShell, type PageRecovery } from "@/lib/shell";
import { STEVE_SKIN } from "@/lib/skins/defaultSkins";
import { stepIndexOf } from "@/lib/steps";
import { sessionFilePath } from "./sessionSlice";
import { moveToStep, useStepsStore } from "./stepsStore";
import type { Slice } from "./types";

/** The project of the last run, which ended without a quit, as the start page offers it. */
export interface ReopenOffer {
  uuid: string;
  /** The project's name as the creator typed it; empty when it has none yet. */
  name: string;
}

export interface RecoverySlice {
  /** Set while the project the page before this one had open is opened again; the project pages wait. */
  reopeningProject: boolean;
  reopenOffer: ReopenOffer | null;
  /** Asks the window what the page before this one left. First thing at start, before the gate opens. */
  takePageRecovery: () => Promise<void>;
  /**
   * Once the session is loaded: opens again the project of a page that died, looks for the
   * project of a last run that was not quit, and says what became of the work left in flight
   * (waiting for what still runs).
   */
  recoverAfterStart: () => Promise<void>;
  /** Answers once the start has looked for the last run's project (and spared it from the cleanup). */
  whenLastRunChecked: () => Promise<void>;
  /** Opens the offered project; true when it is open. */
  acceptReopenOffer: () => Promise<boolean>;
  /** The offer goes; the project's files stay until the age cleanup. */
  declineReopenOffer: () => void;
  /** Keeps a note of work in flight with the window, for the page loaded after this one dies; null when it is over. */
  noteWork: (key: WorkNote, note: unknown) => void;
  /** Records that the creator quit this run, so the next start offers nothing. */
  markRunQuit: () => Promise<void>;
}

const REOPENING_TOAST = "reopening-project";
const LEFT_PACKAGING_TOAST = "packaging-after-reload";

const sessionsFolder = async () => joinPath(await appDataDir(), "Sessions");

async function readJson(path: string): Promise<unknown> {
  if (!(await fs.exists(path))) return null;
  return JSON.parse(await fs.readTextFile(path)) as unknown;
}

/** The open project member of a session file, when it names one. */
async function sessionProjectOf(path: string): Promise<{ uuid: string; record: unknown } | null> {
  const session = await readJson(path).catch(() => null);
  const project = (session as { project?: { uuid?: unknown } } | null)?.project;
  return typeof project?.uuid === "string" && project.uuid !== "" ? { uuid: project.uuid, record: project } : null;
}

/** The project's own file, else the session file's copy of it (one save older). */
async function savedRecord(uuid: string, sessionCopy: unknown): Promise<Project | null> {
  const own = await readJson(joinPath(await projectFolder(uuid), "project.json")).catch(() => null);
  return projectRecordOf(own, uuid) ?? projectRecordOf(sessionCopy, uuid);
}

export const createRecoverySlice: Slice<RecoverySlice> = () => (set, get) => {
  let left: PageRecovery | null = null;
  // Made when the start begins, so that the cleanup that starts once the settings are in waits for
  // the look at the last run; a store that never starts waits for nothing.
  let lastRunChecked: () => void = () => undefined;
  let lastRunLookedAt: Promise<void> | null = null;
  // The offer's record, read once at start; opened as it was read if the files change meanwhile.
  let offeredRecord: unknown = null;

  const t = (key: string, values?: Record<string, string>) => get().t(key, values);
  const openedHere = (uuid: string) => get().project?.uuid === uuid;

  /** Opens the saved project; true when it is the open project now. */
  async function reopen(uuid: string, sessionCopy: unknown, waitingText: string): Promise<boolean> {
    const { notify } = get();
    notify.loading(t(waitingText), { id: REOPENING_TOAST });
    try {
      const record = await savedRecord(uuid, sessionCopy);
      if (!record) throw new Error(`the project ${uuid} has no readable project file`);
      const outPath = joinPath(await projectFolder(uuid), "out");
      const reopened = await reopenProject(record, { outPath, defaultPartnerArt: get().defaultPartnerArt });
      // A project the creator opened meanwhile stays the open one.
      if (get().project) return false;
      set({ project: reopened.project, importedOrEditedProject: true });
      useStepsStore.getState().setSidebarSteps(reopened.project.packType);
      const path = typeof window === "undefined" ? "/" : window.location.pathname;
      const index = stepIndexOf(useStepsStore.getState().sidebarSteps.stepsPath, path);
      moveToStep(index === -1 ? 0 : index);
      get().updateSkin({ ...(reopened.project.skinPack?.skinList[0] ?? STEVE_SKIN) });
      get().addInfo(`[recovery] [reopen] → Opened the project again on ${path}`, uuid);
      notify.dismiss(REOPENING_TOAST);
      const lost = reopened.lostArts + reopened.lostSkins;
      if (lost > 0)
        notify.info(t("recovery.imagesLost", { count: String(lost) }), {
          id: "reopened-images-lost",
          closeButton: true,
        });
      // The run of this page names the project from now on, so it opens again after a kill too.
      await get()
        .saveAllData()
        .catch((failure: unknown) => get().reportSaveFailure("reopenProject", failure));
      return true;
    } catch (failure) {
      get().addError("[recovery] [reopen] → The project could not be opened again", failureText(failure));
      notify.dismiss(REOPENING_TOAST);
      notify.error(t("recovery.reopenFailed", { problem: failureText(failure) }), {
        id: "reopen-failed",
        closeButton: true,
      });
      return false;
    }
  }

  /** Looks for the last run's project and makes this run the last one. */
  async function checkLastRun(): Promise<void> {
    const folder = await sessionsFolder();
    const current = get().sessionUUID;
    const last = await readLastRun(folder);
    if (current === "" || last?.session === current) return;
    await writeLastRun(folder, { session: current, quit: false }).catch((failure: unknown) =>
      get().addWarn("[recovery] [lastRun] → The run could not be recorded", failureText(failure)),
    );
    if (!last || last.quit) return;
    const named = await sessionProjectOf(joinPath(folder, last.session, "session.json"));
    if (!named || get().project) return;
    const record = await savedRecord(named.uuid, named.record);
    if (!record) return;
    offeredRecord = record;
    set({ reopenOffer: { uuid: named.uuid, name: getProjectName(record) ?? "" } });
    get().addInfo("[recovery] [lastRun] → The last run ended without a quit; its project is offered", named.uuid);
  }

  async function outputMadeSince(output: string, startedAt: number): Promise<boolean> {
    const info = await fs.stat(output).catch(() => null);
    return info !== null && info.isFile && info.mtime != null && info.mtime >= startedAt;
  }

  async function tell(work: LeftWork): Promise<void> {
    const { notify } = get();
    get().addInfo(`[recovery] [leftWork] → Told what became of the work in flight: ${work.kind}`, work);
    const file = (output: string) => ({ file: output });
    const openHere = (uuid: string | null) => uuid !== null && openedHere(uuid);
    switch (work.kind) {
      case "packaged":
        if (openHere(work.projectUuid)) set({ outputZipFile: work.output });
        return notify.success(t("recovery.packaged", file(work.output)), {
          id: LEFT_PACKAGING_TOAST,
          closeButton: true,
          duration: Infinity,
        });
      case "packagingFailed": {
        const problem =
          work.problem === false || work.problem == null
            ? t("bw.unknownError")
            : failureProblemText(work.problem, t, placeOfArchiveFailure(work.problem));
        return notify.error(t("recovery.packagingFailed", { problem }), {
          id: LEFT_PACKAGING_TOAST,
          closeButton: true,
          duration: Infinity,
        });
      }
      case "packagingRunning":
        return notify.loading(t("recovery.packagingStillRunning", file(work.output)), { id: LEFT_PACKAGING_TOAST });
      case "packagingInterrupted":
        // The archive may have been made in the moment between its answer and the note's end.
        if (await outputMadeSince(work.output, work.startedAt))
          return tell({ kind: "packaged", projectUuid: work.projectUuid, output: work.output });
        return notify.error(t("recovery.packagingInterrupted"), {
          id: LEFT_PACKAGING_TOAST,
          closeButton: true,
          duration: Infinity,
        });
      case "importInterrupted":
        return notify.error(t("recovery.importInterrupted", { file: work.file }), {
          id: "import-after-reload",
          closeButton: true,
          duration: Infinity,
        });
    }
  }

  /** Says what became of the work left in flight; what still runs is told again once it has ended. */
  async function tellLeftWork(recovery: PageRecovery): Promise<void> {
    for (const work of leftWorkOf(recovery)) await tell(work);
    if (!leftCallsRunning(recovery)) return;
    const ended = appWindow.pageRecovery(true);
    const settled = ended.then(
      () => undefined,
      () => undefined,
    );
    // The archive being made reads the project's tree: nothing writes into it until the archive is done.
    for (const work of leftWorkOf({ ...recovery, notes: {} }))
      if (work.kind === "packagingRunning" && work.projectUuid !== null)
        get().holdTreeForLeftRun(work.projectUuid, settled, openedHere(work.projectUuid));
    const later = await ended.catch((failure: unknown) => {
      get().addWarn("[recovery] [leftWork] → What the calls left running answered is not known", failureText(failure));
      return null;
    });
    if (later) for (const work of leftWorkOf(later)) await tell(work);
  }

  return {
    reopeningProject: false,
    reopenOffer: null,

    takePageRecovery: async () => {
      lastRunLookedAt ??= new Promise<void>((resolve) => (lastRunChecked = resolve));
      if (!isDesktopShell()) return;
      try {
        left = await appWindow.pageRecovery(false);
      } catch (failure) {
        get().addWarn("[recovery] [takePageRecovery] → The window kept nothing for this page", failureText(failure));
        return;
      }
      if (left.reloadedAfterDeath) {
        set({ reopeningProject: true });
        get().addWarn("[recovery] [takePageRecovery] → The page before this one died; its project is opened again");
      }
    },

    recoverAfterStart: async () => {
      if (!isDesktopShell()) return lastRunChecked();
      try {
        if (left?.reloadedAfterDeath) {
          const named = await sessionProjectOf(await sessionFilePath(get().sessionUUID));
          if (named) await reopen(named.uuid, named.record, "recovery.reopening");
        }
      } finally {
        set({ reopeningProject: false });
      }
      try {
        await checkLastRun();
      } catch (failure) {
        get().addWarn("[recovery] [lastRun] → The last run could not be looked at", failureText(failure));
      } finally {
        lastRunChecked();
      }
      const recovery = left;
      left = null;
      if (recovery) await tellLeftWork(recovery);
    },

    whenLastRunChecked: () => lastRunLookedAt ?? Promise.resolve(),

    acceptReopenOffer: async () => {
      const offer = get().reopenOffer;
      if (!offer) return false;
      set({ reopenOffer: null });
      return reopen(offer.uuid, offeredRecord, "recovery.reopeningOffered");
    },

    declineReopenOffer: () => {
      if (get().reopenOffer) get().addInfo("[recovery] [lastRun] → The project of the last run was not opened again");
      set({ reopenOffer: null });
    },

    noteWork: (key, note) => {
      if (!isDesktopShell()) return;
      void appWindow
        .setPageNote(WORK_NOTES[key], note)
        .catch((failure: unknown) =>
          get().addWarn("[recovery] [noteWork] → The window could not keep a note of the work", failureText(failure)),
        );
    },

    markRunQuit: async () => {
      if (!isDesktopShell() || get().sessionUUID === "") return;
      await writeLastRun(await sessionsFolder(), { session: get().sessionUUID, quit: true }).catch((failure: unknown) =>
        get().addWarn("[recovery] [markRunQuit] → The quit could not be recorded", failureText(failure)),
      );
    },
  };
};
