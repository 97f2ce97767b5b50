// The open project: creating, changing, resetting and saving it, and removing old project folders.
import { failureText } from "@/lib/errors";
import { oneAtATime } from "@/lib/persist/oneAtATime";
import { joinPath } from "@/lib/paths";
import { writeBytesAtomically } from "@/lib/persist/atomicWrite";
import { projectFolder, projectOutFolder, projectsFolder } from "@/lib/project/folders";
import { newProject, projectFileBytes, type Project, type ProjectMembers } from "@/lib/project/model";
import { isPackKind, PACK_KIND_NAMES, PACK_KINDS } from "@/lib/project/packKinds";
import { isPackType, PackType } from "@/lib/project/packTypes";
import { isTileKind, toggleKind, type TileKind } from "@/lib/project/transitions";
import { AppRoutes } from "@/lib/routes";
import { finishInterruptedMove } from "@/lib/import/moveIntoPackageTree";
import { DISPLACED_FOLDER_PREFIX, STAGING_FOLDER } from "@/lib/import/importFolders";
import { commands, fs, isDesktopShell } from "@/lib/shell";
import { processStartedAt } from "@/lib/shell/processStart";
import { stepIndexOf } from "@/lib/steps";
import { moveToStep, stepBy, useStepsStore } from "./stepsStore";
import type { AppStore, Slice } from "./types";
import { recordedSave } from "./sessionSlice";

/** The session write that a write of "project.json" goes with: what it serialised, and its end. */
export interface SessionWrite {
  /** The project's members as the session file holds them; null when they are not to be had. */
  members: Promise<ProjectMembers | null>;
  written: Promise<void>;
}

// Where "project.json" is written while its session write is still under way: hidden, and named
// for the file it becomes. Whatever stands at that name is replaced by the next save, and one a
// killed run left is removed at the next start.
const STAGED_PROJECT_FILE = ".staged.project.json";

export interface ProjectSlice {
  /** Written only by this slice: the other slices and the pages change it through the two actions below. */
  project: Project | null;
  importedOrEditedProject: boolean;
  setImportedOrEditedProject: (value: boolean) => void;
  /** Puts a project in place of the open one. */
  setProject: (project: Project) => void;
  /**
   * Changes the open project as it is at the call; `change` answers the project it was given to
   * leave it as it is. Nothing is written when no project is open. Answers whether it wrote.
   */
  updateProject: (change: (open: Project) => Project) => boolean;
  /**
   * Writes the open project as it is when the write starts; a call made meanwhile runs after it.
   * Beside a session write, the file is made from that write's members while the session file is
   * written, and put in place only once the session file is: a failed session write leaves
   * "project.json" as it was, and fails this write with it.
   */
  saveProject: (alongside?: SessionWrite) => Promise<void>;
  /** A tile kind changes the open project; any pack type but "none" starts one; null resets. */
  createProject: (kind: TileKind | PackType | null) => Promise<Project | null>;
  startFreshProject: () => Promise<void>;
  isEditing: (kind?: string) => boolean;
  goForward: () => string;
  goBackward: () => string;
  cleanOldProjects: (thresholdDays: number | undefined) => Promise<void>;
  /**
   * Tidies what killed runs left in "Projects": finishes an import's move into a package tree
   * that a kill stopped, and removes an import's staging folder (an unpack that never ended), a
   * project file staged by a save, and a project folder that never got its "project.json". Run
   * once at each page start.
   */
  removeLeftovers: () => Promise<void>;
  deleteSavedProjects: () => Promise<void>;
  /** The Settings dialog's project reset: the art files, the session state, and its toasts. */
  resetOpenProject: () => Promise<void>;
  /** The Settings dialog's "Clear Project Cache": the reset, then every project folder removed. */
  clearProjectCache: () => Promise<void>;
  openProjectsFolder: () => Promise<void>;
}

/** The project slice's part of a session reset. */
export const projectSessionState = (): Partial<AppStore> => ({ project: null });

const DAY_MS = 86_400_000;

/** Whether something stood at `path` and is gone with everything in it. */
const removedWhole = (path: string): Promise<boolean> =>
  fs.remove(path, { recursive: true }).then(
    () => true,
    () => false,
  );

async function removeFolder(path: string): Promise<void> {
  if (await fs.exists(path)) await fs.remove(path, { recursive: true });
}

