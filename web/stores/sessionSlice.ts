// Session state: this run's identifier and record, the session file, the build log helpers.
import type { StateCreator } from "zustand";
import { failureText } from "@/lib/errors";
import { failureProblemText } from "@/lib/failureCause";
import { formatMessage } from "@/lib/log/format";
import { oneAtATime } from "@/lib/persist/oneAtATime";
import { joinPath } from "@/lib/paths";
import { writeBytesAtomically } from "@/lib/persist/atomicWrite";
import { projectFileBytes, type ProjectMembers } from "@/lib/project/model";
import { appDataDir, commands, fs, isDesktopShell } from "@/lib/shell";
import type { Notifier } from "./notify";
import { useStepsStore } from "./stepsStore";
import type { AppDeps, AppStore } from "./types";

export interface OutputLog {
  type: "ERROR" | "INFO" | "WARN" | "DEBUG";
  message: string;
  date: number;
}

/** The files the store writes; a failed save of each is told to the creator until one succeeds. */
export type SavedFile = "session" | "project" | "settings";

// The session and the project are the creator's work and share one message; the settings have their own.
const SAVE_FAILURE_TOASTS: { [F in SavedFile]: { id: string; key: string; files: readonly SavedFile[] } } = {
  session: { id: "save-failed", key: "settings.saveFailed", files: ["session", "project"] },
  project: { id: "save-failed", key: "settings.saveFailed", files: ["session", "project"] },
  settings: { id: "settings-save-failed", key: "settings.settingsSaveFailed", files: ["settings"] },
};

export interface SessionSlice {
  sessionUUID: string;
  /** True once the session record is settled; saves asked for before are held back and done then. */
  loadedSession: boolean;
  /** A save was asked for before the session was settled; one save of everything follows it. */
  saveHeldBack: boolean;
  /** Why the session could not be loaded, while it could not; every save then loads it again first. */
  sessionLoadFailure: string | null;
  session: Record<string, unknown> | null;
  /** The files whose last save failed, each with the failure's text. */
  failedSaves: Partial<Record<SavedFile, string>>;
  /**
   * Records how a save of a file ended. The first failure of a run of failures is logged and shown
   * with its cause, and the message stays until a save of the same work succeeds; the state in
   * memory is kept, and the next save writes it whole.
   */
  noteSave: (file: SavedFile, failure?: unknown) => void;
  /** Tells the creator of a failure of a save the store did not write itself (a folder removed, ...). */
  reportSaveFailure: (area: string, failure: unknown) => void;
  outputLogs: OutputLog[];
  /** The one way to tell the user: every toast of the stores and the pages goes through it. */
  notify: Notifier;
  setOutputLogs: (logs: OutputLog[]) => void;
  loadSession: () => Promise<void>;
  saveSession: () => Promise<void>;
  /**
   * Whether a save may go on: false (and the save held back) while the session is being settled;
   * a session that could not be loaded is loaded again, and a failure to do so is the save's.
   */
  sessionSettledForSave: () => Promise<boolean>;
  saveAllData: () => Promise<void>;
  resetSession: () => void;
  addError: (message: string, ...values: unknown[]) => void;
  addInfo: (message: string, ...values: unknown[]) => void;
  addWarn: (message: string, ...values: unknown[]) => void;
  addDebug: (message: string, ...values: unknown[]) => void;
  debugProject: () => void;
}

/** The state a slice puts back when the session is reset; each slice with such state has one. */
export type SessionReset = () => Partial<AppStore>;

/** Writes one of the store's files and records how it ended; a failure still reaches the caller. */
export async function recordedSave(store: Pick<AppStore, "noteSave">, file: SavedFile, write: () => Promise<void>) {
  try {
    await write();
  } catch (failure) {
    store.noteSave(file, failure);
    throw failure;
  }
  store.noteSave(file);
}

const POLL_MS = 250;
const SESSION_NOT_LOADED_TOAST = "session-not-loaded";

