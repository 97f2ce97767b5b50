// Failures of the interface that reach the user: logged and shown as an error toast through the
// store's notifier. The error reporting of the pages builds on this.

/** The text of a failure as the user is shown it: an error's message, or the value itself. */
export const failureText = (failure: unknown): string => (failure instanceof Error ? failure.message : String(failure));

export interface UIErrorSink {
  addError: (message: string, ...values: unknown[]) => void;
  notify: { error: (text: string, options?: { id?: string }) => void };
}

export function handleUIError(error: unknown, area: string, sink: UIErrorSink, text?: string): void {
  const message = failureText(error);
  sink.addError(`[${area}] → ${message}`, error);
  sink.notify.error(text ?? message, { id: `ui-error-${area}` });
}
