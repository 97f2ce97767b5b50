// Session state: this run's identifier and record, the session file, the build log helpers.
import type { StateCreator } from "zustand";
import { failureText } from "@/lib/errors";
import { formatMessage } from "@/lib/log/format";
import { oneAtATime } from "@/lib/persist/oneAtATime";
import { joinPath } from "@/lib/paths";
import { writeTextAtomically } from "@/lib/persist/atomicWrite";
import { fileFormReplacer } from "@/lib/project/model";
import { appDataDir, commands, fs, isDesktopShell } from "@/lib/shell";
import type { Notifier } from "./notify";
import { useStepsStore } from "./stepsStore";
import type { AppDeps, AppStore } from "./types";

export interface OutputLog {
  type: "ERROR" | "INFO" | "WARN" | "DEBUG";
  message: string;
  date: number;
}

export interface SessionSlice {
  sessionUUID: string;
  /** True once the session record is settled; saves asked for before are held back and done then. */
  loadedSession: boolean;
  /** A save was asked for before the session was settled; one save of everything follows it. */
  saveHeldBack: boolean;
  session: Record<string, unknown> | null;
  outputLogs: OutputLog[];
  /** The one way to tell the user: every toast of the stores and the pages goes through it. */
  notify: Notifier;
  setOutputLogs: (logs: OutputLog[]) => void;
  loadSession: () => Promise<void>;
  saveSession: () => Promise<void>;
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

const POLL_MS = 250;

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

/** The session file's text: the native members first, then the open project, four-space indented. */
export function savedSessionJson(session: Record<string, unknown> | null, project: AppStore["project"]): string {
  return JSON.stringify({ ...(session ?? {}), project: project ?? null }, fileFormReplacer, 4);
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

    let loading: Promise<void> | null = null;
    // The file whose native members `session` holds. When the identifier comes only after the start
    // gave up waiting, the record read from the fallback file belongs to no run and is dropped.
    let sessionReadFrom: string | null = null;

    const writeSession = oneAtATime(async () => {
      if (get().sessionUUID === "") set({ sessionUUID: await askSessionUuid() });
      const path = await sessionFilePath(get().sessionUUID);
      await fs.mkdir(path.slice(0, path.lastIndexOf("/")), { recursive: true });
      if (path !== sessionReadFrom || get().session === null) {
        // Not read at start (another file, a damaged or empty one): take the native members from
        // the file itself, so that writing it never drops them.
        set({ session: await nativeMembersOf(path) });
        sessionReadFrom = path;
      }
      await writeTextAtomically(path, savedSessionJson(get().session, get().project));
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
      set({ session, loadedSession: true });
      if (existed && !get().saveHeldBack) return;
      set({ saveHeldBack: false });
      try {
        await get().saveAllData();
      } catch (failure) {
        get().addError("[load] [loadSession] → Couldn't save once the session was settled", failure);
        deps.notify.error(get().t("settings.saveFailed", { problem: failureText(failure) }), { id: "save-failed" });
      }
    }

    return {
      sessionUUID: "",
      loadedSession: false,
      saveHeldBack: false,
      session: null,
      outputLogs: [],
      notify: deps.notify,
      setOutputLogs: (outputLogs) => set({ outputLogs }),

      addError: log("ERROR", (...args) => deps.logger.error(...args)),
      addInfo: log("INFO", (...args) => deps.logger.info(...args)),
      addWarn: log("WARN", (...args) => deps.logger.warn(...args)),
      addDebug: log("DEBUG", (...args) => deps.logger.debug(...args)),

      loadSession: async () => {
        if (!isDesktopShell() || get().loadedSession) return;
        loading ??= settleSession().finally(() => {
          loading = null;
        });
        return loading;
      },

      saveSession: async () => {
        if (!isDesktopShell()) return;
        if (!get().loadedSession) return set({ saveHeldBack: true });
        await writeSession();
      },

      saveAllData: async () => {
        await get().saveSession();
        await get().saveProject();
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
