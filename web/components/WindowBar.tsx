"use client";

// The title bar: a drag region with the menus, the Update button and the window buttons; it owns
// the keyboard shortcuts, the native menu actions, the window manager's close and the update notice.
import { Copy, Menu as MenuIcon, Minus, RefreshCw, Square, X } from "lucide-react";
import { Menubar } from "radix-ui";
import { useEffect, useRef, useState, type MouseEvent } from "react";
import { isDevBuild } from "@/lib/buildSettings";
import { appWindow, EVENTS, isDesktopShell, listen, os } from "@/lib/shell";
import { useAppStore } from "@/stores/appStore";
import { useModals } from "./modalContext";
import { captureEditTarget, restoreEditTarget, type EditTarget } from "./windowBar/editing";
import {
  EDIT_ACTIONS,
  matchShortcut,
  MENUS,
  NATIVE_MENU_ACTIONS,
  type BarAction,
  type BarState,
  type MenuEntry,
} from "./windowBar/menus";
import { useBarActions } from "./windowBar/useBarActions";

export type BarStyle = "windows" | "gnome" | "macos";

export function barStyleOf(osType: string | undefined): BarStyle {
  if (osType === "macos") return "macos";
  if (osType === "linux") return "gnome";
  return "windows";
}

function useBarStyle(): BarStyle {
  const [style, setStyle] = useState<BarStyle>(() =>
    barStyleOf(typeof window === "undefined" ? undefined : window.__SHELL_OS__?.os_type),
  );
  useEffect(() => {
    let live = true;
    os.type().then(
      (type) => live && setStyle(barStyleOf(type)),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return style;
}

function useMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    const read = () =>
      void appWindow.isMaximized().then(
        (value) => live && setMaximized(value),
        () => undefined,
      );
    read();
    let stop: (() => void) | undefined;
    void listen(EVENTS.windowResized, read).then((unlisten) => (live ? (stop = unlisten) : unlisten()));
    return () => {
      live = false;
      stop?.();
    };
  }, []);
  return maximized;
}

/** Subscribes to a shell event for the component's life. */
function useShellEvent(event: string, handler: (payload: unknown) => void): void {
  const current = useRef(handler);
  current.current = handler;
  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    let stop: (() => void) | undefined;
    void listen(event, (message) => current.current(message.payload)).then((unlisten) =>
      live ? (stop = unlisten) : unlisten(),
    );
    return () => {
      live = false;
      stop?.();
    };
  }, [event]);
}

function entryLabel(entry: MenuEntry, t: (key: string) => string): string {
  return entry.label.map((key) => t(key)).join(" ");
}

