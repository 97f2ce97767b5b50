"use client";

import { ThemeProvider, useTheme } from "next-themes";
import { Tooltip } from "radix-ui";
import { useEffect, useState, type ReactNode } from "react";
import { toast, Toaster } from "sonner";
import { registerGlobalErrorListenersOnce } from "@/lib/reporting/globalListeners";
import { AppInit } from "./AppInit";
import { AutomationHandle } from "./AutomationHandle";
import { ErrorHandler } from "./ErrorHandler";
import { ModalProvider } from "./ModalProvider";
import { StepsProvider } from "./StepsProvider";
import { TipsProvider } from "./TipsProvider";
import { WindowBar } from "./WindowBar";

registerGlobalErrorListenersOnce();

// Inlined when the export is built (`npm run build -- --test` sets it): false in the creator's
// export, where the handle and its module drop out of the bundle.
const AUTOMATION_HANDLE = process.env.NEXT_PUBLIC_VELLUMARK_AUTOMATION === "true";

const WARM_UP_TOAST = "toast-warm-up";
const WARM_UP_DELAY_MS = 1000;

// The window's first toast costs its thread 50 to 100 ms more than any later one (the toast list,
// the loading icon and the text are drawn for the first time), and the first one usually comes as
// the creator acts: the "Unzipping File" of an import. A toast no one sees is drawn once while the
// window is idle after the start, so the first real one costs what the others do.
function useToastWarmUp() {
  useEffect(() => {
    let frame = 0;
    const timer = window.setTimeout(() => {
      toast.loading("Vellumark", { id: WARM_UP_TOAST, className: WARM_UP_TOAST, duration: Infinity });
      frame = requestAnimationFrame(() => (frame = requestAnimationFrame(() => toast.dismiss(WARM_UP_TOAST))));
    }, WARM_UP_DELAY_MS);
    return () => {
      window.clearTimeout(timer);
      cancelAnimationFrame(frame);
      toast.dismiss(WARM_UP_TOAST);
    };
  }, []);
}

function ThemedToaster() {
  const { resolvedTheme } = useTheme();
  useToastWarmUp();
  return <Toaster duration={3000} theme={resolvedTheme === "light" ? "light" : "dark"} richColors={false} />;
}

/** The theme is only known in the page, so nothing renders before it has mounted. */
function Mounted({ children }: { children: ReactNode }) {
  const [mounted, setMounted] = useState(false);
  useEffect(() => setMounted(true), []);
  return mounted ? <>{children}</> : null;
}

export function Providers({ children }: { children: ReactNode }) {
  return (
    <ThemeProvider attribute="class" defaultTheme="dark" enableSystem storageKey="theme">
      <Mounted>
        <Tooltip.Provider>
          <ModalProvider>
            <WindowBar />
            <TipsProvider>
              <StepsProvider>
                <ErrorHandler>
                  <AppInit>{children}</AppInit>
                </ErrorHandler>
                <ThemedToaster />
                {AUTOMATION_HANDLE && <AutomationHandle />}
              </StepsProvider>
            </TipsProvider>
          </ModalProvider>
        </Tooltip.Provider>
      </Mounted>
    </ThemeProvider>
  );
}
