// The checks and tree writers a packaging run calls, behind one record so that the run's own
// order, toasts and failures can be tested apart from the files each writer makes. Every step is
// handed the run itself: its copy of the project, the "out" folder it resolved once, its names,
// icons and loggers.
import { canvasBackend } from "@/lib/art/canvasBackend";
import { uuidServiceHost } from "@/lib/endpoints";
import { getUUIDs, type UuidSource } from "@/lib/manifests/uuids";
import { clearOutFolders, renameArts, saveAllArts } from "@/lib/packaging/arts";
import type { Ledger } from "@/lib/packaging/ledger";
import { checkArtFiles, checkPackForms } from "@/lib/packaging/checks";
import type { PackIcons, WriterName } from "@/lib/packaging/composition";
import {
  packageAddonPack,
  packageDynamicWorldPack,
  packageSkinPack,
  packageTexturePack,
  packageWorldPack,
  type WriterDependencies,
} from "@/lib/packaging/writers";
import type { Project } from "@/lib/project/model";
import { fs } from "@/lib/shell";
import type { StepResult } from "@/lib/stepResult";

/** One packaging run, as every step sees it. */
export interface PackagingRun {
  /** The run's own copy of the project; the steps change it, and the changes reach the store at the end. */
  project: Project;
  /** The project's "out" folder, resolved once for the whole run. */
  out: string;
  packageName: string;
  /** The texture writer's package name: the texture pack's own, else an unfinished name. */
  textureName: string;
  icons: PackIcons;
  unfinished: boolean;
  /** Every file the run's writers wrote, relative to "out". */
  written: Set<string>;
  /** What earlier runs wrote into "Content", read once the output file is chosen. */
  earlierRuns: Ledger;
  logError: (message: string, ...values: unknown[]) => void;
  logInfo: (message: string, ...values: unknown[]) => void;
  /** A single file failed: raises the error flag; the message names its step. */
  fileFailed: (message?: string) => void;
}

export type WriterRun = (run: PackagingRun, packageName: string) => Promise<StepResult>;

export interface PackagingSteps {
  checkArtFiles: (project: Project) => StepResult;
  /** The form checks of the project's pack type, with what they need to know of the tree. */
  checkPackForms: (project: Project, out: string) => Promise<StepResult>;
  clearOutFolders: (run: PackagingRun) => Promise<boolean>;
  writers: { [W in WriterName]: WriterRun };
  saveAllArts: (run: PackagingRun) => Promise<StepResult>;
  renameArts: (run: PackagingRun) => Promise<void>;
}

async function levelDatInTree(out: string): Promise<boolean> {
  try {
    return await fs.exists(`${out}/Content/world_template/level.dat`);
  } catch {
    return false;
  }
}

/** The UUID service of the run-time configuration; with none configured every UUID is made locally. */
function uuidsFor(run: PackagingRun): UuidSource {
  return (count) => getUUIDs(count, { host: uuidServiceHost(), logError: (message) => run.logError(message) });
}

const writerDeps = (run: PackagingRun): WriterDependencies => ({
  outPath: run.out,
  uuids: uuidsFor(run),
  written: run.written,
  earlierRuns: run.earlierRuns,
});
const setError = (run: PackagingRun) => (value: boolean, message?: string) => {
  if (value) run.fileFailed(message);
};

export const DEFAULT_PACKAGING_STEPS: PackagingSteps = {
  checkArtFiles: (project) => {
    const a = project.arts;
    return checkArtFiles(
      project.packType,
      a.keyArt,
      a.partnerArt,
      a.marketingArts,
      a.storeArts,
      a.panorama,
      a.packIcon,
    );
  },
  checkPackForms: async (project, out) => {
    const holdsWorld = project.worldPack != null || project.dynamicWorldPack != null;
    return checkPackForms(project, holdsWorld ? { levelDatInTree: await levelDatInTree(out) } : {});
  },
  clearOutFolders: (run) => clearOutFolders(run.project, run.logError, { outPath: run.out, images: canvasBackend }),
  writers: {
    skin: (run, name) =>
      packageSkinPack(run.project, run.logError, run.logInfo, name, setError(run), run.unfinished, writerDeps(run)),
    texture: (run, name) =>
      packageTexturePack(run.project, run.logError, run.logInfo, name, setError(run), run.unfinished, writerDeps(run)),
    world: (run) => {
      const { worldIcon, resourcePackIcon, behaviorPackIcon } = run.icons;
      return packageWorldPack(
        run.project,
        setError(run),
        worldIcon,
        resourcePackIcon,
        behaviorPackIcon,
        run.logError,
        run.logInfo,
        run.unfinished,
        writerDeps(run),
      );
    },
    dynamicWorld: (run) => {
      const { worldIcon, resourcePackIcon, behaviorPackIcon } = run.icons;
      return packageDynamicWorldPack(
        run.project,
        setError(run),
        worldIcon,
        resourcePackIcon,
        behaviorPackIcon,
        run.logError,
        run.logInfo,
        run.unfinished,
        writerDeps(run),
      );
    },
    addon: (run) =>
      packageAddonPack(
        run.project,
        setError(run),
        run.icons.resourcePackIcon,
        run.icons.behaviorPackIcon,
        run.logError,
        run.logInfo,
        run.unfinished,
        writerDeps(run),
      ),
  },
  saveAllArts: (run) =>
    saveAllArts(run.project, run.logError, run.logInfo, { outPath: run.out, images: canvasBackend }),
  renameArts: (run) =>
    renameArts(run.project, run.packageName, run.logError, { outPath: run.out, images: canvasBackend }),
};
