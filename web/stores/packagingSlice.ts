// The packaging run: checks, the output file, the package tree, the artwork, the archive, and the
// flags the package page shows it by.
import { failureText } from "@/lib/errors";
import { fixProjectMetadata } from "@/lib/manifests/metadata";
import { joinPath } from "@/lib/persist/atomicWrite";
import { projectOutFolder } from "@/lib/project/folders";
import type { Project } from "@/lib/project/model";
import { packageNameFor } from "@/lib/packaging/arts";
import { safeSegment } from "@/lib/packaging/tree";
import { getProjectNameFormatted } from "@/lib/project/naming";
import { PackType } from "@/lib/project/packTypes";
import { commands, dialog, downloadDir, isDesktopShell } from "@/lib/shell";
import { failed, succeeded, type StepResult } from "@/lib/stepResult";
import type { PackIcons, PackagingSteps, RunContext } from "./packagingSteps";
import type { AppStore, Slice } from "./types";

export interface PackagingSlice {
  /** Set once the output file is chosen; cleared when the run ends. */
  packaging: boolean;
  /** Set when the checks have passed and the writing begins; the page's messages clear it. */
  passedForPackaging: boolean;
  /** Raised by a failed run or a failed single file. */
  packagingError: boolean;
  /** True from the start of a run to its end; a second run is refused meanwhile. */
  packagingRunning: boolean;
  /** The archive written by the last successful run. */
  outputZipFile?: string;
  setPackaging: (value: boolean) => void;
  setPassedForPackaging: (value: boolean) => void;
  setPackagingError: (value: boolean) => void;
  setOutputZipFile: (path: string | undefined) => void;
  /**
   * Packages the open project; unfinished skips the art and form checks. Answers whether the
   * archive was written with every file of the tree in it; never throws.
   */
  packageProject: (unfinished: boolean) => Promise<boolean>;
  /** Answers true when the archive was written, false when the save dialog was cancelled; throws when a step fails. */
  handlePackaging: (packageName: string, icons: PackIcons, unfinished: boolean) => Promise<boolean>;
  getOutputFolder: (packageName: string) => Promise<string | undefined>;
  packagePack: (packageName: string, outputPath: string, result: StepResult, packType: string, unfinished: boolean) => Promise<void>;
  finishPackaging: (outputPath: string) => Promise<StepResult>;
  /** Posts the run's usage event; never waited for, so a slow host holds nothing back. */
  postPackagedType: (packType: string) => void;
}

export const packagingSessionState = (): Partial<AppStore> => ({ packaging: false, passedForPackaging: false });

type WriterName = "skin" | "world" | "dynamicWorld" | "texture" | "addon";
interface WriterStep {
  writer: WriterName;
  toastId: string;
  /** The package name the skin and texture writers are given. */
  name?: (run: RunNames) => string;
}
interface RunNames {
  run: string;
  texture: string;
}

const runName = (names: RunNames) => names.run;
const textureName = (names: RunNames) => names.texture;

// The writers of each pack type, in the order they run.
const WRITERS: Record<string, (project: Project) => WriterStep[]> = {
  [PackType.SKIN]: () => [{ writer: "skin", toastId: "skin-pack-error", name: runName }],
  [PackType.WORLD]: () => [{ writer: "world", toastId: "world-pack-error" }],
  [PackType.WORLD_SKIN]: () => [{ writer: "world", toastId: "world-pack-error" }, { writer: "skin", toastId: "skin-pack-error", name: runName }],
  [PackType.WORLD_TEXTURE]: () => [{ writer: "world", toastId: "world-pack-error" }, { writer: "texture", toastId: "world-texture-pack-error", name: textureName }],
  [PackType.DYNAMIC_WORLD]: () => [{ writer: "dynamicWorld", toastId: "dynamic-world-pack-error" }],
  [PackType.ADD_ON]: () => [{ writer: "addon", toastId: "addOn-pack-error" }],
  [PackType.DYNAMIC_WORLD_SKIN]: () => [
    { writer: "dynamicWorld", toastId: "dynamic-world-skin-pack-error" },
    { writer: "skin", toastId: "skin-pack-error", name: runName },
  ],
  [PackType.DYNAMIC_WORLD_TEXTURE]: () => [
    { writer: "dynamicWorld", toastId: "dynamic-world-skin-pack-error" },
    { writer: "texture", toastId: "dynamic-world-texture-pack-error", name: textureName },
  ],
  [PackType.TEXTURE_PACK]: () => [{ writer: "texture", toastId: "texture-pack-error", name: textureName }],
  [PackType.TEXTURE_SKIN]: () => [
    { writer: "skin", toastId: "skin-pack-error", name: runName },
    { writer: "texture", toastId: "texture-skin-pack-error", name: textureName },
  ],
  [PackType.MASHUP]: (project) => [
    { writer: "skin", toastId: "skin-pack-error", name: runName },
    { writer: "texture", toastId: "texture-skin-pack-error", name: textureName },
    project.worldPack ? { writer: "world", toastId: "world-pack-error" } : { writer: "dynamicWorld", toastId: "dynamic-world-pack-error" },
  ],
};

