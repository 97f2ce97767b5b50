import type { Metadata, Viewport } from "next";
import type { ReactNode } from "react";
import { catamaran } from "./fonts";
import { Providers } from "@/components/Providers";
import "./globals.css";

export const metadata: Metadata = {
  title: "Vellumark",
  description: "Package management and tracking solution",
};

export const viewport: Viewport = {
  width: "device-width",
  initialScale: 1,
};

export default function RootLayout({ children }: { children: ReactNode }) {
  return (
    // next-themes sets the theme class on <html> before hydration, hence the warning suppression.
    <html lang="en" suppressHydrationWarning>
      <body className={catamaran.variable}>
        <Providers>{children}</Providers>
      </body>
    </html>
  );
}
