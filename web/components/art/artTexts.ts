// What the art page shows and says: the slots' texts, the formats every zone takes, and how a
// refusal of the art operations becomes a toast.
import type { Art } from "@/lib/art/artKinds";
import type { ArtFailure } from "@/lib/art/uploadRules";
import { useAppStore } from "@/stores/appStore";

export const ART_FORMATS = ["png", "jpg", "jpeg", "psd"] as const;

export type SlotKind = "keyArt" | "partnerArt" | "packIcon";

export const SLOT_TEXTS: Record<SlotKind, { title: string; remove: string; select: string }> = {
  keyArt: {
    title: "project.views.art.highResKeyArt",
    remove: "project.views.art.deleteHighResKeyArt",
    select: "project.views.art.selectHighResKeyArt",
  },
  partnerArt: {
    title: "project.views.art.highResPartnerArt",
    remove: "project.views.art.deleteHighResPartnerArt",
    select: "project.views.art.selectHighResPartnerArt",
  },
  packIcon: {
    title: "project.views.art.packIcon",
    remove: "project.views.art.deletePackIcon",
    select: "project.views.art.selectPackIcon",
  },
};

/** Where the page shows an art from: its image in memory, else its stored file. */
export const displaySource = (art: Pick<Art, "url_blob_path" | "virtual_path"> | null | undefined): string =>
  art?.url_blob_path || art?.virtual_path || "";

export function showArtFailure(failure: ArtFailure): void {
  const { notify, t } = useAppStore.getState();
  notify.error(
    t(failure.message, failure.correctSize === undefined ? undefined : { correctSize: failure.correctSize }),
  );
}

/** Opens the file dialog of the drop zone whose field has this id. */
export function openZoneDialog(id: string): void {
  document.getElementById(id)?.click();
}
