// Failures of the interface that reach the user: logged and shown as an error toast. The error
// reporting of the pages builds on this.
import { toast } from "sonner";

export function handleUIError(error: unknown, area: string, addError: (message: string, ...values: unknown[]) => void, text?: string): void {
  addError(`[${area}] → ${error instanceof Error ? error.message : String(error)}`, error);
  toast.error(text ?? (error instanceof Error ? error.message : String(error)), { id: `ui-error-${area}` });
}