async function askSessionUuid(): Promise<string> {
  try {
    const answer: unknown = await commands.getSessionUuid();
    return typeof answer === "string" ? answer : "";
  } catch {
    return "";
  }
}

export async function sessionFilePath(sessionUUID: string): Promise<string> {
  return joinPath(await appDataDir(), "Sessions", sessionUUID, "session.json");
}

function parseRecord(text: string): Record<string, unknown> | null {
  const value: unknown = JSON.parse(text);
  if (value === null || typeof value !== "object" || Array.isArray(value))
    throw new Error("the session file holds no object");
  const { project: _project, ...native } = value as Record<string, unknown>;
  return native;
}

async function nativeMembersOf(path: string): Promise<Record<string, unknown> | null> {
  if (!(await fs.exists(path))) return null;
  try {
    return parseRecord(await fs.readTextFile(path));
  } catch {
    return null;
  }
}

// How the native members' text ends, the project's place being null.
const LAST_MEMBER_VALUE = "null\n}";

/**
 * The session file's bytes: the native members first, four-space indented, then the open project
 * in its compact file form, as "project.json" holds it. Indented, the project was nearly half
 * spaces: 10 MB for a pack of 10,000 skins against 5.5 MB, written on every save. The project's
 * members come with the bytes, for the write of "project.json" of the same save.
 */
export function savedSessionBytes(
  session: Record<string, unknown> | null,
  project: AppStore["project"],
): { bytes: Uint8Array; members: ProjectMembers } {
  const { project: _stale, ...native } = session ?? {};
  const members = JSON.stringify({ ...native, project: null }, null, 4);
  return projectFileBytes(project ?? null, null, {
    before: members.slice(0, members.length - LAST_MEMBER_VALUE.length),
    after: "\n}",
  });
}