const ICONLESS: ReadonlySet<string> = new Set([PackType.SKIN, PackType.TEXTURE_PACK, PackType.TEXTURE_SKIN]);

/** The name of a run's package: the project's name in file form, or "unfinished" + the type + "Pack". */
export const packageNameOf = (project: Project): string => packageNameFor(project);

/** The texture writer's package name: the texture pack's own name, else an unfinished name. */
function texturePackageName(project: Project): string {
  const own = safeSegment(getProjectNameFormatted(project, PackType.TEXTURE_PACK));
  if (own !== "") return own;
  const worldAndTexture = project.packType === PackType.WORLD_TEXTURE || project.packType === PackType.DYNAMIC_WORLD_TEXTURE;
  return worldAndTexture ? `unfinished${project.packType.charAt(0).toUpperCase()}${project.packType.slice(1)}Pack` : "unfinishedTexturePack";
}

/** Resolves "." and ".." and repeated separators, so two spellings of one path compare equal. */
function normalizePath(path: string): string {
  const parts: string[] = [];
  for (const part of path.replace(/\\/g, "/").split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") parts.pop();
    else parts.push(part);
  }
  return "/" + parts.join("/");
}

/** A copy of the project's records that a run may change; files are shared, not copied. */
export function copyProjectTree<T>(value: T): T {
  if (Array.isArray(value)) return value.map((item: unknown) => copyProjectTree(item)) as T;
  if (value !== null && typeof value === "object" && Object.getPrototypeOf(value) === Object.prototype) {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, copyProjectTree(item)])) as T;
  }
  return value;
}

function iconsFor(project: Project): PackIcons | undefined {
  const arts = project.arts;
  const none = { worldIcon: null, resourcePackIcon: null, behaviorPackIcon: null };
  if (ICONLESS.has(project.packType)) return none;
  if (project.packType === PackType.ADD_ON) return { ...none, resourcePackIcon: arts.resourcePackIcon, behaviorPackIcon: arts.behaviorPackIcon };
  if (WRITERS[project.packType]) return { worldIcon: arts.worldIcon, resourcePackIcon: arts.resourcePackIcon, behaviorPackIcon: arts.behaviorPackIcon };
  return undefined;
}

