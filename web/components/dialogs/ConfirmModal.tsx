"use client";

// The confirmation dialog: a question with a cancel and a confirm button.
import { X } from "lucide-react";
import { useAppStore } from "@/stores/appStore";
import type { ConfirmFields } from "../modalContext";
import { Modal } from "./Modal";

export function ConfirmModal({ fields, onClose }: { fields: ConfirmFields; onClose: () => void }) {
  const t = useAppStore((state) => state.t);
  const answer = (action?: () => void) => () => {
    try {
      action?.();
    } finally {
      onClose();
    }
  };
  return (
    <Modal
      isOpen
      onClose={onClose}
      title=" "
      size="xl"
      className="confirm-frame"
      showCloseButton={false}
      closeLabel={t("windowBar.files.close")}
    >
      <div className="confirm-panel">
        <div className="confirm-panel__heading">
          <h2>{t(fields.title ?? "bw.areYouSure")}</h2>
          <button type="button" className="round-close" aria-label={t("windowBar.files.close")} onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        {fields.description && <p>{t(fields.description)}</p>}
        <div className="confirm-panel__buttons">
          <button type="button" onClick={answer(fields.onCancel)}>
            {t(fields.closeText ?? "bw.cancel")}
          </button>
          <button type="button" className="is-accent" onClick={answer(fields.onConfirm)}>
            {t(fields.confirmText ?? "bw.continue")}
          </button>
        </div>
      </div>
    </Modal>
  );
}
