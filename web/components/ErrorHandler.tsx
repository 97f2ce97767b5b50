"use client";

import { Component, type ReactNode } from "react";
import { handleUIError } from "@/lib/errors";
import { useAppStore } from "@/stores/appStore";

interface State {
  failed: boolean;
}

/** Keeps a render failure of one page from taking the title bar down with it. */
export class ErrorHandler extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown): void {
    handleUIError(error, "ErrorHandler", useAppStore.getState());
  }

  render(): ReactNode {
    return this.state.failed ? null : this.props.children;
  }
}
