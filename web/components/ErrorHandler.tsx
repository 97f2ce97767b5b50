"use client";

// The error boundary around the start-up gate and the page: a render failure empties the page,
// is recorded and shown, and relaunches the application 5 s later; a failure that keeps coming
// back after relaunches leaves the page on an error screen instead.
import { Component, useEffect, type ReactNode } from "react";
import en from "@/dictionaries/en.json";
import { translate, type Dictionary } from "@/lib/i18n/translate";
import { handleUIError } from "@/lib/errors";
import { forgetOldRelaunches, RELAUNCH_WINDOW_MS } from "@/lib/reporting/relaunchGuard";
import { useAppStore } from "@/stores/appStore";

interface State {
  error: unknown;
  failed: boolean;
  relaunchRefused: boolean;
}

/** Rendered in place of the page; says once that the render failed. */
function ErrorFallback({ error }: { error: unknown }) {
  useEffect(() => {
    handleUIError("[ErrorFallback] Render error", error);
  }, [error]);
  return null;
}

/** Shown when relaunching would only fail again: in the user's language, English before it is known. */
export function RenderFailedScreen() {
  const isLanguageLoaded = useAppStore((state) => state.isLanguageLoaded);
  const t = useAppStore((state) => state.t);
  const text = (key: string) => (isLanguageLoaded ? t(key) : translate(en as Dictionary, key));
  return (
    <main role="alert" className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">
      <h1 className="text-xl font-semibold">{text("bw.renderFailedTitle")}</h1>
      <p className="max-w-xl opacity-80">{text("bw.renderFailedText")}</p>
    </main>
  );
}

export class ErrorHandler extends Component<{ children: ReactNode }, State> {
  state: State = { error: undefined, failed: false, relaunchRefused: false };
  private quietTimer: ReturnType<typeof setTimeout> | undefined;

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error, failed: true };
  }

  componentDidMount(): void {
    // A minute without a render failure ends the count of relaunches.
    this.quietTimer = setTimeout(() => {
      if (!this.state.failed) forgetOldRelaunches();
    }, RELAUNCH_WINDOW_MS);
  }

  componentWillUnmount(): void {
    clearTimeout(this.quietTimer);
  }

  componentDidCatch(error: unknown): void {
    clearTimeout(this.quietTimer);
    if (handleUIError("[ErrorHandler] Boundary caught", error, true) === "refused")
      this.setState({ relaunchRefused: true });
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    if (this.state.relaunchRefused) return <RenderFailedScreen />;
    return <ErrorFallback error={this.state.error} />;
  }
}
