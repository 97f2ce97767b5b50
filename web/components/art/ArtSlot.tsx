"use client";

// One single-image slot of the art page: the key art, the partner art or the pack icon.
import { useState } from "react";
import type { Art } from "@/lib/art/artKinds";
import { useAppStore } from "@/stores/appStore";
import { ART_FORMATS, SLOT_TEXTS, displaySource, openZoneDialog, showArtFailure, type SlotKind } from "./artTexts";
import { FileDropzone } from "./FileDropzone";
import { TipBox } from "./TipBox";
import { useMounted } from "./useMounted";

export interface ArtSlotProps {
  kind: SlotKind;
  tip?: { id: string; text: string; showMe?: boolean };
}

export function ArtSlot({ kind, tip }: ArtSlotProps) {
  const t = useAppStore((state) => state.t);
  const art = useAppStore((state) => (state.project?.arts[kind] ?? null) as Art | null);
  const [busy, setBusy] = useState(false);
  const mounted = useMounted();
  const texts = SLOT_TEXTS[kind];
  const zoneId = `${kind}-file-input`;

  async function upload(files: File[]): Promise<void> {
    setBusy(true);
    try {
      const result = await useAppStore.getState().onKeyArtFileChange(files, kind, "fileList");
      if (!result.success) showArtFailure(result);
    } finally {
      if (mounted.current) setBusy(false);
    }
  }

  return (
    <section className={`art-row art-slot art-slot--${kind}`} data-slot={kind}>
      <div className="art-slot__main">
        <h2>{t(texts.title)}</h2>
        {art ? (
          <img className="art-slot__image" src={displaySource(art)} alt={t(texts.title)} draggable={false} />
        ) : (
          <FileDropzone
            id={zoneId}
            formats={ART_FORMATS}
            onUploadAction={upload}
            className="art-slot__zone"
            label={t(texts.select)}
          />
        )}
        <button
          type="button"
          className="art-button"
          aria-busy={busy}
          onClick={() => (art ? void useAppStore.getState().deleteArt(kind) : openZoneDialog(zoneId))}
        >
          {t(art ? texts.remove : texts.select)}
        </button>
      </div>
      {tip && <TipBox id={tip.id} text={tip.text} showMe={tip.showMe} />}
    </section>
  );
}
