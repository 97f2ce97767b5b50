// The shape of the one application store, made of slices, and what its operations depend on.
import type { StateCreator } from "zustand";
import type { Dictionary, LanguageCode } from "@/lib/i18n/translate";
import type { Project } from "@/lib/project/model";
import type { PackType } from "@/lib/project/packTypes";
import type { TileKind } from "@/lib/project/transitions";
import type { ChangelogEntry, PartnerArt, ProjectAuthorsSelectedType } from "@/lib/settings/settingsFile";
import type { VersionChoice } from "@/lib/settings/versions";
import type { Notifier } from "./notify";

export interface OutputLog {
  type: "ERROR" | "INFO" | "WARN" | "DEBUG";
  message: string;
  date: number;
}

export interface SessionSlice {
  sessionUUID: string;
  loadedSession: boolean;
  session: Record<string, unknown> | null;
  foundNewVersion: boolean;
  checkNewVersion: boolean;
  downloadNewVersion: boolean;
  outputLogs: OutputLog[];
  setFoundNewVersion: (value: boolean) => void;
  setCheckNewVersion: (value: boolean) => void;
  setDownloadNewVersion: (value: boolean) => void;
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

export interface ProjectSlice {
  project: Project | null;
  importedOrEditedProject: boolean;
  packaging: boolean;
  passedForPackaging: boolean;
  packagingError: boolean;
  outputZipFile?: string;
  setImportedOrEditedProject: (value: boolean) => void;
  setProject: (project: Project) => void;
  saveProject: () => Promise<void>;
  createProject: (kind: TileKind | PackType | null) => Promise<Project | null>;
  startFreshProject: () => Promise<void>;
  isEditing: (kind?: string) => boolean;
  goForward: () => string;
  goBackward: () => string;
  cleanOldProjects: (thresholdDays: number | undefined) => Promise<void>;
  deleteSavedProjects: () => Promise<void>;
}

export interface ArtSlice {
  deletePackPropsByType: (kind: TileKind) => void;
  resetArtFiles: () => Promise<void>;
}

export interface SkinSlice {
  skin: string | null;
  skinOptions: { model: "default" | "slim"; pixelRatio: "match-device" | number; background: string };
  viewer: unknown;
  editingSkin: unknown;
}

export interface ImportSlice {
  importState: Record<string, unknown>;
}

export interface SettingsSlice {
  debug?: boolean;
  minecraftVersions: VersionChoice[];
  defaultPartnerArt: PartnerArt | null;
  defaultPartnerArtEnabled: boolean;
  autoImportPackIcon: boolean;
  autoImportFile: boolean;
  deleteProjectEveryTime?: number;
  animatedLayout: boolean;
  projectMetadataAuthors: string[];
  projectMetadataAuthorsSelectedType: ProjectAuthorsSelectedType;
  projectMetadataUrl?: string;
  changelogs: ChangelogEntry[];
  loaded: boolean;
  loadSettings: () => Promise<void>;
  saveSettings: (delay?: number) => Promise<boolean>;
  changeDebug: (value: boolean) => Promise<void>;
  changeAutoImportPackIcon: (value: boolean) => Promise<void>;
  changeAutoImportFile: (value: boolean) => Promise<void>;
  changeAnimatedLayout: (value: boolean) => Promise<void>;
  changeDeleteProjectEveryTime: (value: number) => void;
  changeProjectAuthors: (authors: string[]) => void;
  setProjectAuthorsSelectedType: (mode: ProjectAuthorsSelectedType) => void;
  getLatestMinecraftVersions: (force?: boolean) => Promise<void>;
  getLatestChangelogs: () => Promise<void>;
  uploadDefaultPartnerArt: (file: File) => Promise<UploadResult>;
  deleteDefaultPartnerArt: () => Promise<void>;
}

export interface UploadResult {
  success: boolean;
  message?: string;
  correctSize?: string;
  fileName?: string;
}

export interface LanguageSlice {
  language: LanguageCode | string;
  messages: Dictionary;
  isLanguageLoaded: boolean;
  t: (key: string, values?: Record<string, string | number>) => string;
  changeLanguage: (code: string, save?: boolean) => Promise<void>;
}

export type AppStore = SessionSlice & ProjectSlice & ArtSlice & SettingsSlice & SkinSlice & ImportSlice & LanguageSlice;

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
  trackAnalytic: (name: string, value: unknown) => void;
  /** The update service's changelog; undefined when the service is not configured. */
  fetchChangelog: () => Promise<ChangelogEntry[] | undefined>;
  /** The public version list for pages outside the desktop shell; undefined when not configured. */
  fetchPublicVersions: () => Promise<{ stable?: string; versions?: string[] } | undefined>;
  images: {
    load: (file: Blob) => Promise<{ width: number; height: number; url: string }>;
    toJpeg: (url: string, name: string, quality?: number) => Promise<File>;
  };
  /** How long an empty session identifier is asked again at start. */
  sessionUuidWaitMs: number;
}

export type Slice<T> = (deps: AppDeps) => StateCreator<AppStore, [], [], T>;
