"use client";

// A failure outside the error boundary (the root layout, the providers, the title bar): the
// framework's plain error page in place of the whole document, and the failure recorded.
import { useEffect } from "react";
import { handleUIError } from "@/lib/errors";

export default function GlobalError({ error }: { error: Error & { digest?: string }; reset: () => void }) {
  useEffect(() => {
    console.error("[GlobalError] Caught error:", error);
    handleUIError("[GlobalError] Unhandled exception", error);
  }, [error]);
  const host = typeof window === "undefined" ? "" : window.location.hostname;
  return (
    <html lang="en">
      <body>
        <div
          style={{
            fontFamily: "system-ui, sans-serif",
            height: "100vh",
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
            textAlign: "center",
          }}
        >
          <h2 style={{ fontSize: 14, fontWeight: 400, lineHeight: "28px" }}>
            Application error: a client-side exception has occurred while loading {host} (see the browser console for
            more information).
          </h2>
        </div>
      </body>
    </html>
  );
}
