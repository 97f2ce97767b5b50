// Runs one save at a time; a request that arrives while a save runs is served by one more save
// after it, so an edit made meanwhile is never left out of the file.
export interface SaveQueue {
  /** Settles once a save that started after this call has finished. */
  request: () => Promise<void>;
  isSaving: () => boolean;
}

export function createSaveQueue(
  save: () => Promise<void>,
  onFailure: (failure: unknown) => void = () => undefined,
): SaveQueue {
  let running: Promise<void> | null = null;
  let pending: Promise<void> | null = null;

  const runOnce = async (): Promise<void> => {
    try {
      await save();
    } catch (failure) {
      onFailure(failure);
    }
  };

  const start = (): Promise<void> => {
    running = runOnce().finally(() => {
      running = null;
    });
    return running;
  };

  return {
    request: () => {
      if (!running) return start();
      // Requests made while a save runs share the one save that follows it.
      pending ??= running.then(() => {
        pending = null;
        return start();
      });
      return pending;
    },
    isSaving: () => running !== null,
  };
}
