"use client";

// Under WebDriver only, the end-to-end checks reach the store and the router from the page, to
// set up a project the way the pages would; a window not driven by automation gets nothing. Only
// the test build's export mounts it (see Providers): the one a creator runs holds none of it.
import { useRouter } from "next/navigation";
import { useEffect } from "react";
import { useAppStore } from "@/stores/appStore";

declare global {
  interface Window {
    __vellumarkAutomation?: { store: typeof useAppStore; push: (route: string) => void };
  }
}

export function AutomationHandle() {
  const router = useRouter();
  useEffect(() => {
    if (typeof navigator === "undefined" || navigator.webdriver !== true) return;
    window.__vellumarkAutomation = { store: useAppStore, push: (route) => router.push(route) };
    return () => {
      delete window.__vellumarkAutomation;
    };
  }, [router]);
  return null;
}
