"use client";

// The import dialog: pick an archive or a folder, see what it holds, and bring it into a new
// project or the open one. Its state lives in the import slice.
import {
  Check,
  Globe,
  GlobeLock,
  Images,
  Loader2,
  Minus,
  Palette,
  Puzzle,
  RotateCcw,
  Shirt,
  X,
  type LucideIcon,
} from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { usePathname, useRouter } from "next/navigation";
import { useEffect } from "react";
import { useShallow } from "zustand/react/shallow";
import type { ImportFlags, ImportMode, ImportPackAnalysis } from "@/lib/import/analysisRecords";
import { AppRoutes } from "@/lib/routes";
import { useAppStore } from "@/stores/appStore";
import { ImportStatus, type ImportItem, type MessageKey } from "@/lib/import/importRun";
import { carriedPacksNote, skinPackChoiceNote } from "@/lib/import/pickNotes";
import type { ImportState } from "@/stores/importSlice";
import { Modal } from "../dialogs/Modal";
import { useModals } from "../modalContext";

type ItemId =
  | "skinPack"
  | "addonPack"
  | "worldPack"
  | "dynamicWorldPack"
  | "behaviorPack"
  | "resourcePack"
  | "texturePack"
  | "arts";

interface ItemRule {
  label: string;
  icon: LucideIcon;
  found: (analysis: ImportPackAnalysis, mode: ImportMode) => boolean;
  flag: keyof ImportFlags;
  status: (statuses: ImportState["importStatus"]) => number;
}

const isPackPageMode = (mode: ImportMode) => mode === "WORLD" || mode === "ADDON";

const statusOf = (item: ImportItem) => (statuses: ImportState["importStatus"]) => statuses[item];

const ITEMS: Record<ItemId, ItemRule> = {
  skinPack: {
    label: "project.skinPack",
    icon: Shirt,
    found: (a) => a.isSkinPack,
    flag: "skinPack",
    status: statusOf("skinPack"),
  },
  addonPack: {
    label: "project.addOn",
    icon: Puzzle,
    found: (a) => a.isAddonPack,
    flag: "addonPack",
    status: statusOf("addonPack"),
  },
  worldPack: {
    label: "project.world",
    icon: Globe,
    found: (a) => a.isWorldPack && !a.isDynamicWorldPack,
    flag: "worldPack",
    status: statusOf("worldPack"),
  },
  dynamicWorldPack: {
    label: "home.dynamic_world",
    icon: GlobeLock,
    found: (a) => a.isDynamicWorldPack,
    flag: "dynamicWorldPack",
    status: statusOf("dynamicWorldPack"),
  },
  behaviorPack: {
    label: "bw.bp",
    icon: Puzzle,
    found: (a) => a.hasBehaviorPack,
    flag: "worldBehaviorPack",
    status: statusOf("worldBehaviorPack"),
  },
  resourcePack: {
    label: "bw.rp",
    icon: Palette,
    // A world's or the add-on page takes a texture pack as its resource pack, so it lists it so.
    found: (a, mode) => (a.hasResourcePack && !a.isTexturePack) || (a.isTexturePack && isPackPageMode(mode)),
    flag: "worldResourcePack",
    status: statusOf("worldResourcePack"),
  },
  texturePack: {
    label: "project.texturePack",
    icon: Palette,
    found: (a) => a.isTexturePack,
    flag: "texturePack",
    status: statusOf("texturePack"),
  },
  arts: {
    label: "project.art",
    icon: Images,
    found: (a) => a.hasMarketingArts || a.hasStoreArts,
    flag: "arts",
    status: (s) => Math.max(s.marketingArts, s.storeArts),
  },
};

const ITEMS_OF_MODE: Record<ImportMode, ItemId[]> = {
  NORMAL: ["skinPack", "worldPack", "dynamicWorldPack", "behaviorPack", "resourcePack", "texturePack", "arts"],
  WORLD: ["worldPack", "dynamicWorldPack", "behaviorPack", "resourcePack"],
  TEXTURE: ["texturePack"],
  ADDON: ["behaviorPack", "resourcePack"],
  DYNAMIC_WORLD: [],
  SKIN: [],
};

