"use client";

// The pack pages' save after an edit: one save at a time, and an edit made while one runs is
// saved by the next.
import { useMemo } from "react";
import { createSaveQueue, type SaveSpacing } from "@/lib/packs/saveQueue";
import { useAppStore } from "@/stores/appStore";

// Short enough that the last key typed is on disk well within a fifth of a second (a kill 200 ms
// after typing must lose nothing, the write itself taking some of it), long enough that keys
// typed in a quick run share a save.
export const PAGE_SAVE_SPACING_MS = 40;
const PAGE_SAVE_SPACING: SaveSpacing = {
  spacingMs: PAGE_SAVE_SPACING_MS,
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
