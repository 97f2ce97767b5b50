// Failures of the interface that reach the user: logged and shown as an error toast through the
// store's notifier. The error reporting of the pages builds on this.

export interface UIErrorSink {
  addError: (message: string, ...values: unknown[]) => void;
  notify: { error: (text: string, options?: { id?: string }) => void };
}

export function handleUIError(error: unknown, area: string, sink: UIErrorSink, text?: string): void {
  const message = error instanceof Error ? error.message : String(error);
  sink.addError(`[${area}] → ${message}`, error);
  sink.notify.error(text ?? message, { id: `ui-error-${area}` });
}
