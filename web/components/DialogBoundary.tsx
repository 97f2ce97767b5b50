"use client";

// The boundary around each dialog: a dialog that fails while rendering is recorded, shown as an
// error toast and closed, while the title bar and the page under it go on working. Dialogs are
// drawn beside the page, outside the page's own boundary, so without this one a failing dialog
// would take the whole window with it.
import { Component, type ReactNode } from "react";
import { handleUIError } from "@/lib/errors";

interface Props {
  /** Names the dialog in the log. */
  name: string;
  onClose: () => void;
  children: ReactNode;
}

export class DialogBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  componentDidCatch(error: unknown): void {
    handleUIError(`[DialogBoundary] ${this.props.name} failed`, error);
    // Closed, the next opening starts afresh with a boundary of its own.
    this.props.onClose();
  }

  render(): ReactNode {
    return this.state.failed ? null : this.props.children;
  }
}
