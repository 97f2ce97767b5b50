// Importing picked or dropped skin images into the open skin pack: the pick is checked, each PNG is
// decoded and sized, becomes a skin record with a safe unique name and file, and is written byte
// for byte into the package tree.
import { failureText } from "@/lib/errors";
import { joinPath } from "@/lib/paths";
import { projectOutFolder } from "@/lib/project/folders";
import type { SkinRecord } from "@/lib/project/model";
import { fs, isDesktopShell } from "@/lib/shell";
import { decodeSkinPng } from "@/lib/skins/png";
import { detectSkinType, getSkinResolution } from "@/lib/skins/skinFacts";
import { judgeSkinSize, newSkinNames, sortPickedFiles, withNewTranslations, type SkinSize } from "@/lib/skins/skinPage";
import type { AppStore } from "@/stores/types";

export const IMPORT_LOG = "[uploadImages] [onUploadMultipleSkinFiles] → ";

/**
 * The new skins in list order; empty when nothing was imported. `beforeSave` runs once the skins
 * are in the list and on disk, before the project is saved.
 */
export async function importSkinFiles(
  files: readonly File[],
  get: () => AppStore,
  beforeSave: () => void = () => undefined,
): Promise<SkinRecord[]> {
  const { t, notify } = get();
  const sorting = sortPickedFiles(files);
  if (!sorting.ok) {
    notify.error(t("project.views.art.errors.imageInvalidFormat"));
    return [];
  }
  if (sorting.skipped.length > 0) {
    // Files the input offers but the pack cannot hold would otherwise vanish without a word.
    notify.info(t("pack.skin.skippedNotPng", { files: sorting.skipped.map((file) => file.name).join(", ") }), {
      id: "skin-files-skipped",
      closeButton: true,
    });
  }
  const project = get().project;
  if (!isDesktopShell() || !project?.skinPack) {
    notify.error(t("pack.errors.featureNotAvailable"), { id: "skin-feature-not-available", closeButton: true });
    return [];
  }
  const made: { record: SkinRecord; bytes: Uint8Array }[] = [];
  try {
    const folder = joinPath(await projectOutFolder(project.uuid), "Content", "skin_pack");
    let resolution: SkinSize | null = project.skinPack.skinResolution as SkinSize | null;
    for (const file of sorting.importable) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const decoded = decodeSkinPng(bytes);
      if (!decoded.ok) {
        get().addError(IMPORT_LOG + "Error loading image | ", file.name, decoded.message, decoded.detail ?? "");
        continue;
      }
      const verdict = judgeSkinSize(decoded.image.width, decoded.image.height, resolution);
      if (!verdict.ok) {
        notify.error(t("pack.errors.imageTooSmall", { correctSize: verdict.correctSize }), {
          id: "skin-image-too-small",
          closeButton: true,
        });
        continue;
      }
      resolution = verdict.resolution;
      const taken = [...(get().project?.skinPack?.skinList ?? []), ...made.map((entry) => entry.record)];
      const names = newSkinNames(file.name, taken);
      const is64 = getSkinResolution(bytes) === "64x64";
      made.push({
        bytes,
        record: {
          ...names,
          file_path: joinPath(folder, names.file_name),
          url_blob_path: URL.createObjectURL(file),
          file,
          model: detectSkinType(decoded.image, is64) === "Alex" ? "slim" : "default",
          price: "paid",
        },
      });
    }
    const current = get().project;
    if (made.length === 0 || !current?.skinPack) return [];
    const pack = current.skinPack;
    const records = made.map((entry) => entry.record);
    get().setProject({
      ...current,
      skinPack: {
        ...pack,
        skinResolution: pack.skinResolution ?? resolution,
        skinList: [...pack.skinList, ...records],
        texts: withNewTranslations(
          pack.texts,
          records.map((record) => record.name),
        ),
      },
    });
    await get().writeIntoTree(current.uuid, async () => {
      for (const { record, bytes } of made) {
        try {
          await fs.mkdir(folder, { recursive: true });
          await fs.writeFile(record.file_path, bytes);
        } catch (failure) {
          get().addError(IMPORT_LOG + "Error writing skin | ", record.file_path, failureText(failure));
          notify.error(t("pack.errors.packaging.failedToSaveSkinFiles"), {
            id: "skin-file-not-written",
            closeButton: true,
          });
        }
      }
    });
    for (const record of records) get().updateSkin(record);
    beforeSave();
    await get().saveAllData();
    return records;
  } catch (failure) {
    get().addError(IMPORT_LOG + "Error processing files | ", failureText(failure));
    return made
      .map((entry) => entry.record)
      .filter((record) => get().project?.skinPack?.skinList.some((entry) => entry.file_path === record.file_path));
  }
}
