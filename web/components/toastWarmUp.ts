// One toast drawn where no one sees it, while the window is idle after the start.
import { useEffect } from "react";
import { toast } from "sonner";

export const WARM_UP_TOAST = "toast-warm-up";
export const WARM_UP_DELAY_MS = 1000;
export const WARM_UP_FALLBACK_MS = 500;

// The window's first toast costs its thread 50 to 100 ms more than any later one (the toast list,
// the loading icon and the text are drawn for the first time), and the first one usually comes as
// the creator acts: the "Unzipping File" of an import. A toast no one sees is drawn once while the
// window is idle after the start, so the first real one costs what the others do.
export function useToastWarmUp() {
  useEffect(() => {
    let frame = 0;
    let fallback: ReturnType<typeof setTimeout> | undefined;
    // Whichever comes first (two frames, the fallback, the host going) ends it and the others.
    const end = () => {
      clearTimeout(timer);
      clearTimeout(fallback);
      cancelAnimationFrame(frame);
      toast.dismiss(WARM_UP_TOAST);
    };
    const timer = setTimeout(() => {
      toast.loading("Vellumark", { id: WARM_UP_TOAST, className: WARM_UP_TOAST, duration: Infinity });
      frame = requestAnimationFrame(() => (frame = requestAnimationFrame(end)));
      // A window that is not drawn (minimised at the start) has no frames: the toast must still
      // go, or it would hold a place in the stack of the toasts that come later.
      fallback = setTimeout(end, WARM_UP_FALLBACK_MS);
    }, WARM_UP_DELAY_MS);
    return end;
  }, []);
}
