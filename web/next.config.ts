// The export is embedded in the executable and served from vellumark://localhost/, so it must be
// fully static: no image optimiser, no server, and one folder per route ("route/index.html").
import type { NextConfig } from "next";

const config: NextConfig = {
  output: "export",
  trailingSlash: true,
  images: { unoptimized: true },
  reactStrictMode: true,
  poweredByHeader: false,
  // A fixed build id keeps two builds of the same sources byte-identical.
  generateBuildId: async () => "vellumark",
  productionBrowserSourceMaps: false,
};

export default config;
