// The page's last net: failures that no code catches are recorded as UI errors. The bridge's own
// client has already reported them by then, so the record is not reported a second time.
import { recordUIError } from "@/lib/errors";

let registered = false;

export function registerGlobalErrorListeners(target: Window = window): () => void {
  const onError = (event: ErrorEvent) => {
    recordUIError("[GlobalErrorHandler] Unhandled error", event.error ?? new Error(event.message));
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    recordUIError(
      "[GlobalErrorHandler] Unhandled promise rejection",
      event.reason ?? new Error("Unknown promise rejection"),
    );
  };
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}

/** Once per page, when the frame's code loads. */
export function registerGlobalErrorListenersOnce(): void {
  if (registered || typeof window === "undefined") return;
  registered = true;
  registerGlobalErrorListeners();
}
