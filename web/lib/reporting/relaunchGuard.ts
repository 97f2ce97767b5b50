// Keeps a render failure that comes back after every relaunch from relaunching for ever: the
// relaunches of the last minute are kept in local storage, and a third within it is refused.
export const RELAUNCHES_KEY = "render-error-relaunches";
export const RELAUNCH_WINDOW_MS = 60_000;
export const MAX_RELAUNCHES_IN_WINDOW = 2;

type Store = Pick<Storage, "getItem" | "setItem" | "removeItem">;

function recent(storage: Store, now: number): number[] {
  let stored: unknown;
  try {
    stored = JSON.parse(storage.getItem(RELAUNCHES_KEY) ?? "[]");
  } catch {
    stored = [];
  }
  if (!Array.isArray(stored)) return [];
  return stored.filter(
    (time): time is number => typeof time === "number" && time <= now && now - time < RELAUNCH_WINDOW_MS,
  );
}

/**
 * Answers whether a relaunch may happen now, and if so counts it. Storage that cannot be read
 * or written refuses: without a count the relaunches could never be stopped.
 */
export function claimRelaunch(now: number = Date.now(), storage: Store | undefined = defaultStorage()): boolean {
  if (!storage) return false;
  try {
    const times = recent(storage, now);
    if (times.length >= MAX_RELAUNCHES_IN_WINDOW) return false;
    storage.setItem(RELAUNCHES_KEY, JSON.stringify([...times, now]));
    return true;
  } catch {
    return false;
  }
}

/** After a quiet minute the count starts again: removes the key when nothing in it is recent. */
export function forgetOldRelaunches(now: number = Date.now(), storage: Store | undefined = defaultStorage()): void {
  if (!storage) return;
  try {
    if (storage.getItem(RELAUNCHES_KEY) !== null && recent(storage, now).length === 0)
      storage.removeItem(RELAUNCHES_KEY);
  } catch {
    // Nothing to forget in storage that cannot be used.
  }
}

function defaultStorage(): Store | undefined {
  try {
    return typeof window === "undefined" ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}
