// Reads the packs the analysis found in the pick, as far as the dialog's switches take them,
// into the records the imported project is built from. Each pack's progress is reported as it
// goes; a pack that cannot be read ends the import.
import type { AddonPack, PackContent, PageFile, SkinPack, WorldPack } from "@/lib/project/model";
import type { ImportFlags, ImportMode, ImportPackAnalysis } from "./analysisRecords";
import { failureMessage } from "./importAnalysis";
import { worldPackFolderPath } from "./importRecord";
import { ImportStatus, type ImportItem, type ImportLog, type StatusReport, type StepFailure } from "./importRun";
import type { Pick as PackPick } from "./openPick";
import * as readers from "./packReaders";

export interface ImportedPacks {
  skinPack: SkinPack | null;
  worldPack: Partial<WorldPack> | null;
  dynamicWorldPack: Partial<WorldPack> | null;
  texturePack: PackContent | null;
  addonPack: Partial<AddonPack> | null;
}

export type ReadPacksAnswer = { ok: true; packs: ImportedPacks } | { ok: false; failure: StepFailure };

/** The world the import reads out of the pick, if any: a pick that is both kinds of world is neither. */
export function importedWorldField(
  analysis: ImportPackAnalysis,
  flags: ImportFlags,
): "worldPack" | "dynamicWorldPack" | null {
  if (analysis.isWorldPack && flags.worldPack && !analysis.isDynamicWorldPack) return "worldPack";
  if (flags.dynamicWorldPack && analysis.isDynamicWorldPack && !analysis.isWorldPack) return "dynamicWorldPack";
  return null;
}

class PackNotRead extends Error {
  constructor(readonly failure: StepFailure) {
    super(failure.key);
  }
}

// A pack read from an archive is marked as held in the tree, which the unpack fills.
const asContent = (read: readers.PackRecordRead) =>
  ({ ...read, file: read.file as unknown as PageFile }) as PackContent;

/**
 * The packs of the pick. A resource pack taken on the add-on or a world's page becomes part of
 * what that page imports, and `analysis` (the run's own copy) is changed to say so.
 */
export async function readPickedPacks(
  analysis: ImportPackAnalysis,
  mode: ImportMode,
  pick: PackPick,
  flags: ImportFlags,
  log: ImportLog,
  report: StatusReport,
): Promise<ReadPacksAnswer> {
  /** Runs one pack reader with its status; a failed read ends the run. */
  async function readPack<T>(
    item: ImportItem,
    failureKey: string,
    read: () => Promise<readers.ReaderAnswer<T>>,
  ): Promise<T> {
    report(item, ImportStatus.IMPORTING);
    const answer = await read();
    if (answer.error || answer.response === null) {
      report(item, ImportStatus.ERROR_WHILE_IMPORTING);
      const broken = answer.brokenManifest;
      throw new PackNotRead({
        key: failureKey,
        values: {},
        ...(broken && { cause: failureMessage({ kind: "brokenManifest", ...broken }) }),
      });
    }
    report(item, ImportStatus.IMPORTED);
    return answer.response;
  }

  const prefix = analysis.hasContent ? analysis.pathToReplace : null;
  const source = pick.source;
  const options = { log };
  const behavior = () =>
    readPack("worldBehaviorPack", "pack.errors.import.bpFailed", () =>
      readers.importBehaviorPack(source, analysis.behaviorPack, prefix, options),
    );
  const resource = () =>
    readPack("worldResourcePack", "pack.errors.import.rpFailed", () =>
      readers.importResourcePack(source, analysis.resourcePack, prefix, options),
    );
  const packs: ImportedPacks = {
    skinPack: null,
    worldPack: null,
    dynamicWorldPack: null,
    texturePack: null,
    addonPack: null,
  };

  async function readAll(): Promise<void> {
    if (analysis.isAddonPack && flags.addonPack) {
      packs.addonPack = {};
      if (analysis.hasBehaviorPack && flags.worldBehaviorPack)
        packs.addonPack.behaviorPack = asContent(await behavior());
      if (analysis.hasResourcePack && flags.worldResourcePack)
        packs.addonPack.resourcePack = asContent(await resource());
    }
    if (analysis.isSkinPack && flags.skinPack) {
      const read = await readPack("skinPack", "pack.errors.import.skinFailed", () =>
        readers.importSkinPack(source, analysis.skinPackPaths, prefix, options),
      );
      packs.skinPack = read as unknown as SkinPack;
    }
    const readWorld = async (field: "worldPack" | "dynamicWorldPack") => {
      const dynamic = field === "dynamicWorldPack";
      const world = await readPack(
        field,
        dynamic ? "pack.errors.import.dwpFailed" : "pack.errors.import.worldFailed",
        () =>
          (dynamic ? readers.importDynamicWorldPack : readers.importWorldPack)(
            source,
            analysis.worldPackFilePaths,
            prefix,
            options,
          ),
      );
      const record: Partial<WorldPack> = { world: asContent(world) };
      const inWorld = (read: readers.PackRecordRead, kind: "behavior_packs" | "resource_packs") => ({
        ...asContent(read),
        filePath: worldPackFolderPath(kind, read.folderName),
      });
      if (analysis.hasBehaviorPack && flags.worldBehaviorPack)
        record.behaviorPack = inWorld(await behavior(), "behavior_packs");
      if (analysis.hasResourcePack && flags.worldResourcePack && !analysis.isTexturePack)
        record.resourcePack = inWorld(await resource(), "resource_packs");
      packs[field] = record;
    };
    const world = importedWorldField(analysis, flags);
    if (world) await readWorld(world);

    if (analysis.isTexturePack && flags.texturePack) {
      const packFailure =
        mode === "ADDON" || mode === "WORLD" || mode === "DYNAMIC_WORLD"
          ? "pack.errors.import.rpFailed"
          : "pack.errors.import.textureFailed";
      const texture = asContent(
        await readPack("texturePack", packFailure, () =>
          readers.importResourcePack(source, analysis.resourcePack, prefix, options),
        ),
      );
      const moveIcon = () => {
        if (analysis.arts.textureIcon) analysis.arts.resourcePackIcon = analysis.arts.textureIcon;
        analysis.arts.textureIcon = null;
      };
      if (mode === "ADDON") {
        packs.addonPack = { resourcePack: texture };
        analysis.isAddonPack = analysis.hasResourcePack = true;
        moveIcon();
        report("worldResourcePack", ImportStatus.IMPORTED);
        report("addonPack", ImportStatus.IMPORTED);
      } else if (mode === "NORMAL" || mode === "TEXTURE") {
        packs.texturePack = texture;
        if (mode === "TEXTURE") analysis.isTexturePack = true;
      } else if (mode === "WORLD" || mode === "DYNAMIC_WORLD") {
        const field = mode === "WORLD" ? "worldPack" : "dynamicWorldPack";
        // It lands in the world's own pack folder, so its record points there.
        packs[field] = {
          resourcePack: { ...texture, filePath: worldPackFolderPath("resource_packs", texture.folderName) },
        };
        if (mode === "WORLD") analysis.isWorldPack = true;
        else analysis.isDynamicWorldPack = true;
        moveIcon();
        report("worldResourcePack", ImportStatus.IMPORTED);
      }
    }
    report("marketingArts", ImportStatus.IMPORTED);
    report("storeArts", ImportStatus.IMPORTED);
  }

  try {
    await readAll();
  } catch (failure) {
    if (failure instanceof PackNotRead) return { ok: false, failure: failure.failure };
    throw failure;
  }
  return { ok: true, packs };
}
