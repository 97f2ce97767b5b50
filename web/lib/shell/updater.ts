// The update service: the check, the download and install with its progress, and the relaunch.
import { invoke, listen } from "./bridge";
import { EVENTS, UPDATER } from "./names";

/** What the check answers when there is a newer release. */
export interface UpdateRecord {
  version: string;
  currentVersion?: string;
  date?: string;
  notes?: string;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export const updater = {
  /** The newer release, or null when this version is the newest. */
  check: async (): Promise<UpdateRecord | null> => (await invoke<UpdateRecord | null>(UPDATER.check)) ?? null,
  /**
   * Downloads and installs the release the last check found; the native side installs only that
   * one. Progress arrives as events while the call runs.
   */
  downloadAndInstall: async (onEvent: (event: DownloadEvent) => void): Promise<void> => {
    const stop = await listen<DownloadEvent>(EVENTS.updateProgress, (message) => onEvent(message.payload));
    try {
      await invoke<null>(UPDATER.downloadAndInstall, { progressEvent: EVENTS.updateProgress });
    } finally {
      stop();
    }
  },
};
