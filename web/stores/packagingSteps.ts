// The checks and tree writers a packaging run calls, behind one record so that the run's own
// order, toasts and failures can be tested apart from the files each writer makes.
import { canvasBackend } from "@/lib/art/canvasBackend";
import { uuidServiceHost } from "@/lib/endpoints";
import { getUUIDs, type UuidSource } from "@/lib/manifests/uuids";
import { clearOutFolders, excludedFoldersFor, renameArts, saveAllArts } from "@/lib/packaging/arts";
import { checkArtFiles, checkPackForms } from "@/lib/packaging/checks";
import { packageAddonPack, packageDynamicWorldPack, packageSkinPack, packageTexturePack, packageWorldPack } from "@/lib/packaging/writers";
import { joinPath } from "@/lib/persist/atomicWrite";
import { projectOutFolder } from "@/lib/project/folders";
import type { ArtRecord, Project } from "@/lib/project/model";
import { fs } from "@/lib/shell";
import type { StepResult } from "@/lib/stepResult";

/** What a run hands every writer: its two loggers and the flag raised by a failed single file. */
export interface RunContext {
  logError: (message: string, ...values: unknown[]) => void;
  logInfo: (message: string, ...values: unknown[]) => void;
  setPackagingError: (value: boolean) => void;
  /** Stores the run's copy of the project, as the writers leave it, in the store. */
  setProject: (project: Project) => void;
}

export interface PackIcons {
  worldIcon: ArtRecord | null;
  resourcePackIcon: ArtRecord | null;
  behaviorPackIcon: ArtRecord | null;
}

export interface PackagingSteps {
  checkArtFiles: (project: Project) => StepResult;
  /** The form checks of the project's pack type, with what they need to know of the tree. */
  checkPackForms: (project: Project) => Promise<StepResult>;
  clearOutFolders: (project: Project, run: RunContext) => Promise<boolean>;
  packageSkinPack: (project: Project, run: RunContext, packageName: string, unfinished: boolean) => Promise<StepResult>;
  packageWorldPack: (project: Project, run: RunContext, icons: PackIcons, unfinished: boolean) => Promise<StepResult>;
  packageDynamicWorldPack: (project: Project, run: RunContext, icons: PackIcons, unfinished: boolean) => Promise<StepResult>;
  packageTexturePack: (project: Project, run: RunContext, packageName: string, unfinished: boolean) => Promise<StepResult>;
  packageAddonPack: (project: Project, run: RunContext, icons: PackIcons, unfinished: boolean) => Promise<StepResult>;
  saveAllArts: (project: Project, run: RunContext) => Promise<StepResult>;
  renameArts: (project: Project, run: RunContext, packageName: string) => Promise<void>;
  /** The folders left out of the archive: every "db" of a world that is made anew on each play. */
  excludedFolders: (project: Project) => string[] | undefined;
}

async function levelDatInTree(project: Project): Promise<boolean> {
  try {
    return await fs.exists(joinPath(await projectOutFolder(project.uuid), "Content", "world_template", "level.dat"));
  } catch {
    return false;
  }
}

/** The UUID service of the run-time configuration; with none configured every UUID is made locally. */
function uuidsFor(run: RunContext): UuidSource {
  return (count) => getUUIDs(count, { host: uuidServiceHost(), logError: (message) => run.logError(message) });
}

const writerDeps = (run: RunContext) => ({ uuids: uuidsFor(run) });
export const DEFAULT_PACKAGING_STEPS: PackagingSteps = {
  checkArtFiles: (project) => {
    const a = project.arts;
    return checkArtFiles(project.packType, a.keyArt, a.partnerArt, a.marketingArts, a.storeArts, a.panorama, a.packIcon);
  },
  checkPackForms: async (project) => {
    const holdsWorld = project.worldPack != null || project.dynamicWorldPack != null;
    return checkPackForms(project, holdsWorld ? { levelDatInTree: await levelDatInTree(project) } : {});
  },
  clearOutFolders: (project, run) => clearOutFolders(project, run.logError, { images: canvasBackend }),
  packageSkinPack: (project, run, name, unfinished) =>
    packageSkinPack(project, run.logError, run.logInfo, name, run.setPackagingError, unfinished, writerDeps(run)),
  packageWorldPack: (project, run, icons, unfinished) =>
    packageWorldPack(project, run.setPackagingError, icons.worldIcon, icons.resourcePackIcon, icons.behaviorPackIcon, run.logError, run.logInfo, unfinished, writerDeps(run)),
  packageDynamicWorldPack: (project, run, icons, unfinished) =>
    packageDynamicWorldPack(project, run.setPackagingError, icons.worldIcon, icons.resourcePackIcon, icons.behaviorPackIcon, run.logError, run.logInfo, unfinished, writerDeps(run)),
  packageTexturePack: (project, run, name, unfinished) =>
    packageTexturePack(project, run.logError, run.logInfo, name, run.setPackagingError, unfinished, writerDeps(run)),
  packageAddonPack: (project, run, icons, unfinished) =>
    packageAddonPack(project, run.setPackagingError, icons.resourcePackIcon, icons.behaviorPackIcon, run.logError, run.logInfo, unfinished, writerDeps(run)),
  saveAllArts: (project, run) => saveAllArts(project, run.logError, run.logInfo, { images: canvasBackend }),
  renameArts: (project, run, name) => renameArts(project, name, run.logError, { images: canvasBackend }),
  excludedFolders: excludedFoldersFor,
};
