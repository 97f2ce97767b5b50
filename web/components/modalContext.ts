"use client";

// What a component needs to open a dialog: the registry's shape and the hook that reaches it.
// Apart from the provider that renders the dialogs, so a dialog can open another without
// importing the module that mounts it.
import { createContext, useContext } from "react";
import type { ImportMode } from "@/lib/import/analysisRecords";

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

export const ModalContext = createContext<ModalRegistry | null>(null);

export function useModals(): ModalRegistry {
  const registry = useContext(ModalContext);
  if (!registry) throw new Error("useModals must be used within a ModalProvider");
  return registry;
}
