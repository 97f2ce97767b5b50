"use client";

// The icon of a world or pack: shown when there is one, else a zone that takes an image, with
// the buttons that load, delete or copy it.
import { Loader2 } from "lucide-react";
import { memo, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { FileDropzone } from "@/components/art/FileDropzone";
import { isIconSlotEnabled, type FormKind, type IconSlot } from "@/lib/packs/forms";
import type { ArtRecord } from "@/lib/project/model";
import { useAppStore } from "@/stores/appStore";

export interface PackIconSlotProps {
  slot: IconSlot;
  art: ArtRecord | null;
  isDefault: boolean;
  kind: FormKind | null;
}

const ICON_FORMATS = ["png", "jpg", "jpeg", "psd"] as const;
const PLACEHOLDER =
  "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'%3E%3Crect width='16' height='16' fill='%23888'/%3E%3Cpath d='M3 12l3-4 2 3 2-2 3 3z' fill='%23ccc'/%3E%3C/svg%3E";

// Drawn again only when its props or what it reads of the store change: not for a key typed
// into the form's fields.
export const PackIconSlot = memo(function PackIconSlot({ slot, art, isDefault, kind }: PackIconSlotProps) {
  const { t, enabled, hasWorldIcon } = useAppStore(
    useShallow((state) => ({
      t: state.t,
      enabled: state.project ? isIconSlotEnabled(slot, state.project, kind) : false,
      hasWorldIcon: Boolean(state.project?.arts.worldIcon),
    })),
  );
  const [uploading, setUploading] = useState(false);
  const inputId = `pack-icon-${kind ?? "NONE"}-${slot}`;
  const source = art ? art.url_blob_path || art.virtual_path || PLACEHOLDER : null;

  const upload = async (files: File[]) => {
    if (!enabled || files.length === 0) return;
    setUploading(true);
    try {
      const store = useAppStore.getState();
      const result = await store.onKeyArtFileChange(files, slot, "fileList");
      if (!result.success) {
        const text = store.t(result.message, {
          correctSize: result.correctSize ?? "",
          fileName: result.fileName ?? "",
        });
        // One toast per message: a repeated failure replaces the one on screen.
        store.notify.error(text, { id: result.message, closeButton: true });
      }
    } finally {
      setUploading(false);
    }
  };

  const openDialog = () => {
    if (enabled) document.getElementById(inputId)?.click();
  };

  return (
    <div
      className={`pack-icon${isDefault ? " pack-icon--wide" : ""}${enabled ? "" : " is-disabled"}`}
      data-slot={slot}
      aria-disabled={!enabled}
    >
      {source ? (
        <img className="pack-icon__image" src={source} alt="" />
      ) : (
        <div className="pack-icon__drop" inert={!enabled}>
          <FileDropzone id={inputId} formats={ICON_FORMATS} onUploadAction={upload} />
          {uploading && <Loader2 className="spin pack-icon__spinner" size={28} aria-hidden />}
        </div>
      )}
      <div className="pack-icon__buttons">
        {art ? (
          <button type="button" disabled={!enabled} onClick={() => void useAppStore.getState().deleteArt(slot)}>
            {t("project.views.art.deletePackIcon")}
          </button>
        ) : (
          <button type="button" disabled={!enabled} onClick={openDialog}>
            {t("project.views.art.loadPackIcon")}
          </button>
        )}
        {slot !== "worldIcon" && hasWorldIcon && (
          <button
            type="button"
            disabled={!enabled}
            onClick={() => void useAppStore.getState().duplicateDefaultIcon(slot)}
          >
            {t("project.views.art.duplicateDefault")}
          </button>
        )}
      </div>
    </div>
  );
});