export function WindowBar() {
  const { openConfirmModal } = useModals();
  // The registry makes a new opener whenever a dialog opens or closes; the notice needs the latest.
  const openConfirm = useRef(openConfirmModal);
  openConfirm.current = openConfirmModal;
  const t = useAppStore((state) => state.t);
  // The menus follow a change of language.
  useAppStore((state) => state.messages);
  const hasProject = useAppStore((state) => state.project !== null);
  const foundNewVersion = useAppStore((state) => state.foundNewVersion);
  const isLanguageLoaded = useAppStore((state) => state.isLanguageLoaded);
  const noticeShown = useRef(false);
  const style = useBarStyle();
  const maximized = useMaximized();
  const actions = useBarActions();
  const editTarget = useRef<EditTarget | null>(null);
  const pendingEdit = useRef<BarAction | null>(null);
  const lastFocused = useRef<Element | null>(null);
  const barRef = useRef<HTMLElement>(null);
  const desktopShell = isDesktopShell();
  const state: BarState = { hasProject, desktopShell, devBuild: isDevBuild() };

  const run = (action: BarAction, target?: EditTarget) => {
    // A failure here is not the bar's to hide: it reaches the page's listener for unhandled rejections.
    void Promise.resolve(actions[action](target));
  };

  // Where the user was before the menus took the focus.
  useEffect(() => {
    const remember = (event: FocusEvent) => {
      const target = event.target as Element | null;
      if (target && !barRef.current?.contains(target) && !target.closest?.('[role="menu"]'))
        lastFocused.current = target;
    };
    document.addEventListener("focusin", remember);
    return () => document.removeEventListener("focusin", remember);
  }, []);

  const captureTarget = () => {
    const active = document.activeElement;
    const element =
      active && active !== document.body && !barRef.current?.contains(active) && !active.closest('[role="menu"]')
        ? active
        : lastFocused.current;
    editTarget.current = captureEditTarget(element);
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { project } = useAppStore.getState();
      const match = matchShortcut(event, {
        hasProject: project !== null,
        desktopShell: isDesktopShell(),
        devBuild: isDevBuild(),
      });
      if (!match) return;
      if (match.preventDefault) event.preventDefault();
      if (match.action) run(match.action);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  });

  useShellEvent(EVENTS.menuAction, (payload) => {
    const action = typeof payload === "string" ? NATIVE_MENU_ACTIONS[payload] : undefined;
    if (action) run(action);
  });
  useShellEvent(EVENTS.closeRequested, () => run("quit"));

  // The check at start, once per page load.
  useEffect(() => {
    void useAppStore.getState().checkUpdatesAtStart();
  }, []);

  // The update notice, each time an update is found. The check at start can answer before the
  // texts are loaded: the notice waits for them, and a later change of language does not show it
  // again.
  useEffect(() => {
    if (!foundNewVersion) {
      noticeShown.current = false;
      return;
    }
    if (!isLanguageLoaded || noticeShown.current) return;
    noticeShown.current = true;
    const { t: translate, notify } = useAppStore.getState();
    notify.info(translate("updates.foundANewUpdate"));
    // The dialog translates its own texts.
    openConfirm.current({
      title: "updates.foundANewUpdate",
      description: "updates.updateAvailableMessage",
      confirmText: "updates.downloadNewVersion",
      closeText: "bw.cancel",
      onConfirm: () => void useAppStore.getState().acceptUpdate(),
    });
  }, [foundNewVersion, isLanguageLoaded]);

  const startDragging = (event: MouseEvent<HTMLElement>) => {
    // Menu contents live in a portal, whose events still bubble here through React.
    const target = event.target as Element;
    if (
      event.button !== 0 ||
      !event.currentTarget.contains(target) ||
      target.closest('button, [role="menubar"], [role="menuitem"]')
    )
      return;
    if (!desktopShell) return;
    const call = event.detail === 2 ? appWindow.toggleMaximize : appWindow.startDragging;
    void call().catch((failure: unknown) =>
      useAppStore.getState().addError("[WindowBar] [window] → Window call failed", failure),
    );
  };

  const choose = (entry: MenuEntry) => {
    if (EDIT_ACTIONS.has(entry.action)) {
      // Run once the menu has closed and the focus is back where the user was.
      pendingEdit.current = entry.action;
      return;
    }
    run(entry.action);
  };

  const afterClose = (event: Event) => {
    const target = editTarget.current;
    const action = pendingEdit.current;
    pendingEdit.current = null;
    // With nothing focused yet (a fresh page) there is no field to return to, but Undo, Redo and
    // Select All still act, and Copy still has the page's selection.
    if (!target?.element && !action) return;
    event.preventDefault();
    const where = target ?? captureEditTarget(null);
    restoreEditTarget(where);
    if (action) run(action, where);
  };

  const menus = style === "macos" ? [] : MENUS;
  return (
    <header ref={barRef} className={`window-bar window-bar--${style}`} data-drag-region onMouseDown={startDragging}>
      <div className="window-bar__menus">
        {foundNewVersion && style !== "macos" && (
          <button type="button" className="window-bar__update" onClick={() => run("checkUpdates")}>
            <RefreshCw size={14} /> {t("updates.update")}
          </button>
        )}
        {menus.length > 0 && (
          <Menubar.Root
            className="window-bar__menubar"
            onPointerDownCapture={captureTarget}
            onKeyDownCapture={captureTarget}
          >
            {menus.map((menu) => (
              <Menubar.Menu key={menu.id} value={menu.id}>
                <Menubar.Trigger
                  className="window-bar__trigger"
                  aria-label={menu.label ? undefined : "main menu"}
                  data-menu={menu.id}
                >
                  {menu.label ? t(menu.label) : <MenuIcon size={16} />}
                </Menubar.Trigger>
                <Menubar.Portal>
                  <Menubar.Content className="bar-menu" align="start" sideOffset={2} onCloseAutoFocus={afterClose}>
                    {menu.items.map((item, index) =>
                      item === "separator" ? (
                        <Menubar.Separator key={`separator-${index}`} className="bar-menu__separator" />
                      ) : (
                        <Menubar.Item
                          key={item.action}
                          className="bar-menu__item"
                          data-action={item.action}
                          disabled={item.enabled ? !item.enabled(state) : false}
                          onSelect={() => choose(item)}
                        >
                          <span>{entryLabel(item, t)}</span>
                          {item.hint && <span className="bar-menu__hint">{item.hint}</span>}
                        </Menubar.Item>
                      ),
                    )}
                  </Menubar.Content>
                </Menubar.Portal>
              </Menubar.Menu>
            ))}
          </Menubar.Root>
        )}
      </div>
      <span className="window-bar__title">Vellumark</span>
      {desktopShell && style !== "macos" && (
        <div className="window-bar__buttons">
          <button type="button" aria-label="minimize" onClick={() => void appWindow.minimize()}>
            <Minus size={16} />
          </button>
          <button
            type="button"
            aria-label={maximized ? "restore" : "maximize"}
            data-maximized={maximized}
            onClick={() => void appWindow.toggleMaximize()}
          >
            {maximized ? <Copy size={14} /> : <Square size={14} />}
          </button>
          {/* The close button asks first with a project open, as every other way to quit does. */}
          <button
            type="button"
            aria-label={t("windowBar.files.close")}
            className="window-bar__close"
            onClick={() => run("quit")}
          >
            <X size={16} />
          </button>
        </div>
      )}
    </header>
  );
}
