// When the application's process started, as the native side publishes it on every page: a page
// reloaded after its web process died belongs to the same run, and what the run made before the
// reload is the run's own, not an earlier run's.
import "@/lib/endpoints";

/** The process's start in milliseconds since the epoch; null outside the desktop application. */
export function processStartedAt(): number | null {
  if (typeof window === "undefined") return null;
  const value = window.__SHELL_CONFIG__?.startedAt;
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}
