// The one application store, made of its slices (each slice file owns its part's interface), and
// what its operations depend on.
import type { StateCreator } from "zustand";
import type { ChangelogEntry } from "@/lib/settings/settingsFile";
import type { LanguageSlice } from "./languageSlice";
import type { PackagingSlice } from "./packagingSlice";
import type { PackagingSteps } from "./packagingSteps";
import type { Notifier } from "./notify";
import type { EditingSlice } from "./editingSlice";
import type { ImageBackend } from "@/lib/art/imageCodec";
import type { ArtSlice } from "./artSlice";
import type { ImportSlice } from "./importSlice";
import type { ProjectSlice } from "./projectSlice";
import type { RecoverySlice } from "./recoverySlice";
import type { SessionSlice } from "./sessionSlice";
import type { SettingsSlice } from "./settingsSlice";
import type { UpdateSlice } from "./updateSlice";

export type AppStore = SessionSlice &
  ProjectSlice &
  PackagingSlice &
  ArtSlice &
  SettingsSlice &
  EditingSlice &
  ImportSlice &
  LanguageSlice &
  UpdateSlice &
  RecoverySlice;

export interface AppDeps {
  logger: {
    debug: (message: string, ...values: unknown[]) => Promise<void>;
    info: (message: string, ...values: unknown[]) => Promise<void>;
    warn: (message: string, ...values: unknown[]) => Promise<void>;
    error: (message: string, ...values: unknown[]) => Promise<void>;
  };
  notify: Notifier;
  now: () => number;
  uuid: () => string;
  sleep: (ms: number) => Promise<void>;
  /** Sends a usage event; answers once it is sent or given up (the sender has a time limit of its own). */
  trackAnalytic: (name: string, value: unknown) => void | Promise<unknown>;
  /** The update service's changelog; undefined when the service is not configured. */
  fetchChangelog: () => Promise<ChangelogEntry[] | undefined>;
  /** The public version list for pages outside the desktop shell; undefined when not configured. */
  fetchPublicVersions: () => Promise<{ stable?: string; versions?: string[] } | undefined>;
  images: {
    load: (file: Blob) => Promise<{ width: number; height: number; url: string }>;
    toJpeg: (url: string, name: string, quality?: number) => Promise<File>;
  };
  /** Decoding, scaling and encoding of artwork. */
  imageBackend: ImageBackend;
  /** How long an empty session identifier is asked again at start. */
  sessionUuidWaitMs: number;
  /** The checks and tree writers of a packaging run. */
  packagingSteps: PackagingSteps;
}

export type Slice<T> = (deps: AppDeps) => StateCreator<AppStore, [], [], T>;
