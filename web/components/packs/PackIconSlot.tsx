"use client";

// The icon of a world or pack: shown when there is one, else a zone that takes an image.
import { isIconSlotEnabled, type FormKind, type IconSlot } from "@/lib/packs/forms";
import type { ArtRecord } from "@/lib/project/model";
import { useAppStore } from "@/stores/appStore";

export interface PackIconSlotProps {
  slot: IconSlot;
  art: ArtRecord | null;
  isDefault: boolean;
  kind: FormKind | null;
}

export function PackIconSlot({ slot, art, isDefault, kind }: PackIconSlotProps) {
  const enabled = useAppStore((state) => (state.project ? isIconSlotEnabled(slot, state.project, kind) : false));
  const source = art ? art.url_blob_path || art.virtual_path || PLACEHOLDER : null;
  return (
    <div className={`pack-icon${isDefault ? " pack-icon--wide" : ""}${enabled ? "" : " is-disabled"}`} data-slot={slot}>
      {source && <img src={source} alt="" />}
    </div>
  );
}

const PLACEHOLDER = "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'%3E%3Crect width='16' height='16' fill='%23888'/%3E%3C/svg%3E";