export const createPackagingSlice: Slice<PackagingSlice> = (deps) => (set, get) => {
  const steps: PackagingSteps = deps.packagingSteps;

  // The run in progress: its copy of the project and whether a single file of it failed.
  let current: { project: Project; fileFailed: boolean } | null = null;

  const translated = (result: StepResult) => {
    const t = get().t;
    return t(result.message ?? "bw.unknownError", result.type ? { type: t(result.type) } : undefined);
  };

  const runContext = (): RunContext => ({
    logError: (message, ...values) => get().addError(message, ...values),
    logInfo: (message, ...values) => get().addInfo(message, ...values),
    setPackagingError: (value) => {
      if (value && current) current.fileFailed = true;
      set({ packagingError: value });
    },
    setProject: (project) => {
      if (current) current.project = project;
      set({ project });
    },
  });

  const working = (): Project => {
    if (!current) throw new Error("Project not found");
    return current.project;
  };

  async function outFolder(): Promise<string> {
    return projectOutFolder(working().uuid);
  }

  function runWriter(step: WriterStep, names: RunNames, icons: PackIcons, unfinished: boolean, run: RunContext): Promise<StepResult> {
    const project = working();
    switch (step.writer) {
      case "skin": return steps.packageSkinPack(project, run, step.name!(names), unfinished);
      case "texture": return steps.packageTexturePack(project, run, step.name!(names), unfinished);
      case "world": return steps.packageWorldPack(project, run, icons, unfinished);
      case "dynamicWorld": return steps.packageDynamicWorldPack(project, run, icons, unfinished);
      case "addon": return steps.packageAddonPack(project, run, icons, unfinished);
    }
  }

  return {
    packaging: false,
    passedForPackaging: false,
    packagingError: false,
    packagingRunning: false,
    outputZipFile: undefined,
    setPackaging: (packaging) => set({ packaging }),
    setPassedForPackaging: (passedForPackaging) => set({ passedForPackaging }),
    setPackagingError: (packagingError) => set({ packagingError }),
    setOutputZipFile: (outputZipFile) => set({ outputZipFile }),

    packageProject: async (unfinished) => {
      const open = get().project;
      if (!open) return false;
      const { addError, addInfo, addWarn, notify, t } = get();
      // The page's button, the File menu and the save-before-discarding dialog all start runs;
      // two at once would write the same tree.
      if (current || get().packagingRunning) {
        addWarn("[packaging] [packageProject] → A packaging run is already in progress");
        notify.info(t("pack.errors.packagingRunning"), { id: "packaging-running" });
        return false;
      }
      current = { project: copyProjectTree(open), fileFailed: false };
      set({ packagingRunning: true, packagingError: false, outputZipFile: undefined });
      try {
        const project = working();
        const arts = steps.checkArtFiles(project);
        if (!arts.success && !unfinished) {
          notify.error(translated(arts), { id: "world-pack-error", closeButton: true });
          throw new Error(translated(arts));
        }
        addInfo("[check] [packageProject] → Starting Packaging Process with Type: " + project.packType);
        get().setOutputLogs([]);
        const icons = iconsFor(project);
        if (!icons) {
          addWarn("[packaging] [packageProject] → Pack Type is not supported: " + project.packType);
          set({ packagingError: true });
          return false;
        }
        const written = await get().handlePackaging(packageNameOf(project), icons, unfinished);
        return written && get().outputZipFile !== undefined;
      } catch (failure) {
        addError("[packaging] [packageProject] → " + failureText(failure));
        set({ packagingError: true, outputZipFile: undefined });
        return false;
      } finally {
        current = null;
        set({ packagingRunning: false, packaging: false });
      }
    },

    handlePackaging: async (packageName, icons, unfinished) => {
      const { addError, addInfo, notify } = get();
      const project = working();
      const packType = project.packType;
      const run = runContext();
      addInfo(`[packaging] [handlePackaging] → Checking ${packType} Files and Forms`);
      const writers = WRITERS[packType]?.(project);
      if (!writers) throw new Error("[handlePackaging] [handlePackaging] → Unknown Pack Type");
      if (!unfinished) {
        const forms = await steps.checkPackForms(project);
        if (!forms.success) {
          notify.error(translated(forms), { id: `${packType.toLowerCase()}-pack-error-check`, closeButton: true });
          throw new Error(translated(forms));
        }
      }
      addInfo(`[packaging] [handlePackaging] → Checking ${packType} Files and Forms [END]`);
      await steps.clearOutFolders(project, run);
      const outputPath = await get().getOutputFolder(packageName);
      if (outputPath === undefined) return false;
      // A zip written into the tree it is made of would be packed into itself by the next run.
      const tree = normalizePath(await outFolder());
      const chosen = normalizePath(outputPath);
      if (chosen === tree || chosen.startsWith(tree + "/")) {
        notify.error(get().t("pack.errors.outputInsideProject"), { id: "output-inside-project", closeButton: true });
        throw new Error("The chosen output file is inside the package tree");
      }
      try {
        fixProjectMetadata(working(), get());
        set({ passedForPackaging: true });
        const names: RunNames = { run: packageName, texture: texturePackageName(working()) };
        let result: StepResult = succeeded;
        for (const step of writers) {
          result = await runWriter(step, names, icons, unfinished, run);
          // What the writers set (UUIDs, skin files, art paths) is the project's from now on.
          set({ project: working() });
          if (!result.success) {
            notify.error(translated(result), { id: step.toastId, closeButton: true });
            throw new Error(translated(result));
          }
        }
        await get().packagePack(packageName, outputPath, result, packType, unfinished);
        return true;
      } catch (failure) {
        addError("[packaging] [handlePackaging] → Found Unknown Error while packaging | " + failureText(failure));
        throw new Error(`Error while packaging ${packType} Pack`);
      }
    },

    getOutputFolder: async (packageName) => {
      const { addError, addInfo, notify, t } = get();
      try {
        if (!isDesktopShell()) throw new Error("not inside the desktop application");
        const chosen = await dialog.save({
          defaultPath: joinPath(await downloadDir(), packageName + ".zip"),
          filters: [{ name: "Zip File", extensions: ["zip"] }],
        });
        if (typeof chosen !== "string" || chosen === "") throw new Error("no output file was chosen");
        set({ packaging: true });
        addInfo("[packaging] [getOutputFolder] → Output Folder Selected");
        return chosen;
      } catch (failure) {
        addError("[packaging] [getOutputFolder] → Error while getting the output folder", failureText(failure));
        notify.error(t("pack.errors.noOutputFolder"), { id: "no-output-folder" });
        return undefined;
      }
    },

    packagePack: async (packageName, outputPath, _result, _packType, unfinished) => {
      const { addInfo, notify, t } = get();
      const run = runContext();
      addInfo("[create] [packagePack] → Saving all Arts [START]");
      const arts = await steps.saveAllArts(working(), run);
      set({ project: working() });
      if (!arts.success && !unfinished) {
        if (arts.message) notify.error(translated(arts), { id: "save-arts-error", closeButton: true });
        throw new Error(t("pack.errors.saveArtsError"));
      }
      addInfo("[create] [packagePack] → Saving all Arts [END]");
      addInfo("[create] [packagePack] → Renaming Arts [START]");
      await steps.renameArts(working(), run, packageName);
      set({ project: working() });
      addInfo("[create] [packagePack] → Renaming Arts [END]");
      // An archive that lacks a file the tree should hold is not a package to hand out.
      if (current?.fileFailed) {
        notify.error(t("pack.errors.packagedWentWrong"), { id: "packaging-file-failed", closeButton: true });
        throw new Error("A file of the package tree could not be written");
      }
      addInfo("[create] [packagePack] → Zipping the Project [START]");
      const zipped = await get().finishPackaging(outputPath);
      if (!zipped.success) {
        notify.error(translated(zipped), { id: "zipping-error", closeButton: true });
        throw new Error(translated(zipped));
      }
      addInfo("[create] [packagePack] → Zipping the Project [END]");
      notify.success(t("pack.packagedSuccessfully"), { id: "packaged-successfully", closeButton: true });
    },

    finishPackaging: async (outputPath) => {
      const { addError, addWarn, notify, t } = get();
      const project = current?.project ?? get().project;
      if (!project) return failed("Project not found");
      const excludedFolders = steps.excludedFolders(project);
      let answer: unknown;
      try {
        const path = (await projectOutFolder(project.uuid)) + "/";
        answer = await commands.packagePack({ path, finalFilePath: outputPath, ...(excludedFolders ? { excludedFolders } : {}) });
      } catch (failure) {
        answer = failure;
      }
      if (answer !== true) {
        addError("[zippingProject] [finishPackaging] → Error while zipping the project", answer);
        set({ packagingError: true, outputZipFile: undefined });
        return failed("bw.unknownError");
      }
      try {
        await get().saveAllData();
      } catch (failure) {
        // The archive is written; a project file that could not be saved does not undo it.
        addError("[zippingProject] [finishPackaging] → Couldn't save after packaging", failure);
        notify.error(t("settings.saveFailed", { problem: failureText(failure) }), { id: "save-failed" });
      }
      set({ outputZipFile: outputPath });
      await commands.bringToFront().catch((failure: unknown) => addWarn("[zippingProject] [finishPackaging] → Couldn't bring the window to the front", failure));
      return succeeded;
    },

    postPackagedType: (packType) => {
      try {
        void Promise.resolve(deps.trackAnalytic("exportedPackagedType", packType)).catch(() => undefined);
      } catch {
        // The usage event never changes a run's outcome.
      }
    },
  };
};

