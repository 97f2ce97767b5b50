// Session state: this run's identifier and record, the session file, the build log helpers.
import { formatMessage } from "@/lib/log/format";
import { joinPath, writeTextAtomically } from "@/lib/persist/atomicWrite";
import { fileFormReplacer } from "@/lib/project/model";
import { appDataDir, commands, fs, isDesktopShell } from "@/lib/shell";
import { useStepsStore } from "./stepsStore";
import type { AppStore, OutputLog, SessionSlice, Slice } from "./types";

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
  if (value === null || typeof value !== "object" || Array.isArray(value)) throw new Error("the session file holds no object");
  const { project: _project, ...native } = value as Record<string, unknown>;
  return native;
}

/** The session file's text: the native members first, then the open project, four-space indented. */
export function savedSessionJson(session: Record<string, unknown> | null, project: AppStore["project"]): string {
  return JSON.stringify({ ...(session ?? {}), project: project ?? null }, fileFormReplacer, 4);
}

export const createSessionSlice: Slice<SessionSlice> = (deps) => (set, get) => {
  const log = (type: OutputLog["type"], write: (message: string, ...values: unknown[]) => Promise<void>) =>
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

  return {
    sessionUUID: "",
    loadedSession: false,
    session: null,
    foundNewVersion: false,
    checkNewVersion: false,
    downloadNewVersion: false,
    outputLogs: [],
    setFoundNewVersion: (foundNewVersion) => set({ foundNewVersion }),
    setCheckNewVersion: (checkNewVersion) => set({ checkNewVersion }),
    setDownloadNewVersion: (downloadNewVersion) => set({ downloadNewVersion }),
    setOutputLogs: (outputLogs) => set({ outputLogs }),

    addError: log("ERROR", (...args) => deps.logger.error(...args)),
    addInfo: log("INFO", (...args) => deps.logger.info(...args)),
    addWarn: log("WARN", (...args) => deps.logger.warn(...args)),
    addDebug: log("DEBUG", (...args) => deps.logger.debug(...args)),

    loadSession: async () => {
      if (!isDesktopShell() || get().loadedSession) return;
      if (get().sessionUUID === "") set({ sessionUUID: await waitForSessionUuid() });
      set({ loadedSession: true });
      const path = await sessionFilePath(get().sessionUUID);
      if (await fs.exists(path)) {
        const text = await fs.readTextFile(path).catch(() => "");
        if (text === "") return;
        try {
          set({ session: parseRecord(text), loadedSession: true });
        } catch (failure) {
          // A damaged file must not stop the start: it is replaced on the next save.
          get().addError("[load] [loadSession] → The session file is not valid JSON", failure);
          deps.notify.error(get().t("bw.unknownError"), { id: "session-file-invalid" });
        }
        return;
      }
      await get().saveAllData();
      set({ loadedSession: true });
    },

    saveSession: async () => {
      if (!isDesktopShell() || !get().loadedSession) return;
      if (get().sessionUUID === "") set({ sessionUUID: await askSessionUuid() });
      const path = await sessionFilePath(get().sessionUUID);
      await fs.mkdir(path.slice(0, path.lastIndexOf("/")), { recursive: true });
      if (get().session === null && (await fs.exists(path))) {
        // The record was not read at start (the identifier came late, or the file was damaged):
        // take the native members from the file so that writing it never drops them.
        try {
          set({ session: parseRecord(await fs.readTextFile(path)) });
        } catch {
          // nothing readable to keep
        }
      }
      await writeTextAtomically(path, savedSessionJson(get().session, get().project));
    },

    saveAllData: async () => {
      await get().saveSession();
      await get().saveProject();
    },

    resetSession: () => {
      for (const skin of get().project?.skinPack?.skinList ?? []) {
        if (skin.url_blob_path && typeof URL.revokeObjectURL === "function") URL.revokeObjectURL(skin.url_blob_path);
      }
      set({
        project: null,
        skin: null,
        skinOptions: { model: "slim", pixelRatio: "match-device", background: "#17181C" },
        outputLogs: [],
        viewer: null,
        editingSkin: null,
        importState: {},
        packaging: false,
        passedForPackaging: false,
      });
    },

    debugProject: () => {
      const { addDebug, sessionUUID, project } = get();
      const dashes = "-".repeat(50);
      const arts = project?.arts;
      const lines: [string, ...unknown[]][] = [
        [dashes], ["Debugging the context:"], [dashes], ["Session:"], [dashes],
        ["uuid: ", sessionUUID], ["project: ", project ?? "null"], [dashes], ["Project:"], [dashes],
        ["pack_type: ", project?.packType], ["world_pack: ", project?.worldPack], ["skin_pack: ", project?.skinPack],
        ["texture_pack: ", project?.texturePack], ["current_step: ", useStepsStore.getState().currentStep], [dashes], ["Arts: "],
        ["Key art: ", arts?.keyArt], ["Partner art: ", arts?.partnerArt], ["Panorama: ", arts?.panorama],
        ["Marketing arts: ", arts?.marketingArts], ["Store arts: ", arts?.storeArts], ["Pack icon: ", arts?.packIcon],
        ["World icon: ", arts?.worldIcon], ["Resource pack icon: ", arts?.resourcePackIcon], ["Behavior pack icon: ", arts?.behaviorPackIcon],
        [dashes], ["Debugging the context finished"], [dashes],
      ];
      for (const [message, ...values] of lines) addDebug(message, ...values);
    },
  };
};
