"use client";

// The start-up gate: the routed page appears once the settings (and so the dictionary) are in.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { isDesktopShell } from "@/lib/shell";
import { loadMasks } from "@/lib/skins/masks";
import { useAppStore } from "@/stores/appStore";
import { runStartUp } from "@/stores/startUp";

export function AppInit({ children }: { children: ReactNode }) {
  const loaded = useAppStore((state) => state.loaded);
  const isLanguageLoaded = useAppStore((state) => state.isLanguageLoaded);
  const deleteProjectEveryTime = useAppStore((state) => state.deleteProjectEveryTime);
  const [ready, setReady] = useState(false);
  const started = useRef(false);
  const mounted = useRef(false);

  // The start-up outlives an unmount (a test's teardown, a hot reload): nothing is set after it.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const store = useAppStore.getState();
    if (store.loaded || store.isLanguageLoaded) return;
    // The four skin masks are made once per page, here at start when the page is idle, so the
    // first packaging run does not wait for them; nothing waits for them here either.
    setTimeout(() => loadMasks(), 0);
    void (async () => {
      try {
        await runStartUp(useAppStore.getState);
      } catch (failure) {
        useAppStore.getState().addError("[AppInit] [load] → Start-up loading failed", failure);
      } finally {
        if (mounted.current) setReady(true);
      }
    })();
  }, []);

  useEffect(() => {
    if (loaded || isLanguageLoaded) setReady(true);
  }, [loaded, isLanguageLoaded]);

  useEffect(() => {
    if (!loaded || !isDesktopShell()) return;
    void useAppStore
      .getState()
      .cleanOldProjects(deleteProjectEveryTime)
      .catch(() => undefined);
  }, [loaded, deleteProjectEveryTime]);

  useEffect(() => {
    const noMenu = (event: MouseEvent) => event.preventDefault();
    const noSave = (event: KeyboardEvent) => {
      if (event.ctrlKey && (event.key === "s" || event.key === "S")) event.preventDefault();
    };
    document.addEventListener("contextmenu", noMenu);
    document.addEventListener("keydown", noSave);
    return () => {
      document.removeEventListener("contextmenu", noMenu);
      document.removeEventListener("keydown", noSave);
    };
  }, []);

  return ready ? <>{children}</> : null;
}
