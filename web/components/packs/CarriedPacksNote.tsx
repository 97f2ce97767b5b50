"use client";

// Said on a pack page when the import held more packs of a kind than the page edits: which they
// are, that they go into the package as they were picked, and which the forms show.
import { useShallow } from "zustand/react/shallow";
import type { ImportPackAnalysis } from "@/lib/import/analysisRecords";
import { carriedPacksNote, type CarriedKind } from "@/lib/import/pickNotes";
import { useAppStore } from "@/stores/appStore";

export function CarriedPacksNote({ kinds }: { kinds: readonly CarriedKind[] }) {
  const { t, analysis } = useAppStore(
    useShallow((state) => ({
      t: state.t,
      analysis: state.project?.packAnalysis as Partial<ImportPackAnalysis> | null | undefined,
    })),
  );
  const note = carriedPacksNote(analysis, kinds);
  if (!note) return null;
  return (
    <p className="pack-page__note" role="note" data-note="carried-packs">
      {t(note.key, note.values)}
    </p>
  );
}
