"use client";

// The pack pages' save after an edit: one save at a time, and an edit made while one runs is
// saved by the next.
import { useMemo } from "react";
import { createSaveQueue, type SaveSpacing } from "@/lib/packs/saveQueue";
import { useAppStore } from "@/stores/appStore";

// Well under the fifth of a second in which the last key typed must be on disk, and long enough
// that a run of quick keys is one save rather than one each.
const PAGE_SAVE_SPACING: SaveSpacing = {
  spacingMs: 120,
  now: () => performance.now(),
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

/** A stable callback for the forms; `beforeSave` runs right before each save, on the latest project. */
export function usePageSave(area: string, beforeSave?: () => void): () => void {
  return useMemo(() => {
    const queue = createSaveQueue(
      async () => {
        beforeSave?.();
        await useAppStore.getState().saveAllData();
      },
      (failure) => useAppStore.getState().reportSaveFailure(area, failure),
      PAGE_SAVE_SPACING,
    );
    return () => void queue.request();
    // The page's save is made once; `beforeSave` reads the store when it runs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [area]);
}
