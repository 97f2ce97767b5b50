"use client";

// The offer to save an unfinished project before it is discarded or replaced.
import { X } from "lucide-react";
import { useRef, useState } from "react";
import { useAppStore } from "@/stores/appStore";
import { Modal } from "./Modal";

export interface DeleteProjectModalProps {
  continueFunction?: () => void | Promise<unknown>;
  onClose: () => void;
}

export function DeleteProjectModal({ continueFunction, onClose }: DeleteProjectModalProps) {
  const t = useAppStore((state) => state.t);
  // The whole run, from its checks to its last write; `packaging` covers only part of it.
  const packaging = useAppStore((state) => state.packagingRunning);
  // The run this dialog started; Continue waits for it so the project is not dropped mid-write.
  const run = useRef<Promise<unknown> | null>(null);
  // Whether that run is still going; once it has ended, Save starts another.
  const running = useRef(false);
  const [saving, setSaving] = useState(false);
  const [continuing, setContinuing] = useState(false);
  const continued = useRef(false);

  const save = () => {
    const store = useAppStore.getState();
    if (!store.project || running.current || store.packagingRunning || continued.current) return;
    running.current = true;
    setSaving(true);
    run.current = store
      .packageProject(true)
      .catch((failure: unknown) => store.addError("[dialogs] [saveUnfinishedProject] → Packaging failed", failure))
      .finally(() => {
        running.current = false;
        setSaving(false);
      });
  };

  const proceed = async () => {
    if (continued.current) return;
    continued.current = true;
    setContinuing(true);
    try {
      await run.current;
      // Whoever started a run (the File menu, the package page), the project stays until it has ended.
      await useAppStore.getState().whenPackagingSettled();
      await continueFunction?.();
    } catch (failure) {
      useAppStore.getState().addError("[dialogs] [continue] → Discarding the project failed", failure);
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
          <h2>{t("bw.areYouSure")}</h2>
          <button type="button" className="round-close" aria-label={t("windowBar.files.close")} onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <p>{t("bw.saveUnfinishedProjectAlert")}</p>
        <div className="confirm-panel__buttons confirm-panel__buttons--reversed">
          <button
            type="button"
            className="is-accent"
            disabled={saving || packaging || continuing}
            aria-busy={saving}
            onClick={save}
          >
            {t("windowBar.files.save")}
          </button>
          <button type="button" disabled={continuing} aria-busy={continuing} onClick={() => void proceed()}>
            {t("bw.continue")}
          </button>
        </div>
      </div>
    </Modal>
  );
}
