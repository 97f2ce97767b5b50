// The unpack of a picked archive, or the copy of a picked folder, into a staging folder beside
// the package tree: the files reach the tree only once they have all arrived, so a run that fails
// leaves the open project's tree as it was.
import { failureText } from "@/lib/errors";
import { joinPath } from "@/lib/paths";
import { commands, fs } from "@/lib/shell";
import type { ImportFlags, ImportMode, ImportPackAnalysis, InitialAnalyzeResult } from "./analysisRecords";
import { STAGING_FOLDER } from "./importFolders";
import { getPackTypeFromAnalysis } from "./importAnalysis";
import { unpackPlan, type PlacedProject, type UnpackPlan } from "./importRecord";
import type { ImportLog } from "./importRun";
import type { Pick as PackPick } from "./openPick";
import { importedWorldField } from "./readPickedPacks";

export type ReadyPlan = Extract<UnpackPlan, { ok: true }>;

/** What became of the unpack or copy; `refusal` is why the native side refused it, when it did. */
export type UnpackAnswer = { ok: true } | { ok: false; refusal?: unknown };

/** An unpack or copy into the staging folder, started, and the plan it follows. */
export interface StagedUnpack {
  plan: ReadyPlan;
  staging: string;
  stagedTarget: string;
  /** Not ok when the folder could not be prepared or the unpack or copy failed. */
  unpacked: Promise<UnpackAnswer>;
  /** Settles once the native side has been asked to unpack or copy, or the folder could not be prepared. */
  asked: Promise<void>;
}

export interface UnpackWatch {
  log: ImportLog;
  /** Called once the native side has been asked to unpack or copy: the toast that speaks of it is drawn then. */
  onAsked: () => void;
  /** Called once the unpack or copy has ended, whatever became of it. */
  onEnded: () => void;
}

export const samePlan = (a: UnpackPlan, b: UnpackPlan) => JSON.stringify(a) === JSON.stringify(b);

function unpackInto(target: string, plan: ReadyPlan, pick: PackPick, log: ImportLog): Promise<UnpackAnswer> {
  const source = plan.sourcePath;
  const pathToReplace = plan.pathToReplace;
  const prefix = pathToReplace === undefined ? {} : { pathToReplace };
  const routed = plan.packFolders ? { packFolders: plan.packFolders } : {};
  const excluded = plan.excludedPaths ? { excludedPaths: plan.excludedPaths } : {};
  const inner = pick.innerArchives?.length ? { innerArchives: [...pick.innerArchives] } : {};
  // The plain unpack routes as the add-on's does, and it alone leaves paths out.
  const answer = pick.source.isFolder
    ? commands.copyFolder({ sourcePath: source, targetPath: target, ...prefix, ...routed, ...excluded })
    : plan.packFolders && !plan.excludedPaths
      ? commands.decompressAddonZipFile({
          filePath: source,
          fileTargetPath: target,
          deleteFile: false,
          ...prefix,
          ...routed,
          ...inner,
        })
      : commands.decompressZipFile({
          filePath: source,
          fileTargetPath: target,
          deleteFile: false,
          pathToReplace,
          ...(plan.onlyPathToReplace && { onlyPathToReplace: true }),
          ...routed,
          ...excluded,
          ...inner,
        });
  return answer.then(
    (value): UnpackAnswer => (typeof value === "boolean" && !value ? { ok: false } : { ok: true }),
    (failure: unknown): UnpackAnswer => {
      log.error("[import] [unpack] → The unpack or copy was refused", failureText(failure));
      return { ok: false, refusal: failure };
    },
  );
}

/**
 * Prepares the staging folder below `basePath` and starts the unpack or copy into it. Below a
 * new project's folder, which nothing has made yet, there is no earlier staging folder to remove.
 */
export function startStagedUnpack(
  basePath: string,
  plan: ReadyPlan,
  pick: PackPick,
  watch: UnpackWatch,
  folderIsNew = false,
): StagedUnpack {
  const staging = joinPath(basePath, STAGING_FOLDER);
  const stagedTarget = plan.folder === "" ? staging : joinPath(staging, plan.folder);
  let markAsked = () => {};
  const asked = new Promise<void>((resolve) => (markAsked = resolve));
  const unpacking = async (): Promise<UnpackAnswer> => {
    try {
      if (!folderIsNew && (await fs.exists(staging))) await fs.remove(staging, { recursive: true });
      await fs.mkdir(stagedTarget, { recursive: true });
      const answer = unpackInto(stagedTarget + "/", plan, pick, watch.log);
      markAsked();
      watch.onAsked();
      return await answer;
    } catch (failure) {
      watch.log.error("[import] [unpack] → Preparing the staging folder failed", failureText(failure));
      return { ok: false };
    } finally {
      markAsked();
    }
  };
  const unpacked = unpacking().then((done) => {
    watch.onEnded();
    return done;
  });
  return { plan, staging, stagedTarget, unpacked, asked };
}

/**
 * The plan of a new project's unpack, when it can be known before its packs are read: where the
 * files go depends on the analysis, the mode and whether a world is imported, not on what the
 * packs hold. The plan is made again once the project is built, and an unpack started early is
 * used only when the two are the same.
 */
export function earlyUnpackPlan(
  analysis: ImportPackAnalysis,
  initial: InitialAnalyzeResult,
  mode: ImportMode,
  flags: ImportFlags,
): ReadyPlan | null {
  const world = importedWorldField(analysis, flags);
  const expected: PlacedProject = {
    packType: getPackTypeFromAnalysis(analysis),
    worldPack: world === "worldPack" ? {} : null,
    dynamicWorldPack: world === "dynamicWorldPack" ? {} : null,
  };
  const plan = unpackPlan(expected, analysis, initial, mode, flags.arts);
  return plan.ok ? plan : null;
}

/**
 * Ends an unpack into a new project's folder that the import will not use: once the native side
 * has stopped writing, the folder goes, so a read that fails or a refused pack leaves nothing.
 */
export async function abandonStagedUnpack(staged: StagedUnpack, basePath: string): Promise<void> {
  await staged.unpacked;
  await fs.remove(basePath, { recursive: true }).catch(() => undefined);
}