export const createSessionSlice =
  (deps: AppDeps, sessionResets: readonly SessionReset[]): StateCreator<AppStore, [], [], SessionSlice> =>
  (set, get) => {
    const log =
      (type: OutputLog["type"], write: (message: string, ...values: unknown[]) => Promise<void>) =>
      (message: string, ...values: unknown[]) => {
        void write(message, ...values);
        const entry: OutputLog = { type, message: `[${type}] ${formatMessage(message, values)}`, date: deps.now() };
        set({ outputLogs: [...get().outputLogs, entry] });
      };

    // The native session task may not have stored the identifier yet when the page starts.
    async function waitForSessionUuid(): Promise<string> {
      const deadline = deps.now() + deps.sessionUuidWaitMs;
      let answer = await askSessionUuid();
      while (answer === "" && deps.now() < deadline) {
        await deps.sleep(POLL_MS);
        answer = await askSessionUuid();
      }
      return answer;
    }

    const failing = (files: readonly SavedFile[], failed: SessionSlice["failedSaves"]) =>
      files.some((file) => failed[file] !== undefined);

    const showSaveFailure = (file: SavedFile, failure: unknown) => {
      const { id, key } = SAVE_FAILURE_TOASTS[file];
      const t = get().t;
      get().notify.error(t(key, { problem: failureProblemText(failure, t) }), {
        id,
        duration: Infinity,
        closeButton: true,
      });
    };

    let loading: Promise<void> | null = null;
    // The file whose native members `session` holds. When the identifier comes only after the start
    // gave up waiting, the record read from the fallback file belongs to no run and is dropped.
    let sessionReadFrom: string | null = null;

    let sessionFolderMade: string | null = null;
    // The path is asked for once per identifier, not on every save (a save follows every key typed).
    let knownPath: { uuid: string; path: string } | null = null;
    // Writes of "project.json" waiting for the members of the next session file made, which they
    // take instead of serialising the project again.
    let membersWanted: ((members: ProjectMembers) => void)[] = [];
    const handOver = (members: ProjectMembers) => {
      const waiting = membersWanted;
      membersWanted = [];
      for (const take of waiting) take(members);
    };
    const writeSession = oneAtATime(async () => {
      if (get().sessionUUID === "") set({ sessionUUID: await askSessionUuid() });
      const uuid = get().sessionUUID;
      if (knownPath?.uuid !== uuid) knownPath = { uuid, path: await sessionFilePath(uuid) };
      const path = knownPath.path;
      const folder = path.slice(0, path.lastIndexOf("/"));
      const madeBefore = sessionFolderMade === folder;
      if (!madeBefore) await fs.mkdir(folder, { recursive: true });
      sessionFolderMade = folder;
      if (path !== sessionReadFrom || get().session === null) {
        // Not read at start (another file, a damaged or empty one): take the native members from
        // the file itself, so that writing it never drops them.
        set({ session: await nativeMembersOf(path) });
        sessionReadFrom = path;
      }
      const write = () => {
        const { bytes, members } = savedSessionBytes(get().session, get().project);
        handOver(members);
        return writeBytesAtomically(path, bytes);
      };
      try {
        await write();
      } catch (failure) {
        sessionFolderMade = null;
        // The folder is made once per run, not before every save; one removed meanwhile is made again.
        if (!madeBefore) throw failure;
        await fs.mkdir(folder, { recursive: true });
        await write();
        sessionFolderMade = folder;
      }
    });

    async function settleSession(): Promise<void> {
      if (get().sessionUUID === "") set({ sessionUUID: await waitForSessionUuid() });
      const path = await sessionFilePath(get().sessionUUID);
      const existed = await fs.exists(path);
      let session: Record<string, unknown> | null = null;
      if (existed) {
        const text = await fs.readTextFile(path).catch(() => "");
        if (text !== "") {
          try {
            session = parseRecord(text);
          } catch (failure) {
            // A damaged file must not stop the start: it is replaced on the next save.
            get().addError("[load] [loadSession] → The session file is not valid JSON", failure);
            deps.notify.error(get().t("bw.unknownError"), { id: "session-file-invalid" });
          }
        }
      }
      sessionReadFrom = path;
      const failedBefore = get().sessionLoadFailure !== null;
      set({ session, loadedSession: true, sessionLoadFailure: null });
      if (failedBefore) get().notify.dismiss(SESSION_NOT_LOADED_TOAST);
      if (existed && !get().saveHeldBack) return;
      set({ saveHeldBack: false });
      try {
        await get().saveAllData();
      } catch (failure) {
        get().addError("[load] [loadSession] → Couldn't save once the session was settled", failure);
      }
    }

    async function loadFailed(failure: unknown): Promise<never> {
      // Every save of the run waits for the session: the creator must know that nothing is kept.
      if (get().sessionLoadFailure === null) {
        get().addError("[load] [loadSession] → The session could not be loaded", failure);
        get().notify.error(get().t("settings.sessionNotLoaded", { problem: failureProblemText(failure, get().t) }), {
          id: SESSION_NOT_LOADED_TOAST,
          duration: Infinity,
          closeButton: true,
        });
      }
      set({ sessionLoadFailure: failureText(failure) });
      throw failure;
    }

    /** Before a save: a session that could not be loaded is tried again, and its failure is the save's. */
    async function sessionSettledForSave(): Promise<boolean> {
      if (get().loadedSession) return true;
      if (get().sessionLoadFailure === null) {
        set({ saveHeldBack: true });
        return false;
      }
      await get().loadSession();
      return get().loadedSession;
    }

    return {
      sessionUUID: "",
      loadedSession: false,
      saveHeldBack: false,
      sessionLoadFailure: null,
      session: null,
      failedSaves: {},
      outputLogs: [],
      notify: deps.notify,
      setOutputLogs: (outputLogs) => set({ outputLogs }),

      addError: log("ERROR", (...args) => deps.logger.error(...args)),
      addInfo: log("INFO", (...args) => deps.logger.info(...args)),
      addWarn: log("WARN", (...args) => deps.logger.warn(...args)),
      addDebug: log("DEBUG", (...args) => deps.logger.debug(...args)),

      noteSave: (file, failure) => {
        const group = SAVE_FAILURE_TOASTS[file].files;
        const before = get().failedSaves;
        if (failure === undefined) {
          if (before[file] === undefined) return;
          const after = { ...before };
          delete after[file];
          set({ failedSaves: after });
          if (!failing(group, after)) get().notify.dismiss(SAVE_FAILURE_TOASTS[file].id);
          return;
        }
        set({ failedSaves: { ...before, [file]: failureText(failure) } });
        if (failing(group, before)) return;
        get().addError(`[save] [${file}] → The ${file} file could not be saved`, failure);
        showSaveFailure(file, failure);
      },

      reportSaveFailure: (area, failure) => {
        get().addError(`[save] [${area}] → Saving failed`, failure);
        // A failed write of the store has been shown already; anything else on the way is shown here.
        if (!failing(SAVE_FAILURE_TOASTS.project.files, get().failedSaves) && get().sessionLoadFailure === null)
          showSaveFailure("project", failure);
      },

      loadSession: async () => {
        if (!isDesktopShell() || get().loadedSession) return;
        loading ??= settleSession()
          .catch(loadFailed)
          .finally(() => {
            loading = null;
          });
        return loading;
      },

      saveSession: async () => {
        if (!isDesktopShell() || !(await sessionSettledForSave())) return;
        await recordedSave(get(), "session", writeSession);
      },

      sessionSettledForSave,

      saveAllData: async () => {
        // Both files go out together: "project.json" is made from the members the session's write
        // serialised, and written while the session file is (for 10,000 skins each is 5.5 MB).
        const handed = new Promise<ProjectMembers>((take) => membersWanted.push(take));
        const session = get().saveSession();
        const settled = session.then(
          () => null,
          () => null,
        );
        const project = get().saveProject({ members: Promise.race([handed, settled]), written: session });
        try {
          await session;
        } catch (failure) {
          // The project is not put in place after a failed session: it is as unsaved as the session.
          if (get().project) get().noteSave("project", failure);
          await project.catch(() => undefined);
          throw failure;
        }
        await project;
      },

      resetSession: () => {
        for (const skin of get().project?.skinPack?.skinList ?? []) {
          if (skin.url_blob_path && typeof URL.revokeObjectURL === "function") URL.revokeObjectURL(skin.url_blob_path);
        }
        set(Object.assign({ outputLogs: [] }, ...sessionResets.map((reset) => reset())));
      },

      debugProject: () => {
        const { addDebug, sessionUUID, project } = get();
        const dashes = "-".repeat(50);
        const arts = project?.arts;
        const lines: [string, ...unknown[]][] = [
          [dashes],
          ["Debugging the context:"],
          [dashes],
          ["Session:"],
          [dashes],
          ["uuid: ", sessionUUID],
          ["project: ", project ?? "null"],
          [dashes],
          ["Project:"],
          [dashes],
          ["pack_type: ", project?.packType],
          ["world_pack: ", project?.worldPack],
          ["skin_pack: ", project?.skinPack],
          ["texture_pack: ", project?.texturePack],
          ["current_step: ", useStepsStore.getState().currentStep],
          [dashes],
          ["Arts: "],
          ["Key art: ", arts?.keyArt],
          ["Partner art: ", arts?.partnerArt],
          ["Panorama: ", arts?.panorama],
          ["Marketing arts: ", arts?.marketingArts],
          ["Store arts: ", arts?.storeArts],
          ["Pack icon: ", arts?.packIcon],
          ["World icon: ", arts?.worldIcon],
          ["Resource pack icon: ", arts?.resourcePackIcon],
          ["Behavior pack icon: ", arts?.behaviorPackIcon],
          [dashes],
          ["Debugging the context finished"],
          [dashes],
        ];
        for (const [message, ...values] of lines) addDebug(message, ...values);
      },
    };
  };