const SUBTITLE_OF_MODE: Record<ImportMode, string> = {
  NORMAL: "pack.import.info.normal",
  WORLD: "pack.import.info.world",
  TEXTURE: "pack.import.info.texture",
  ADDON: "pack.import.info.addon",
  SKIN: "pack.import.info.skin",
  DYNAMIC_WORLD: "pack.import.info.dynamic_world",
};

export const PROJECT_FOUND_TOAST = "project-found";

/** What the dialog says beside the items: which skin pack is taken, and the packs carried as they are. */
function pickNotes(analysis: ImportPackAnalysis, mode: ImportMode, found: ItemId[]): MessageKey[] {
  const skinChoice = found.includes("skinPack") ? skinPackChoiceNote(analysis) : null;
  const carried = carriedPacksNote(analysis, mode === "TEXTURE" ? ["resource"] : ["behavior", "resource"]);
  return [skinChoice, carried].filter((note): note is MessageKey => note !== null);
}

function StatusMark({ status, t }: { status: number; t: (key: string) => string }) {
  if (status === ImportStatus.IMPORTING)
    return <Loader2 className="spin" size={18} aria-label={t("pack.import.status.importContent")} />;
  if (status === ImportStatus.NOT_ALLOWED_TO_IMPORT)
    return <Minus className="import-dialog__status--idle" size={18} aria-label="not imported" />;
  if (status === ImportStatus.IMPORTED)
    return <Check className="import-dialog__status--done" size={18} aria-label="imported" />;
  return <X className="import-dialog__status--failed" size={18} aria-label="failed" />;
}

