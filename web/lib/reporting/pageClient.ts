// The interface's own error-reporting client: reports handed to the bridge's page client, which
// carries them to the native side.

export interface ReportContext {
  extra?: Record<string, unknown>;
  tags?: Record<string, string>;
}

interface PageReporting {
  captureEvent: (event: Record<string, unknown>) => string;
  captureException: (error: unknown, mechanism?: string) => string;
}

declare global {
  interface Window {
    __REPORTING__?: PageReporting;
  }
}

/** Reports a failure; never throws. */
export function reportException(error: unknown, context: ReportContext = {}): void {
  try {
    const reporting = typeof window === "undefined" ? undefined : window.__REPORTING__;
    if (!reporting) return;
    const failure = error instanceof Error ? error : new Error(String(error));
    reporting.captureEvent({
      level: "error",
      exception: { values: [{ type: failure.name || "Error", value: failure.message, mechanism: { type: "generic", handled: true } }] },
      ...(context.extra ? { extra: context.extra } : {}),
      ...(context.tags ? { tags: context.tags } : {}),
    });
  } catch {
    // Reporting is best effort; the failure itself was already recorded by its caller.
  }
}
