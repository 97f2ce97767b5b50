// The settings, their initial values and the exact form of "settings.json".
import { fileFormReplacer, type ArtRecord } from "@/lib/project/model";
import { toVersionChoices, type VersionChoice } from "./versions";

export const ProjectAuthorsSelectedType = { OVERRIDE: "OVERRIDE", MERGE: "MERGE", KEEP: "KEEP" } as const;
export type ProjectAuthorsSelectedType = (typeof ProjectAuthorsSelectedType)[keyof typeof ProjectAuthorsSelectedType];

export interface PartnerArt extends ArtRecord {
  path: string;
  url_blob_path?: string;
  virtual_path?: string;
}

export interface ChangelogEntry {
  name: string;
  tag_name: string;
  published_at: string;
  body: string;
}

export interface StoredSettings {
  debug?: boolean;
  minecraftVersions: VersionChoice[];
  defaultPartnerArt: PartnerArt | null;
  defaultPartnerArtEnabled: boolean;
  autoImportFile: boolean;
  autoImportPackIcon: boolean;
  deleteProjectEveryTime?: number;
  language: string;
  animatedLayout: boolean;
  projectMetadataAuthors: string[];
  projectMetadataAuthorsSelectedType: ProjectAuthorsSelectedType;
  projectMetadataUrl?: string;
}

interface SettingsField<T> {
  /** The store's value at start, and the value written for a field the store does not hold. */
  initial: T;
  /** The stored value when it has the right form; anything else counts as missing. */
  read: (stored: unknown) => T | undefined;
  /** What loading takes for a missing value: the initial value, or nothing at all. */
  missing: "initial" | "absent";
}

const isBoolean = (stored: unknown): stored is boolean => typeof stored === "boolean";
const boolean = (initial: boolean, missing: "initial" | "absent" = "initial"): SettingsField<boolean> => ({
  initial,
  read: (stored) => (isBoolean(stored) ? stored : undefined),
  missing,
});

/**
 * Every stored setting, in the order of the keys in "settings.json". The reader, the writer and
 * the initial values are all made from this table.
 */
export const SETTINGS_FIELDS: { [K in keyof StoredSettings]-?: SettingsField<StoredSettings[K]> } = {
  debug: boolean(false, "absent"),
  minecraftVersions: {
    initial: [],
    read: (stored) => (Array.isArray(stored) ? toVersionChoices(stored as (string | VersionChoice)[]) : undefined),
    missing: "initial",
  },
  defaultPartnerArt: {
    initial: null,
    read: (stored) =>
      typeof stored === "object" && stored !== null && !Array.isArray(stored) ? (stored as PartnerArt) : undefined,
    missing: "initial",
  },
  // Never read back: the flag is false at every start and set again by an upload.
  defaultPartnerArtEnabled: { initial: false, read: () => undefined, missing: "initial" },
  autoImportFile: boolean(false),
  autoImportPackIcon: boolean(true),
  deleteProjectEveryTime: {
    initial: 5,
    read: (stored) => (typeof stored === "number" && Number.isFinite(stored) ? stored : undefined),
    missing: "absent",
  },
  language: { initial: "en", read: (stored) => (typeof stored === "string" ? stored : undefined), missing: "absent" },
  animatedLayout: boolean(true),
  projectMetadataAuthors: {
    initial: [],
    read: (stored) =>
      Array.isArray(stored) && stored.every((item) => typeof item === "string") ? (stored as string[]) : undefined,
    missing: "initial",
  },
  projectMetadataAuthorsSelectedType: {
    initial: ProjectAuthorsSelectedType.OVERRIDE,
    read: (stored) =>
      Object.values(ProjectAuthorsSelectedType).includes(stored as ProjectAuthorsSelectedType)
        ? (stored as ProjectAuthorsSelectedType)
        : undefined,
    missing: "initial",
  },
  projectMetadataUrl: {
    initial: undefined,
    read: (stored) => (typeof stored === "string" ? stored : undefined),
    missing: "absent",
  },
};

type FieldName = keyof StoredSettings;
export const SETTINGS_KEYS = Object.keys(SETTINGS_FIELDS) as FieldName[];

function eachField<T>(value: (key: FieldName) => T): { [K in FieldName]: T } {
  return Object.fromEntries(SETTINGS_KEYS.map((key) => [key, value(key)])) as { [K in FieldName]: T };
}

export const INITIAL_SETTINGS = eachField((key) => SETTINGS_FIELDS[key].initial) as StoredSettings;

/** The stored settings of a store (or of any record holding them), and nothing else. */
export function storedSettingsOf(state: Partial<StoredSettings>): Partial<StoredSettings> {
  return eachField((key) => state[key]) as Partial<StoredSettings>;
}

/** One compact object, keys in the table's order; a field the store lacks gets its initial value. */
export function settingsToJson(settings: Partial<StoredSettings>): string {
  const file: Record<string, unknown> = {};
  for (const key of SETTINGS_KEYS) {
    const value = settings[key] ?? SETTINGS_FIELDS[key].initial;
    if (value !== undefined) file[key] = value;
  }
  return JSON.stringify(file, fileFormReplacer);
}

export type ParsedSettings = Partial<StoredSettings>;

/** The stored values, each checked for its form, with the initial values that loading fills in. */
export function readStoredSettings(raw: Record<string, unknown>): ParsedSettings {
  const parsed: Record<string, unknown> = {};
  for (const key of SETTINGS_KEYS) {
    const field = SETTINGS_FIELDS[key] as SettingsField<unknown>;
    const value = field.read(raw[key]);
    parsed[key] = value !== undefined ? value : field.missing === "initial" ? field.initial : undefined;
  }
  return parsed as ParsedSettings;
}
