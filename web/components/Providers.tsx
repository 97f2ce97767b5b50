"use client";

import { ThemeProvider, useTheme } from "next-themes";
import { Tooltip } from "radix-ui";
import { useEffect, useState, type ReactNode } from "react";
import { Toaster } from "sonner";
import { registerGlobalErrorListenersOnce } from "@/lib/reporting/globalListeners";
import { AppInit } from "./AppInit";
import { AutomationHandle } from "./AutomationHandle";
import { ErrorHandler } from "./ErrorHandler";
import { ModalProvider } from "./ModalProvider";
import { StepsProvider } from "./StepsProvider";
import { useToastWarmUp } from "./toastWarmUp";
import { TipsProvider } from "./TipsProvider";
import { WindowBar } from "./WindowBar";

registerGlobalErrorListenersOnce();

// Inlined when the export is built (`npm run build -- --test` sets it): false in the creator's
// export, where the handle and its module drop out of the bundle.
const AUTOMATION_HANDLE = process.env.NEXT_PUBLIC_VELLUMARK_AUTOMATION === "true";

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
