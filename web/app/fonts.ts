// The typeface ships with the export (from npm), so the pages never reach a font host.
import localFont from "next/font/local";

export const catamaran = localFont({
  src: [
    {
      path: "../node_modules/@fontsource-variable/catamaran/files/catamaran-latin-wght-normal.woff2",
      weight: "100 900",
      style: "normal",
    },
    {
      path: "../node_modules/@fontsource-variable/catamaran/files/catamaran-latin-ext-wght-normal.woff2",
      weight: "100 900",
      style: "normal",
    },
    {
      path: "../node_modules/@fontsource-variable/catamaran/files/catamaran-tamil-wght-normal.woff2",
      weight: "100 900",
      style: "normal",
    },
  ],
  variable: "--font-catamaran",
  display: "swap",
  preload: true,
});
