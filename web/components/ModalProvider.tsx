"use client";

// The registry through which every dialog of the interface is opened, and the dialogs it mounts.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import type { ImportMode } from "@/lib/import/analysisRecords";
import { useAppStore } from "@/stores/appStore";
import { DialogBoundary } from "./DialogBoundary";
import { ConfirmModal } from "./dialogs/ConfirmModal";
import { DeleteProjectModal } from "./dialogs/DeleteProjectModal";
import { ImageModal } from "./dialogs/ImageModal";
import { ImportModal, PROJECT_FOUND_TOAST } from "./import/ImportModal";
import { ModalContext, type ConfirmFields, type ModalRegistry } from "./modalContext";
import { SettingsModal } from "./SettingsModal";

/** Something is on screen that may legitimately hold the page's pointer events. */
function overlayOpen(): boolean {
  return document.querySelector('[role="dialog"], [role="menu"], [data-radix-popper-content-wrapper]') !== null;
}

export function ModalProvider({ children }: { children: ReactNode }) {
  const addInfo = useAppStore((state) => state.addInfo);
  const [open, setOpen] = useState({
    import: false,
    settings: false,
    image: false,
    deleteProject: false,
    confirm: false,
  });
  const [importType, setImportType] = useState<ImportMode>("NORMAL");
  const [image, setImage] = useState<{ imageSrc?: string; optionalImageList?: string[] }>({});
  const [continueFunction, setContinueFunction] = useState<(() => void | Promise<unknown>) | undefined>(undefined);
  const [confirm, setConfirm] = useState<ConfirmFields>({});
  const mark = useCallback(
    (entry: keyof typeof open, value: boolean) => setOpen((state) => ({ ...state, [entry]: value })),
    [],
  );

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
    [
      open,
      importType,
      image,
      continueFunction,
      confirm,
      closeImportModal,
      closeSettingsModal,
      closeConfirmModal,
      closeDeleteProjectModal,
      closeImageModal,
      mark,
    ],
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
