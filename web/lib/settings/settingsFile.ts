// The settings, their initial values and the exact form of "settings.json".
import { fileFormReplacer, type ArtRecord } from "@/lib/project/model";
import type { VersionChoice } from "./versions";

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

export const INITIAL_SETTINGS = {
  debug: false,
  minecraftVersions: [] as VersionChoice[],
  defaultPartnerArt: null as PartnerArt | null,
  defaultPartnerArtEnabled: false,
  autoImportFile: false,
  autoImportPackIcon: true,
  deleteProjectEveryTime: 5,
  language: "en",
  animatedLayout: true,
  projectMetadataAuthors: [] as string[],
  projectMetadataAuthorsSelectedType: ProjectAuthorsSelectedType.OVERRIDE as ProjectAuthorsSelectedType,
};

/** One compact object, keys in this order; a field the store lacks gets its initial value. */
export function settingsToJson(settings: Partial<StoredSettings>): string {
  const file: Record<string, unknown> = {
    debug: settings.debug ?? INITIAL_SETTINGS.debug,
    minecraftVersions: settings.minecraftVersions ?? INITIAL_SETTINGS.minecraftVersions,
    defaultPartnerArt: settings.defaultPartnerArt ?? null,
    defaultPartnerArtEnabled: settings.defaultPartnerArtEnabled ?? INITIAL_SETTINGS.defaultPartnerArtEnabled,
    autoImportFile: settings.autoImportFile ?? INITIAL_SETTINGS.autoImportFile,
    autoImportPackIcon: settings.autoImportPackIcon ?? INITIAL_SETTINGS.autoImportPackIcon,
    deleteProjectEveryTime: settings.deleteProjectEveryTime ?? INITIAL_SETTINGS.deleteProjectEveryTime,
    language: settings.language ?? INITIAL_SETTINGS.language,
    animatedLayout: settings.animatedLayout ?? INITIAL_SETTINGS.animatedLayout,
    projectMetadataAuthors: settings.projectMetadataAuthors ?? INITIAL_SETTINGS.projectMetadataAuthors,
    projectMetadataAuthorsSelectedType: settings.projectMetadataAuthorsSelectedType ?? INITIAL_SETTINGS.projectMetadataAuthorsSelectedType,
  };
  if (settings.projectMetadataUrl !== undefined) file.projectMetadataUrl = settings.projectMetadataUrl;
  return JSON.stringify(file, fileFormReplacer);
}

export type ParsedSettings = Partial<Omit<StoredSettings, "minecraftVersions">> & { minecraftVersions?: unknown };

/** The stored values with the defaults that loading fills in; debug and the threshold stay absent when missing. */
export function readStoredSettings(raw: Record<string, unknown>): ParsedSettings {
  const take = <T>(key: string, check: (value: unknown) => boolean): T | undefined =>
    check(raw[key]) ? (raw[key] as T) : undefined;
  const isBool = (value: unknown) => typeof value === "boolean";
  const authorsMode = take<ProjectAuthorsSelectedType>("projectMetadataAuthorsSelectedType", (value) =>
    Object.values(ProjectAuthorsSelectedType).includes(value as ProjectAuthorsSelectedType),
  );
  return {
    debug: take<boolean>("debug", isBool),
    minecraftVersions: raw.minecraftVersions,
    defaultPartnerArt: take<PartnerArt>("defaultPartnerArt", (value) => typeof value === "object" && value !== null) ?? null,
    autoImportFile: take<boolean>("autoImportFile", isBool) ?? false,
    autoImportPackIcon: take<boolean>("autoImportPackIcon", isBool) ?? true,
    deleteProjectEveryTime: take<number>("deleteProjectEveryTime", (value) => typeof value === "number" && Number.isFinite(value)),
    language: take<string>("language", (value) => typeof value === "string"),
    animatedLayout: take<boolean>("animatedLayout", isBool) ?? true,
    projectMetadataAuthors: take<string[]>("projectMetadataAuthors", (value) => Array.isArray(value) && value.every((item) => typeof item === "string")) ?? [],
    projectMetadataAuthorsSelectedType: authorsMode ?? ProjectAuthorsSelectedType.OVERRIDE,
    projectMetadataUrl: take<string>("projectMetadataUrl", (value) => typeof value === "string"),
  };
}
