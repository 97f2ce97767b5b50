// Runs one save at a time; a request that arrives while a save runs is served by one more save
// after it, so an edit made meanwhile is never left out of the file. Saves also start at least
// `spacingMs` apart: keys typed quickly share one save, and the last of them is still on disk a
// moment after it was typed.
export interface SaveQueue {
  /** Settles once a save that started after this call has finished. */
  request: () => Promise<void>;
  isSaving: () => boolean;
}

export interface SaveSpacing {
  spacingMs: number;
  now: () => number;
  wait: (ms: number) => Promise<void>;
}

const NO_SPACING: SaveSpacing = { spacingMs: 0, now: () => 0, wait: async () => undefined };

export function createSaveQueue(
  save: () => Promise<void>,
  onFailure: (failure: unknown) => void = () => undefined,
  spacing: SaveSpacing = NO_SPACING,
): SaveQueue {
  let running: Promise<void> | null = null;
  let pending: Promise<void> | null = null;
  let lastStart = -Infinity;

  const runOnce = async (): Promise<void> => {
    try {
      await save();
    } catch (failure) {
      onFailure(failure);
    }
  };

  const start = (): Promise<void> => {
    lastStart = spacing.now();
    running = runOnce().finally(() => {
      running = null;
    });
    return running;
  };

  return {
    request: () => {
      if (!running && !pending && spacing.now() - lastStart >= spacing.spacingMs) return start();
      // Requests made while a save runs, or too soon after one started, share the one save that follows.
      pending ??= (running ?? Promise.resolve()).then(async () => {
        const early = lastStart + spacing.spacingMs - spacing.now();
        if (early > 0) await spacing.wait(early);
        pending = null;
        return start();
      });
      return pending;
    },
    isSaving: () => running !== null,
  };
}
