// Test helper: the steps of an import run one after the other on the fake shell, without the
// store, as the import slice runs them for a new project: the pick analysed, its packs read, the
// project built and its files unpacked and moved into the package tree.
import { projectsFolder } from "@/lib/project/folders";
import type { Project } from "@/lib/project/model";
import { dialog } from "@/lib/shell";
import type { FakeShell } from "@/lib/shell/fake";
import type { ImportFlags, ImportMode } from "../analysisRecords";
import { analysisForMode, isValidPack, NO_IMPORT_FLAGS, proposeImportFlags } from "../importAnalysis";
import { importedRecord, newProjectPlace, placedImport } from "../importedProject";
import type { ImportLog } from "../importRun";
import { moveIntoPackageTree } from "../moveIntoPackageTree";
import { analyzeArchiveFile, analyzeFolder } from "../pickAnalysis";
import { readPickedPacks } from "../readPickedPacks";
import { startStagedUnpack, type ReadyPlan, type StagedUnpack } from "../stagedUnpack";
import type { Pick as PackPick } from "../openPick";
import { copyLikeNative, unpackLikeNative } from "./nativeUnpack";

export const SILENT_IMPORT_LOG: ImportLog = { debug: () => {}, info: () => {}, warn: () => {}, error: () => {} };

export const NEW_PROJECT_UUID = "project-1";

const echo = (key: string) => key;

/** The native unpack and copy over the fake's files. */
export function unpackNatively(shell: FakeShell): void {
  shell.on("decompress_zip_file", unpackLikeNative(shell));
  shell.on("decompress_addon_zip_file", unpackLikeNative(shell));
  shell.on("copy_folder_command", copyLikeNative(shell));
}

export interface StepsRun {
  /** Whether the pick holds something to import, as the dialog's pick answers. */
  picked: boolean;
  /** The key of the failure that ended the run; null when every step went through. */
  error: string | null;
  pick?: PackPick;
  flags?: ImportFlags;
  project?: Project;
  plan?: ReadyPlan;
}

/**
 * Picks `path` as the open dialog would, analyses it, reads its packs with the switches the
 * dialog proposes, and builds the new project and the plan of its unpack.
 */
export async function placedPick(
  shell: FakeShell,
  path: string,
  isFolder: boolean,
  mode: ImportMode = "NORMAL",
): Promise<StepsRun> {
  shell.on("plugin:dialog|open", () => path);
  await dialog.open({ directory: isFolder });
  const analyse = isFolder ? analyzeFolder : analyzeArchiveFile;
  const analysed = await analyse(path, SILENT_IMPORT_LOG, () => {});
  if (!analysed.ok) return { picked: false, error: analysed.key };
  if (!analysed.analysed.ok) return { picked: false, error: analysed.analysed.failure.kind };
  const { pick } = analysed;
  const { packAnalysis, initialAnalyzeResult: initial } = analysed.analysed;
  if (!isValidPack(packAnalysis)) return { picked: false, error: "pack.errors.import.notValidPack" };
  const flags = { ...NO_IMPORT_FLAGS, ...proposeImportFlags(packAnalysis, mode) };
  const analysis = analysisForMode(structuredClone(packAnalysis), mode);
  const read = await readPickedPacks(analysis, mode, pick, flags, SILENT_IMPORT_LOG, () => {});
  if (!read.ok) return { picked: true, error: read.failure.key, pick, flags };
  const fresh = newProjectPlace(await projectsFolder(), NEW_PROJECT_UUID);
  const record = await importedRecord(analysis, initial, read.packs, {
    open: null,
    fresh,
    now: 0,
    newUuid: () => NEW_PROJECT_UUID,
  });
  const placed = placedImport(record, null, analysis, initial, {
    mode,
    takeArtwork: flags.arts,
    defaultPartnerArt: null,
    log: SILENT_IMPORT_LOG,
    translate: echo,
  });
  if (!placed.ok) return { picked: true, error: placed.failure.key, pick, flags };
  return { picked: true, error: null, pick, flags, project: placed.project, plan: placed.plan };
}

/** Starts the planned unpack or copy of a placed pick into the new project's staging folder. */
export function stagedPick({ project, plan, pick }: StepsRun): StagedUnpack {
  if (!project || !plan || !pick) throw new Error("the pick was not placed");
  const watch = { log: SILENT_IMPORT_LOG, onAsked: () => {}, onEnded: () => {} };
  return startStagedUnpack(project.paths.basePath, plan, pick, watch, true);
}

/** The same, with the pick's files unpacked or copied and moved into the new project's package tree. */
export async function importedIntoTree(
  shell: FakeShell,
  path: string,
  isFolder: boolean,
  mode: ImportMode = "NORMAL",
): Promise<StepsRun> {
  const placed = await placedPick(shell, path, isFolder, mode);
  if (placed.error !== null) return placed;
  const staged = stagedPick(placed);
  if (!(await staged.unpacked).ok) return { ...placed, error: "bw.unzippingFileError" };
  const moved = { projectFolder: placed.project!.paths.basePath, moves: [], replacedArts: [] };
  await moveIntoPackageTree(moved, placed.project!.paths.outPath, SILENT_IMPORT_LOG);
  return placed;
}
