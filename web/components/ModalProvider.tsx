"use client";

// The registry through which every dialog of the interface is opened.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useAppStore } from "@/stores/appStore";
import { DialogBoundary } from "./DialogBoundary";
import { ConfirmModal } from "./dialogs/ConfirmModal";
import { DeleteProjectModal } from "./dialogs/DeleteProjectModal";
import { ImageModal } from "./dialogs/ImageModal";
import { ImportModal, PROJECT_FOUND_TOAST } from "./import/ImportModal";
import { SettingsModal } from "./SettingsModal";

export type ImportMode = "NORMAL" | "WORLD" | "TEXTURE" | "ADDON" | "SKIN" | "DYNAMIC_WORLD";

export interface ConfirmFields {
  title?: string;
  description?: string;
  confirmText?: string;
  closeText?: string;
  onConfirm?: () => void;
  onCancel?: () => void;
}

export interface ModalRegistry {
  isImportModalOpen: boolean;
  isSettingsModalOpen: boolean;
  isImageModalOpen: boolean;
  isDeleteProjectModalOpen: boolean;
  isConfirmModalOpen: boolean;
  importType: ImportMode;
  imageSrc?: string;
  optionalImageList?: string[];
  continueFunction?: () => void | Promise<unknown>;
  confirm: ConfirmFields;
  openImportModal: (mode: ImportMode) => void;
  closeImportModal: () => void;
  openSettingsModal: () => void;
  closeSettingsModal: () => void;
  openImageModal: (imageSrc: string, optionalImageList?: string[]) => void;
  closeImageModal: () => void;
  openDeleteProjectModal: (continueFunction: () => void | Promise<unknown>) => void;
  closeDeleteProjectModal: () => void;
  openConfirmModal: (fields: ConfirmFields) => void;
  closeConfirmModal: () => void;
}

const ModalContext = createContext<ModalRegistry | null>(null);

export function useModals(): ModalRegistry {
  const registry = useContext(ModalContext);
  if (!registry) throw new Error("useModals must be used within a ModalProvider");
  return registry;
}

/** Something is on screen that may legitimately hold the page's pointer events. */
function overlayOpen(): boolean {
  return document.querySelector('[role="dialog"], [role="menu"], [data-radix-popper-content-wrapper]') !== null;
}

export function ModalProvider({ children }: { children: ReactNode }) {
  const addInfo = useAppStore((state) => state.addInfo);
  const [open, setOpen] = useState({ import: false, settings: false, image: false, deleteProject: false, confirm: false });
  const [importType, setImportType] = useState<ImportMode>("NORMAL");
  const [image, setImage] = useState<{ imageSrc?: string; optionalImageList?: string[] }>({});
  const [continueFunction, setContinueFunction] = useState<(() => void | Promise<unknown>) | undefined>(undefined);
  const [confirm, setConfirm] = useState<ConfirmFields>({});
  const mark = useCallback((entry: keyof typeof open, value: boolean) => setOpen((state) => ({ ...state, [entry]: value })), []);

  const closeImportModal = useCallback(() => {
    // An import under way keeps its dialog, whoever asks: its statuses are the only report of it.
    if (useAppStore.getState().importState.importing) return;
    mark("import", false);
    const { notify } = useAppStore.getState();
    for (const id of notify.shownIds()) {
      // The project-found warning asks the creator to come back to the dialog; it stays until read.
      if (typeof id === "string" && id !== PROJECT_FOUND_TOAST) {
        addInfo("Dismissing toast", id);
        notify.dismiss(id);
      }
    }
  }, [addInfo, mark]);

  // A dialog that closes while another is opening can leave "pointer-events: none" on the body,
  // which would make the whole page unclickable.
  useEffect(() => {
    const body = document.body;
    const observer = new MutationObserver(() => {
      if (body.style.pointerEvents === "none" && !overlayOpen()) body.style.pointerEvents = "";
    });
    observer.observe(body, { attributes: true, attributeFilter: ["style"] });
    return () => observer.disconnect();
  }, []);

  const closeConfirmModal = useCallback(() => mark("confirm", false), [mark]);
  const closeDeleteProjectModal = useCallback(() => mark("deleteProject", false), [mark]);
  const closeImageModal = useCallback(() => mark("image", false), [mark]);
  const closeSettingsModal = useCallback(() => mark("settings", false), [mark]);

  const registry = useMemo<ModalRegistry>(
    () => ({
      isImportModalOpen: open.import,
      isSettingsModalOpen: open.settings,
      isImageModalOpen: open.image,
      isDeleteProjectModalOpen: open.deleteProject,
      isConfirmModalOpen: open.confirm,
      importType,
      ...image,
      continueFunction,
      confirm,
      openImportModal: (mode) => {
        setImportType(mode);
        mark("import", true);
      },
      closeImportModal,
      openSettingsModal: () => mark("settings", true),
      closeSettingsModal,
      openImageModal: (imageSrc, optionalImageList) => {
        setImage({ imageSrc, optionalImageList });
        mark("image", true);
      },
      closeImageModal,
      openDeleteProjectModal: (action) => {
        setContinueFunction(() => action);
        mark("deleteProject", true);
      },
      closeDeleteProjectModal,
      openConfirmModal: (fields) => {
        // A new opening is a new question: actions of an earlier one must not carry over.
        setConfirm({ ...fields });
        mark("confirm", true);
      },
      closeConfirmModal,
    }),
    [open, importType, image, continueFunction, confirm, closeImportModal, closeSettingsModal, closeConfirmModal, closeDeleteProjectModal, closeImageModal, mark],
  );

  return (
    <ModalContext.Provider value={registry}>
      {children}
      {open.import && (
        <DialogBoundary name="ImportModal" onClose={closeImportModal}>
          <ImportModal importType={importType} onClose={closeImportModal} />
        </DialogBoundary>
      )}
      {open.settings && (
        <DialogBoundary name="SettingsModal" onClose={closeSettingsModal}>
          <SettingsModal onClose={closeSettingsModal} />
        </DialogBoundary>
      )}
      {open.confirm && (
        <DialogBoundary name="ConfirmModal" onClose={closeConfirmModal}>
          <ConfirmModal fields={confirm} onClose={closeConfirmModal} />
        </DialogBoundary>
      )}
      {open.deleteProject && (
        <DialogBoundary name="DeleteProjectModal" onClose={closeDeleteProjectModal}>
          <DeleteProjectModal continueFunction={continueFunction} onClose={closeDeleteProjectModal} />
        </DialogBoundary>
      )}
      {open.image && (
        <DialogBoundary name="ImageModal" onClose={closeImageModal}>
          <ImageModal imageSrc={image.imageSrc} optionalImageList={image.optionalImageList} onClose={closeImageModal} />
        </DialogBoundary>
      )}
    </ModalContext.Provider>
  );
}
