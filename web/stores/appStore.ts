// The one application store, made of its slices in a fixed order.
import { create, type StoreApi, type UseBoundStore } from "zustand";
import { trackAnalytic, type AnalyticValue } from "@/lib/analytics/analytics";
import { canvasBackend } from "@/lib/art/canvasBackend";
import { fetchChangelog, fetchPublicVersions } from "@/lib/endpoints";
import { loadImageFile, toJpegFile } from "@/lib/images";
import { logManager } from "@/lib/log/logManager";
import { createArtSlice } from "./artSlice";
import { createLanguageSlice } from "./languageSlice";
import { sonnerNotifier } from "./notify";
import { createEditingSlice, skinSessionState } from "./editingSlice";
import { createImportSlice, importSessionState } from "./importSlice";
import { createPackagingSlice, packagingSessionState } from "./packagingSlice";
import { DEFAULT_PACKAGING_STEPS } from "./packagingSteps";
import { createProjectSlice, projectSessionState } from "./projectSlice";
import { createRecoverySlice } from "./recoverySlice";
import { connectStoreToFailureHandling } from "./reportScope";
import { createSessionSlice, type SessionReset } from "./sessionSlice";
import { createSettingsSlice } from "./settingsSlice";
import { createUpdateSlice } from "./updateSlice";
import type { AppDeps, AppStore } from "./types";

function newUuid(): string {
  return crypto.randomUUID();
}

export const DEFAULT_DEPS: AppDeps = {
  logger: logManager,
  notify: sonnerNotifier,
  now: () => Date.now(),
  uuid: newUuid,
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  trackAnalytic: (name, value) => trackAnalytic(name, value as AnalyticValue),
  fetchChangelog,
  fetchPublicVersions,
  images: { load: loadImageFile, toJpeg: toJpegFile },
  imageBackend: canvasBackend,
  sessionUuidWaitMs: 5000,
  packagingSteps: DEFAULT_PACKAGING_STEPS,
};

/** What each slice puts back when the session is reset; a slice with per-project state adds its own. */
const SESSION_RESETS: readonly SessionReset[] = [
  projectSessionState,
  packagingSessionState,
  skinSessionState,
  importSessionState,
];

export function createAppStore(overrides: Partial<AppDeps> = {}): UseBoundStore<StoreApi<AppStore>> {
  const deps: AppDeps = { ...DEFAULT_DEPS, ...overrides };
  return create<AppStore>()((...a) => ({
    ...createSessionSlice(deps, SESSION_RESETS)(...a),
    ...createProjectSlice(deps)(...a),
    ...createArtSlice(deps)(...a),
    ...createPackagingSlice(deps)(...a),
    ...createSettingsSlice(deps)(...a),
    ...createEditingSlice(deps)(...a),
    ...createImportSlice(deps)(...a),
    ...createLanguageSlice(deps)(...a),
    ...createUpdateSlice(deps)(...a),
    ...createRecoverySlice(deps)(...a),
  }));
}

export const useAppStore = createAppStore();
connectStoreToFailureHandling(useAppStore.getState);