function currentPath(): string {
  return typeof window === "undefined" ? "/" : window.location.pathname;
}

/** Points the steps store at a pack type, with the page being shown as the current step. */
function followSteps(packType: PackType): void {
  useStepsStore.getState().setSidebarSteps(packType);
  const index = stepIndexOf(useStepsStore.getState().sidebarSteps.stepsPath, currentPath());
  moveToStep(index === -1 ? 0 : index);
}

export const createProjectSlice: Slice<ProjectSlice> = (deps) => (set, get) => {
  // What is older than this run belongs to an earlier one; an import of this run makes its own.
  // The run is the application's process: a page reloaded after its web process died is still in
  // it, and an import that page had started may still be unpacking.
  const pageStartedAt = deps.now();
  const runStartedAt = () => processStartedAt() ?? pageStartedAt;

  /** Stamps the open project with the save time, in the store and in the copy that is written. */
  function stampOpenProject(): Project | null {
    let stamped: Project | null = null;
    set((state) => {
      if (!state.project) return {};
      stamped = { ...state.project, dateUpdated: deps.now() };
      return { project: stamped };
    });
    return stamped;
  }

  // A save follows every key typed into a name: the "Projects" folder is asked for once a run and
  // the project's own folder looked up once, not before every save. One removed meanwhile (the
  // saved projects deleted from the Settings) is made again when the write finds it gone.
  let projectsRoot: string | null = null;
  const folderOf = async (uuid: string): Promise<string> => joinPath((projectsRoot ??= await projectsFolder()), uuid);
  let folderKnown: string | null = null;

  const writeOpenProject = async (alongside: SessionWrite | undefined) => {
    const open = get().project;
    if (!open) return;
    let folder = await folderOf(open.uuid);
    const knownBefore = folderKnown === folder;
    if (!knownBefore && !(await fs.exists(folder))) await fs.mkdir(folder, { recursive: true });
    folderKnown = folder;
    const earlier = alongside ? await alongside.members : null;
    // Read only now, after the waits: an edit made meanwhile is part of this write.
    const saved = stampOpenProject();
    if (!saved) return;
    if (saved.uuid !== open.uuid) {
      folder = await folderOf(saved.uuid);
      await fs.mkdir(folder, { recursive: true });
      folderKnown = folder;
    }
    const { bytes } = projectFileBytes(saved, earlier);
    const target = joinPath(folder, "project.json");
    const written = alongside ? joinPath(folder, STAGED_PROJECT_FILE) : target;
    const write = () => writeBytesAtomically(written, bytes);
    try {
      try {
        await write();
      } catch (failure) {
        folderKnown = null;
        // A folder at the staged name is none of ours (a file or link there is written over).
        const cleared = alongside !== undefined && (await removedWhole(written));
        if (!cleared && (!knownBefore || saved.uuid !== open.uuid)) throw failure;
        await fs.mkdir(folder, { recursive: true });
        await write();
        folderKnown = folder;
      }
      if (alongside) await putInPlace(written, target, alongside.written);
    } catch (failure) {
      // A project closed while its file was written has lost its folder with it; nothing is missed.
      if (get().project?.uuid === saved.uuid) throw failure;
    }
  };

  async function putInPlace(staged: string, target: string, sessionWritten: Promise<void>): Promise<void> {
    try {
      await sessionWritten;
      await fs.rename(staged, target);
    } catch (failure) {
      await fs.remove(staged).catch(() => undefined);
      throw failure;
    }
  }

  // A call made while a run waits to start hands it the newest session write to go with.
  let sessionToFollow: SessionWrite | undefined;
  const writeProject = oneAtATime(() => {
    const alongside = sessionToFollow;
    sessionToFollow = undefined;
    return writeOpenProject(alongside);
  });

  async function resetProject(): Promise<null> {
    const open = get().project;
    set({ project: null, ...(open ? { importedOrEditedProject: false } : {}) });
    useStepsStore.getState().setDefaultState();
    if (open && isDesktopShell()) await removeFolder(await projectFolder(open.uuid));
    await get().saveAllData();
    return null;
  }

  async function resetWithToasts(): Promise<void> {
    const { notify, t } = get();
    notify.loading(t("settings.resettingProject"), { id: "resetting-project" });
    await get()
      .resetArtFiles()
      .catch(() => undefined);
    get().resetSession();
    notify.dismiss("resetting-project");
    notify.success(t("settings.projectReset"));
  }

  return {
    project: null,
    importedOrEditedProject: false,
    setImportedOrEditedProject: (importedOrEditedProject) => set({ importedOrEditedProject }),
    setProject: (project) => set({ project }),
    updateProject: (change) => {
      const open = get().project;
      if (!open) return false;
      const changed = change(open);
      if (changed === open) return false;
      set({ project: changed });
      return true;
    },

    saveProject: async (alongside) => {
      get().addDebug("[DEBUG] [saving] [saveProject] → Saving Project | " + (get().project?.uuid ?? "undefined"));
      if (!isDesktopShell() || !get().project || !(await get().sessionSettledForSave())) return;
      if (alongside) sessionToFollow = alongside;
      await recordedSave(get(), "project", writeProject);
    },

    createProject: async (kind) => {
      if (kind === null) return resetProject();
      const open = get().project;
      if (!open) {
        if (!isPackType(kind) || kind === PackType.NONE) return null;
        const project = newProject(deps.uuid(), kind, deps.now(), get().defaultPartnerArt);
        set({ project });
        followSteps(project.packType);
        await get().saveAllData();
        return get().project;
      }
      if (!isTileKind(kind)) {
        throw new Error(
          `An open project is changed one kind of pack at a time: "${kind}" is not a pack kind or "mashup"`,
        );
      }
      // Everything in memory changes before the first wait, so a second click made while this
      // one's files are written works from this click's project.
      const transition = toggleKind(open, kind);
      if (transition.kind === "reset") {
        if (isPackKind(kind) && transition.removedFolders.length > 0) get().deletePackPropsByType(kind);
        return resetProject();
      }
      for (const removed of transition.removedKinds) get().deletePackPropsByType(removed);
      set((state) => ({ project: { ...transition.project, arts: state.project?.arts ?? transition.project.arts } }));
      followSteps(transition.project.packType);
      if (isDesktopShell() && transition.removedFolders.length > 0) {
        const out = await projectOutFolder(open.uuid);
        for (const folder of transition.removedFolders) await removeFolder(joinPath(out, folder));
      }
      await get().saveAllData();
      return get().project;
    },

    startFreshProject: async () => {
      const open = get().project;
      if (open) set({ importedOrEditedProject: false });
      get().resetSession();
      useStepsStore.getState().setDefaultState();
      if (open && isDesktopShell()) await removeFolder(await projectFolder(open.uuid));
      await get().saveAllData();
    },

    isEditing: (kind) => {
      const project = get().project;
      if (!project) return false;
      if (isPackKind(kind)) return project[PACK_KINDS[kind].field] != null;
      return PACK_KIND_NAMES.some((name) => project[PACK_KINDS[name].field] != null);
    },

    goForward: () => (get().project ? stepBy(1) : AppRoutes.HOME),
    goBackward: () => (get().project ? stepBy(-1) : AppRoutes.HOME),

    cleanOldProjects: async (thresholdDays) => {
      // A threshold of 0 or less (the "Custom" choice before a number is typed) would remove
      // every project, the open one with it: it removes nothing.
      if (
        !isDesktopShell() ||
        typeof thresholdDays !== "number" ||
        !Number.isFinite(thresholdDays) ||
        thresholdDays <= 0
      )
        return;
      // The project of a last run that was not quit is offered first, and kept while it is.
      await get().whenLastRunChecked();
      const spared = (name: string) => name === get().project?.uuid || name === get().reopenOffer?.uuid;
      const folder = await projectsFolder();
      if (!(await fs.exists(folder + "/"))) return;
      const now = deps.now();
      const entries = await fs.readDir(folder + "/");
      for (const entry of entries) {
        if (!entry.isDirectory) continue;
        void (async () => {
          // Looked up at removal time: the project may have been opened while the listing ran.
          if (spared(entry.name)) return;
          const info = await fs.stat(joinPath(folder, entry.name));
          if (info.mtime == null || !info.isDirectory) return;
          if (now - info.mtime > DAY_MS * thresholdDays && !spared(entry.name)) {
            await fs.remove(joinPath(folder, entry.name), { recursive: true });
          }
        })().catch(() => undefined);
      }
    },

    removeLeftovers: async () => {
      if (!isDesktopShell()) return;
      const folder = await projectsFolder();
      if (!(await fs.exists(folder + "/"))) return;
      const startedAt = runStartedAt();
      const log = {
        debug: get().addDebug,
        info: get().addInfo,
        warn: get().addWarn,
        error: get().addError,
      };
      const before = (info: { mtime: number | null } | null) =>
        info !== null && info.mtime != null && info.mtime < startedAt;
      const earlier = async (path: string) => before(await fs.stat(path).catch(() => null));
      // Of the name itself: a link planted there is judged, and removed, as the link.
      const earlierName = async (path: string) => before(await fs.lstat(path).catch(() => null));
      for (const entry of await fs.readDir(folder + "/")) {
        if (!entry.isDirectory) continue;
        // Looked up at each removal: a project may have been opened meanwhile.
        const spared = () => entry.name === get().project?.uuid;
        const project = joinPath(folder, entry.name);
        try {
          if (!(await fs.exists(joinPath(project, "project.json")))) {
            if (spared() || !(await earlier(project))) continue;
            if (!spared()) await fs.remove(project, { recursive: true });
            continue;
          }
          // Its files belong in the tree, some of them there already: the move is finished, never
          // undone, and it waits for an import or a run working on that tree.
          const finished = await get().workOnTree(entry.name, async () => {
            const moved = await finishInterruptedMove(project, joinPath(project, "out"), log);
            // What the tree no longer holds, left by a page that ended before it removed it: no
            // move fills it now (a move of a dead page still running was waited for above).
            for (const inside of await fs.readDir(project)) {
              if (inside.isDirectory && inside.name.startsWith(DISPLACED_FOLDER_PREFIX))
                await fs.remove(joinPath(project, inside.name), { recursive: true });
            }
            return moved;
          });
          if (finished) get().addWarn("[cleaning] [removeLeftovers] → Finished an import's move into " + project);
          // An unpack that never ended, none of it in the tree; one of this run may still be under way.
          const staging = joinPath(project, STAGING_FOLDER);
          if ((await fs.exists(staging)) && (await earlier(staging))) await fs.remove(staging, { recursive: true });
          // A save killed before its session file was written: "project.json" is the last whole one.
          const staged = joinPath(project, STAGED_PROJECT_FILE);
          if ((await earlierName(staged)) && !spared()) await fs.remove(staged, { recursive: true });
        } catch (failure) {
          get().addWarn("[cleaning] [removeLeftovers] → Couldn't tidy what an earlier run left in " + project, failure);
        }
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
      get().notify.success(get().t("settings.projectsDeleted"));
    },

    resetOpenProject: async () => {
      if (!get().project || get().project?.packType === PackType.NONE)
        return get().notify.error(get().t("settings.missingProject"));
      await resetWithToasts();
    },

    clearProjectCache: async () => {
      // A run still writes into the project's folder and the archive: the folders go once it has ended.
      if (get().packagingRunning) {
        get().notify.info(get().t("pack.errors.packagingRunning"), { id: "packaging-running" });
        await get().whenPackagingSettled();
      }
      const open = get().project;
      await resetWithToasts();
      const { notify, t } = get();
      if (!open || open.packType === PackType.NONE) return notify.error(t("settings.missingProject"));
      if (!isDesktopShell()) return notify.error(t("pack.errors.featureNotAvailable"));
      notify.loading(t("settings.clearingProjectsCache"), { id: "clearing-projects-cache" });
      let failure: unknown = null;
      try {
        await fs.remove(await projectsFolder(), { recursive: true });
      } catch (caught) {
        failure = caught;
        console.warn(failureText(caught));
      }
      try {
        await get().saveAllData();
        await fs.mkdir(await projectOutFolder(open.uuid), { recursive: true });
      } catch (caught) {
        failure ??= caught;
      }
      notify.dismiss("clearing-projects-cache");
      if (failure === null) notify.success(t("settings.cacheCleared"));
      else
        notify.error(t("settings.cacheClearFailed", { problem: failureText(failure) }), {
          id: "clear-projects-cache-failed",
        });
    },

    openProjectsFolder: async () => {
      if (!isDesktopShell()) return;
      await commands.openSomething((await projectsFolder()) + "/");
    },
  };
};
