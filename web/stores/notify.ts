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

export const sonnerNotifier: Notifier = {
  error: (text, options) => void toast.error(text, options),
  success: (text, options) => void toast.success(text, options),
  info: (text, options) => void toast.info(text, options),
  loading: (text, options) => void toast.loading(text, options),
  dismiss: (id) => void toast.dismiss(id),
  shownIds: () => toast.getToasts().map((shown) => shown.id),
};
