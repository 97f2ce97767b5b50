// The open project: creating, changing, resetting and saving it, and removing old project folders.
import { joinPath, writeTextAtomically } from "@/lib/persist/atomicWrite";
import { newProject, projectToJson, type Project } from "@/lib/project/model";
import { isPackType, PackType } from "@/lib/project/packTypes";
import { toggleKind, type TileKind } from "@/lib/project/transitions";
import { AppRoutes } from "@/lib/routes";
import { appDataDir, fs, isDesktopShell } from "@/lib/shell";
import { stepIndexOf } from "@/lib/steps";
import { useStepsStore } from "./stepsStore";
import type { ProjectSlice, Slice } from "./types";

const DAY_MS = 86_400_000;

export const projectsFolder = async () => joinPath(await appDataDir(), "Projects");
export const projectFolder = async (uuid: string) => joinPath(await projectsFolder(), uuid);

async function removeFolder(path: string): Promise<void> {
  if (await fs.exists(path)) await fs.remove(path, { recursive: true });
}

function currentPath(): string {
  return typeof window === "undefined" ? "/" : window.location.pathname;
}

/** Points the steps store at a pack type, with the page being shown as the current step. */
function followSteps(packType: PackType): void {
  const steps = useStepsStore.getState();
  steps.setSidebarSteps(packType);
  const index = stepIndexOf(useStepsStore.getState().sidebarSteps.stepsPath, currentPath());
  steps.setCurrentStep(index === -1 ? 0 : index);
}

const KIND_FIELD = { world: "worldPack", dynamic_world: "dynamicWorldPack", skin: "skinPack", texture: "texturePack", add_on: "addonPack" } as const;

export const createProjectSlice: Slice<ProjectSlice> = (deps) => (set, get) => {
  async function resetProject(): Promise<null> {
    const open = get().project;
    if (open) {
      set({ importedOrEditedProject: false });
      if (isDesktopShell()) await removeFolder(await projectFolder(open.uuid));
    }
    set({ project: null });
    useStepsStore.getState().setDefaultState();
    await get().saveAllData();
    return null;
  }

  return {
    project: null,
    importedOrEditedProject: false,
    packaging: false,
    passedForPackaging: false,
    packagingError: false,
    setImportedOrEditedProject: (importedOrEditedProject) => set({ importedOrEditedProject }),
    setProject: (project) => set({ project }),

    saveProject: async () => {
      const open = get().project;
      get().addDebug("[DEBUG] [saving] [saveProject] → Saving Project | " + (open?.uuid ?? "undefined"));
      if (!isDesktopShell() || !get().loadedSession || !open) return;
      const folder = await projectFolder(open.uuid);
      if (!(await fs.exists(folder))) await fs.mkdir(folder, { recursive: true });
      const saved: Project = { ...open, dateUpdated: deps.now() };
      set({ project: saved });
      await writeTextAtomically(joinPath(folder, "project.json"), projectToJson(saved));
    },

    createProject: async (kind) => {
      if (kind === null) return resetProject();
      const open = get().project;
      if (!open) {
        if (!isPackType(kind) || kind === PackType.NONE) return null;
        const partnerArt = get().defaultPartnerArt;
        const project = newProject(deps.uuid(), kind, deps.now(), partnerArt);
        set({ project });
        followSteps(project.packType);
        await get().saveAllData();
        return get().project;
      }
      const transition = toggleKind(open, kind as TileKind);
      const dropFolders = async () => {
        if (!isDesktopShell() || transition.removedFolders.length === 0) return;
        const out = joinPath(await projectFolder(open.uuid), "out");
        for (const folder of transition.removedFolders) await removeFolder(joinPath(out, folder));
      };
      if (transition.kind === "reset") {
        if (transition.removedFolders.length > 0) get().deletePackPropsByType(kind as TileKind);
        await dropFolders();
        return resetProject();
      }
      for (const removed of transition.removedKinds) get().deletePackPropsByType(removed);
      await dropFolders();
      set({ project: { ...transition.project, arts: get().project?.arts ?? transition.project.arts } });
      followSteps(transition.project.packType);
      await get().saveAllData();
      return get().project;
    },

    startFreshProject: async () => {
      const open = get().project;
      if (open) {
        set({ importedOrEditedProject: false });
        if (isDesktopShell()) await removeFolder(await projectFolder(open.uuid));
      }
      get().resetSession();
      useStepsStore.getState().setDefaultState();
      await get().saveAllData();
    },

    isEditing: (kind) => {
      const project = get().project;
      if (!project) return false;
      if (kind !== undefined && Object.hasOwn(KIND_FIELD, kind)) return project[KIND_FIELD[kind as keyof typeof KIND_FIELD]] != null;
      return Object.values(KIND_FIELD).some((field) => project[field] != null);
    },

    goForward: () => {
      if (!get().project) return AppRoutes.HOME;
      const { currentStep, sidebarSteps, setCurrentStep } = useStepsStore.getState();
      if (currentStep >= sidebarSteps.stepsPath.length - 1) return AppRoutes.HOME;
      setCurrentStep(currentStep + 1);
      return sidebarSteps.stepsPath[currentStep + 1] ?? AppRoutes.HOME;
    },

    goBackward: () => {
      if (!get().project) return AppRoutes.HOME;
      const { currentStep, sidebarSteps, setCurrentStep } = useStepsStore.getState();
      if (currentStep <= 0) return AppRoutes.HOME;
      setCurrentStep(currentStep - 1);
      return sidebarSteps.stepsPath[currentStep - 1] ?? AppRoutes.HOME;
    },

    cleanOldProjects: async (thresholdDays) => {
      // A threshold of 0 or less (the "Custom" choice before a number is typed) would remove
      // every project, the open one with it: it removes nothing.
      if (!isDesktopShell() || typeof thresholdDays !== "number" || !Number.isFinite(thresholdDays) || thresholdDays <= 0) return;
      const folder = await projectsFolder();
      if (!(await fs.exists(folder + "/"))) return;
      const now = deps.now();
      const entries = await fs.readDir(folder + "/");
      for (const entry of entries) {
        if (!entry.isDirectory) continue;
        void (async () => {
          // Looked up at removal time: the project may have been opened while the listing ran.
          if (entry.name === get().project?.uuid) return;
          const info = await fs.stat(joinPath(folder, entry.name));
          if (info.mtime == null || !info.isDirectory) return;
          if (now - info.mtime > DAY_MS * thresholdDays && entry.name !== get().project?.uuid) {
            await fs.remove(joinPath(folder, entry.name), { recursive: true });
          }
        })().catch(() => undefined);
      }
    },

    deleteSavedProjects: async () => {
      if (!isDesktopShell()) return;
      const folder = (await projectsFolder()) + "/";
      if (!(await fs.exists(folder))) return;
      const open = get().project?.uuid;
      if (open === undefined) await fs.remove(folder, { recursive: true });
      else {
        // The open project's files are still in use; every other project goes.
        for (const entry of await fs.readDir(folder)) {
          if (entry.name !== open) await fs.remove(joinPath(folder, entry.name), { recursive: true });
        }
      }
      deps.notify.success(get().t("settings.projectsDeleted"));
    },
  };
};
