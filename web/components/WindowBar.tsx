"use client";

// The title bar: a drag region with the window buttons. Menus and shortcuts come with the title
// bar's own work; the settings button opens the Settings dialog.
import { Maximize2, Minus, Settings, X } from "lucide-react";
import type { MouseEvent } from "react";
import { appWindow, isDesktopShell } from "@/lib/shell";
import { useAppStore } from "@/stores/appStore";
import { useModals } from "./ModalProvider";

function windowCall(action: () => Promise<void>) {
  return () => {
    if (isDesktopShell()) void action().catch((failure: unknown) => useAppStore.getState().addError("[WindowBar] [window] → Window call failed", failure));
  };
}

export function WindowBar() {
  const { openSettingsModal } = useModals();
  const t = useAppStore((state) => state.t);
  const startDragging = (event: MouseEvent) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest("button")) return;
    if (event.detail === 2) windowCall(appWindow.toggleMaximize)();
    else windowCall(appWindow.startDragging)();
  };
  return (
    <header className="window-bar" data-drag-region onMouseDown={startDragging}>
      <span className="window-bar__title">Vellumark</span>
      <div className="window-bar__buttons">
        <button type="button" aria-label={t("settings.title")} onClick={openSettingsModal}>
          <Settings size={16} />
        </button>
        <button type="button" aria-label="minimize" onClick={windowCall(appWindow.minimize)}>
          <Minus size={16} />
        </button>
        <button type="button" aria-label="maximize" onClick={windowCall(appWindow.toggleMaximize)}>
          <Maximize2 size={16} />
        </button>
        <button type="button" aria-label={t("windowBar.files.close")} className="window-bar__close" onClick={windowCall(appWindow.close)}>
          <X size={16} />
        </button>
      </div>
    </header>
  );
}
