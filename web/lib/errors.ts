// Failures of the interface that reach the user: recorded (log file, native log, report, the
// output logs), shown as an error toast, and after a render failure the application relaunched.
import { claimRelaunch } from "@/lib/reporting/relaunchGuard";
import { isDesktopShell, relaunch } from "@/lib/shell";
import { logManager } from "@/lib/log/logManager";

export const RELAUNCH_DELAY_MS = 5000;

export { failureText } from "@/lib/failureText";

/** The parts of the application store that a UI failure uses. */
export interface UIErrorStore {
  addError: (message: string, ...values: unknown[]) => void;
  notify: { error: (text: string, options?: { id?: string }) => void };
  t?: (key: string) => string;
}

interface UIErrorDeps {
  store: () => UIErrorStore | undefined;
  log: (message: string, error: unknown) => void;
  relaunch: () => Promise<void>;
  claimRelaunch: () => boolean;
  inShell: () => boolean;
  schedule: (run: () => void, ms: number) => void;
}

const deps: UIErrorDeps = {
  store: () => undefined,
  log: (message, error) => void logManager.error(message, error).catch(() => undefined),
  relaunch,
  claimRelaunch: () => claimRelaunch(),
  inShell: isDesktopShell,
  schedule: (run, ms) => void setTimeout(run, ms),
};

/** The store connects itself; tests put in their own parts. */
export function connectUIErrors(overrides: Partial<UIErrorDeps>): void {
  Object.assign(deps, overrides);
}

/**
 * Records a UI failure once: the store's `addError` writes the record (and so the report) and
 * keeps it in the output logs; without a store the log manager writes it.
 */
export function recordUIError(message: string, error: unknown): void {
  try {
    const store = deps.store();
    if (!store) throw new Error("the application store is not there");
    store.addError(message, error);
  } catch (failure) {
    console.error("Failed to add error to app store:", failure);
    try {
      deps.log(message, error);
    } catch {
      // The console line above is all that is left.
    }
  }
}

/** What became of the relaunch that a UI failure asked for. */
export type RelaunchOutcome = "not-asked" | "scheduled" | "refused";

export function handleUIError(message: string, error: unknown, relaunchApp = false): RelaunchOutcome {
  recordUIError(message, error);
  try {
    const store = deps.store();
    if (!store) throw new Error("the application store is not there");
    let text = "An error occurred";
    try {
      if (store.t) text = store.t("bw.unknownError");
    } catch {
      text = "An error occurred";
    }
    store.notify.error(text);
  } catch (failure) {
    console.error("Failed to show error toast:", failure);
  }
  if (!relaunchApp || !deps.inShell()) return "not-asked";
  if (!deps.claimRelaunch()) return "refused";
  deps.schedule(() => {
    void deps.relaunch().catch((failure: unknown) => console.error("Failed to restart app:", failure));
  }, RELAUNCH_DELAY_MS);
  return "scheduled";
}
