// The project an import makes: the record built from the packs that were read, taken into the
// open project if there is one, and the plan of where its files go in the package tree.
import { joinPath } from "@/lib/paths";
import { projectFolder } from "@/lib/project/folders";
import type { AddonPack, Project, WorldPack } from "@/lib/project/model";
import { CreationType } from "@/lib/project/packTypes";
import type { PartnerArt } from "@/lib/settings/settingsFile";
import type { ImportMode, ImportPackAnalysis, InitialAnalyzeResult } from "./analysisRecords";
import { importedArts, unpackPlan } from "./importRecord";
import type { ImportLog, StepFailure, Translate } from "./importRun";
import { migrateProjects, type ReplacedArt } from "./merge";
import type { ImportedPacks } from "./readPickedPacks";
import type { ReadyPlan } from "./stagedUnpack";

/** Where a new project's files go, chosen before its packs are read. */
export interface NewProjectPlace {
  uuid: string;
  basePath: string;
}

export const newProjectPlace = (projectsRoot: string, uuid: string): NewProjectPlace => ({
  uuid,
  basePath: joinPath(projectsRoot, uuid),
});

export interface RecordIdentity {
  /** The open project, whose identity and folders the record takes. */
  open: Project | null;
  /** The new project's place, when it was chosen before the packs were read. */
  fresh: NewProjectPlace | null;
  now: number;
  newUuid: () => string;
}

/** The imported record, before it is merged: the open project's identity, or a new one. */
export async function importedRecord(
  analysis: ImportPackAnalysis,
  initial: InitialAnalyzeResult,
  packs: ImportedPacks,
  { open, fresh, now, newUuid }: RecordIdentity,
): Promise<Project> {
  const uuid = open?.uuid || fresh?.uuid || newUuid();
  const basePath = open?.paths.basePath || fresh?.basePath || (await projectFolder(uuid));
  const outPath = open?.paths.outPath || joinPath(basePath, "out");
  return {
    uuid,
    packType: open?.packType ?? "none",
    dateCreated: open?.dateCreated ?? now,
    dateUpdated: now,
    skinPack: packs.skinPack,
    worldPack: packs.worldPack as WorldPack | null,
    dynamicWorldPack: packs.dynamicWorldPack as WorldPack | null,
    texturePack: packs.texturePack,
    addonPack: packs.addonPack as AddonPack | null,
    arts: importedArts(analysis),
    paths: { basePath, outPath, fileOrFolderPath: analysis.fileOrFolderPath },
    packAnalysis: analysis,
    initialAnalyzeResult: initial as unknown as Record<string, unknown>,
    creationType: CreationType.IMPORT,
  };
}

export interface MergeChoices {
  mode: ImportMode;
  /** The dialog's Art switch. */
  takeArtwork: boolean;
  /** The partner art of the settings, given to a project the import leaves without one. */
  defaultPartnerArt: PartnerArt | null;
  log: ImportLog;
  /** A refusal names pack types as the creator sees them on the start page. */
  translate: Translate;
}

export type PlacedImport =
  { ok: true; project: Project; replacedArts: ReplacedArt[]; plan: ReadyPlan } | { ok: false; failure: StepFailure };

/** The record taken into the open project (or made a project of its own), and where its files go. */
export function placedImport(
  record: Project,
  open: Project | null,
  analysis: ImportPackAnalysis,
  initial: InitialAnalyzeResult,
  choices: MergeChoices,
): PlacedImport {
  const { mode, takeArtwork, defaultPartnerArt, log, translate } = choices;
  const merged = migrateProjects(record, open, {
    mode,
    takeArtwork,
    log: (message, ...values) => log.info(message, ...values),
  });
  if (!merged.ok) {
    const values = Object.fromEntries(
      Object.entries(merged.values).map(([name, type]) => [name, translate(`home.${type}`)]),
    );
    return { ok: false, failure: { key: merged.key, values } };
  }
  const project = merged.project;
  if (takeArtwork && !project.arts.partnerArt && defaultPartnerArt)
    project.arts = { ...project.arts, partnerArt: defaultPartnerArt };
  const plan = unpackPlan(project, analysis, initial, mode, takeArtwork);
  if (!plan.ok) return { ok: false, failure: { key: "pack.errors.import.unsafeEntry", values: { name: plan.folder } } };
  return { ok: true, project, replacedArts: merged.replacedArts, plan };
}
