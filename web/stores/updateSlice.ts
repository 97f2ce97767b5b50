// Updates of the application: the check at start and on demand, the download and install with
// its progress toast, and the relaunch into the new version.
import { failureText } from "@/lib/errors";
import { checksUpdatesOnDemand } from "@/lib/buildSettings";
import { isDesktopShell, relaunch, updater, type DownloadEvent } from "@/lib/shell";
import type { Slice } from "./types";

export const UPDATE_TOAST_ID = "update-download-toast";
export const RELAUNCH_DELAY_MS = 2000;
const ERROR_DESCRIPTION_LENGTH = 100;

export interface UpdateSlice {
  /** The check at start has run (or failed). */
  checkNewVersion: boolean;
  /** An update was found and not yet accepted: the title bar shows its Update button. */
  foundNewVersion: boolean;
  /** The user accepted the download; back to false when the install failed, so it can be tried again. */
  downloadNewVersion: boolean;
  setFoundNewVersion: (value: boolean) => void;
  setCheckNewVersion: (value: boolean) => void;
  setDownloadNewVersion: (value: boolean) => void;
  /** Once per page load; a failure stays silent. */
  checkUpdatesAtStart: () => Promise<void>;
  /** The user asked: a failure is shown. Answers whether an update was found. */
  checkUpdatesOnDemand: () => Promise<boolean>;
  /** Download chosen in the update notice: downloads, installs, saves and relaunches. */
  acceptUpdate: () => Promise<void>;
}

const shortText = (failure: unknown) => failureText(failure).slice(0, ERROR_DESCRIPTION_LENGTH);

export const createUpdateSlice: Slice<UpdateSlice> = (deps) => (set, get) => {
  // Relaunching runs the installed file; the project is written first, or the new version waits.
  const relaunchAfterInstall = async () => {
    await deps.sleep(RELAUNCH_DELAY_MS);
    try {
      await get().saveAllData();
    } catch (failure) {
      get().addError("[ERROR] [download] → The project could not be saved before the relaunch", failure);
      get().notify.error(get().t("settings.saveFailed", { problem: failureText(failure) }), {
        description: get().t("updates.relaunchLater"),
        duration: 8000,
      });
      return;
    }
    try {
      await relaunch();
    } catch (failure) {
      get().addError("[ERROR] [download] → The relaunch failed", failure);
      get().notify.error(get().t("updates.relaunchLater"), { description: shortText(failure), duration: 5000 });
    }
  };

  const downloadAndInstall = async () => {
    const { t, notify, addInfo, addError } = get();
    let release;
    try {
      release = await updater.check();
    } catch (failure) {
      addError("[ERROR] [download] → Error al verificar o descargar actualizaciones", failure);
      notify.error(t("updates.downloadError"), { description: shortText(failure), duration: 5000 });
      return false;
    }
    if (!release) return false;
    addInfo(
      `[INFO] [download] [downloadVersion] → Update to ${release.version} available! Date: ${release.date ?? ""}`,
    );
    notify.loading(t("updates.downloadingUpdate"), { id: UPDATE_TOAST_ID, description: "0%", duration: Infinity });
    let total = 0;
    let downloaded = 0;
    const onEvent = (event: DownloadEvent) => {
      if (event.event === "Started") {
        total = event.data.contentLength ?? 0;
        addInfo(`[INFO] [download] → Iniciando descarga de ${total} bytes`);
      } else if (event.event === "Progress") {
        downloaded += event.data.chunkLength;
        const percent = total > 0 ? Math.round((downloaded / total) * 100) : 0;
        notify.loading(t("updates.downloadingUpdate"), {
          id: UPDATE_TOAST_ID,
          description: `${percent}%`,
          duration: Infinity,
        });
        addInfo(`[INFO] [download] → Descargados ${downloaded} de ${total} bytes (${percent}%)`);
      } else if (event.event === "Finished") {
        addInfo("[INFO] [download] → Descarga completada");
        notify.success(t("updates.downloadComplete"), { id: UPDATE_TOAST_ID, duration: 3000 });
      }
    };
    try {
      await updater.downloadAndInstall(onEvent);
    } catch (failure) {
      addError("[ERROR] [download] → Error al instalar la actualización", failure);
      notify.error(t("updates.installError"), { id: UPDATE_TOAST_ID, description: shortText(failure), duration: 5000 });
      return false;
    }
    addInfo("[INFO] [download] → Actualización instalada correctamente");
    notify.success(t("updates.installComplete"), { duration: 3000 });
    return true;
  };

  return {
    checkNewVersion: false,
    foundNewVersion: false,
    downloadNewVersion: false,
    setFoundNewVersion: (foundNewVersion) => set({ foundNewVersion }),
    setCheckNewVersion: (checkNewVersion) => set({ checkNewVersion }),
    setDownloadNewVersion: (downloadNewVersion) => set({ downloadNewVersion }),

    checkUpdatesAtStart: async () => {
      if (get().checkNewVersion) return;
      set({ checkNewVersion: true });
      if (!isDesktopShell()) return;
      try {
        if (await updater.check()) set({ foundNewVersion: true });
      } catch {
        // Nobody asked: an unreachable update host at start is not worth a message.
      }
    },

    checkUpdatesOnDemand: async () => {
      if (!isDesktopShell() || !checksUpdatesOnDemand()) return false;
      set({ foundNewVersion: false });
      try {
        const release = await updater.check();
        set({ foundNewVersion: release !== null });
        return release !== null;
      } catch (failure) {
        get().addError("[ERROR] [update] → The update check failed", failure);
        get().notify.error(get().t("updates.checkError"), { description: shortText(failure), duration: 5000 });
        return false;
      }
    },

    acceptUpdate: async () => {
      if (get().downloadNewVersion || !isDesktopShell()) return;
      set({ downloadNewVersion: true, foundNewVersion: false });
      const installed = await downloadAndInstall();
      if (!installed) {
        set({ downloadNewVersion: false });
        return;
      }
      await relaunchAfterInstall();
    },
  };
};