export function ImportModal({ importType, onClose }: { importType: ImportMode; onClose: () => void }) {
  const { openDeleteProjectModal } = useModals();
  const router = useRouter();
  const pathname = usePathname();
  const { t, importState, pickError } = useAppStore(
    useShallow((state) => ({ t: state.t, importState: state.importState, pickError: state.importPickError })),
  );
  const { packAnalysis, packFilePath, importing, fileLoaded, importFlags, importStatus } = importState;
  const mode: ImportMode = importType in ITEMS_OF_MODE ? importType : "NORMAL";
  const itemIds = ITEMS_OF_MODE[mode];
  const found = packAnalysis ? itemIds.filter((id) => ITEMS[id].found(packAnalysis, mode)) : [];
  const notes = packAnalysis && found.length > 0 ? pickNotes(packAnalysis, mode, found) : [];

  // An import from the start page ends on the art page: its code and data are fetched while the
  // creator picks, not after the import, when the page is waited for.
  const fromHome = pathname === AppRoutes.HOME;
  useEffect(() => {
    if (fromHome) router.prefetch(AppRoutes.PROJECT.ART);
  }, [fromHome, router]);

  const close = () => {
    // A run under way cannot be left: its files would land in a project the dialog no longer shows.
    if (useAppStore.getState().importState.importing) return;
    useAppStore.getState().resetImport();
    onClose();
  };

  const runImport = async () => {
    const store = useAppStore.getState();
    if (store.importState.importing) return;
    const result = await store.importPack(mode);
    if (result.error) {
      useAppStore.getState().notify.error(result.error.message);
      return;
    }
    onClose();
    useAppStore.getState().resetImport();
    if (pathname === AppRoutes.HOME) {
      useAppStore.getState().setImportLeavingHome(true);
      router.push(AppRoutes.PROJECT.ART);
    }
  };

  const pressSource = async (folder: boolean) => {
    const store = useAppStore.getState();
    if (store.importState.importing) return;
    if (store.importState.packFilePath) {
      if (!store.project) {
        store.notify.dismiss(PROJECT_FOUND_TOAST);
        return runImport();
      }
      if (!store.importState.acceptedImport) {
        store.notify.info(t("pack.warnings.import.projectFound"), {
          id: PROJECT_FOUND_TOAST,
          duration: Infinity,
          closeButton: true,
        });
        store.setImportValue("acceptedImport", true);
        onClose();
        return;
      }
      store.notify.dismiss(PROJECT_FOUND_TOAST);
      return runImport();
    }
    const picked = await store.openFileOrFolder(mode, folder);
    useAppStore.getState().notify.dismiss(PROJECT_FOUND_TOAST);
    if (!picked) return;
    if (useAppStore.getState().autoImportFile) await runImport();
  };

  const reset = () =>
    openDeleteProjectModal(async () => {
      const store = useAppStore.getState();
      await store.createProject(null);
      store.resetImport();
      store.notify.dismiss();
    });

  const anyFlag = Object.values(importFlags).some(Boolean);

  return (
    <Modal
      isOpen
      onClose={close}
      title=" "
      size="2xl"
      showCloseButton={false}
      closeOnClickOutside={!importing}
      closeLabel={t("windowBar.files.close")}
      className="import-dialog"
    >
      <div className="import-dialog__header">
        <div>
          <h2>{t("pack.import.modalImportMainTitle")}</h2>
          <p>{t(SUBTITLE_OF_MODE[mode])}</p>
        </div>
        <button
          type="button"
          className="round-close"
          aria-label={t("windowBar.files.close")}
          disabled={importing}
          onClick={close}
        >
          <X size={16} />
        </button>
      </div>

      <section className="import-dialog__box" aria-label={t("pack.import.selectSource")}>
        <h3>{t("pack.import.selectSource")}</h3>
        <div className="import-dialog__sources">
          <button
            type="button"
            className="file-button"
            disabled={importing}
            title={t("pack.import.fileTooltip")}
            onClick={() => void pressSource(false)}
          >
            {t("pack.import.openFile")}
          </button>
          <button
            type="button"
            className="file-button"
            disabled={importing}
            title={t("pack.import.folderTooltip")}
            onClick={() => void pressSource(true)}
          >
            {t("pack.import.openFolder")}
          </button>
        </div>
        {packFilePath && (
          <p className="import-dialog__selected" title={packFilePath}>
            {t("bw.selected")}: {packFilePath}
          </p>
        )}
        {pickError && (
          <p className="import-dialog__error" role="alert">
            {pickError}
          </p>
        )}
      </section>

      <AnimatePresence initial={false}>
        {packAnalysis && (
          <motion.section
            key="analysis"
            className="import-dialog__box"
            aria-label={t("pack.import.analysisResults")}
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: 0.3, ease: "easeInOut" }}
          >
            <h3>{t("pack.import.analysisResults")}</h3>
            {itemIds.length === 0 ? (
              <p>{t("pack.import.noItemsForType")}</p>
            ) : found.length === 0 ? (
              <p>{t("pack.import.noCompatibleContentFound")}</p>
            ) : (
              <ul className="import-dialog__items">
                {found.map((id) => {
                  const item = ITEMS[id];
                  const Icon = item.icon;
                  return (
                    <li key={id} className="import-dialog__item" data-item={id}>
                      <Icon size={18} aria-hidden />
                      <span className="import-dialog__label">{t(item.label)}</span>
                      <span title={t("bw.found")} className="import-dialog__status--done">
                        <Check size={18} aria-label={t("bw.found")} />
                      </span>
                      <input
                        type="checkbox"
                        role="switch"
                        aria-label={t(item.label)}
                        checked={importFlags[item.flag]}
                        disabled={id !== "arts" || importing}
                        onChange={(event) => useAppStore.getState().setImportFlag(item.flag, event.target.checked)}
                      />
                      {(importing || fileLoaded) && <StatusMark status={item.status(importStatus)} t={t} />}
                    </li>
                  );
                })}
              </ul>
            )}
            {notes.map((note) => (
              <p key={note.key} className="import-dialog__note" data-note={note.key}>
                {t(note.key, note.values)}
              </p>
            ))}
          </motion.section>
        )}
      </AnimatePresence>

      <footer className="import-dialog__footer">
        <button
          type="button"
          title={t("pack.import.resetTooltip")}
          aria-label={t("pack.import.resetTooltip")}
          disabled={!packFilePath || importing}
          onClick={reset}
        >
          <RotateCcw size={16} />
        </button>
        <button
          type="button"
          className="is-accent"
          disabled={!packFilePath || importing || !packAnalysis || !anyFlag}
          aria-busy={importing}
          onClick={() => void runImport()}
        >
          {importing ? t("pack.import.status.importContent") : t("pack.import.importAction")}
        </button>
      </footer>
    </Modal>
  );
}
