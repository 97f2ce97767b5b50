// Toasts as the stores raise them. Toasts that stand for one matter carry an id, and a later
// toast with the same id takes the place of the earlier one.
import { toast } from "sonner";

export interface ToastOptions {
  id?: string;
  duration?: number;
  closeButton?: boolean;
  description?: string;
}

export interface Notifier {
  error: (text: string, options?: ToastOptions) => void;
  success: (text: string, options?: ToastOptions) => void;
  info: (text: string, options?: ToastOptions) => void;
  loading: (text: string, options?: ToastOptions) => void;
  dismiss: (id?: string | number) => void;
  /** The ids of the toasts on screen. */
  shownIds: () => (string | number)[];
}

// The toast host merges a toast into the one with the same id, so what the new toast leaves out
// would be kept from the old one: a "Download complete" under the download's last "100%". Every
// option is given, so the new toast shows only what it says.
const own = (options?: ToastOptions) => ({
  description: undefined,
  duration: undefined,
  closeButton: undefined,
  ...options,
});

export const sonnerNotifier: Notifier = {
  error: (text, options) => void toast.error(text, own(options)),
  success: (text, options) => void toast.success(text, own(options)),
  info: (text, options) => void toast.info(text, own(options)),
  loading: (text, options) => void toast.loading(text, own(options)),
  dismiss: (id) => void toast.dismiss(id),
  shownIds: () => toast.getToasts().map((shown) => shown.id),
};
