import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

const shared = {
  exclude: ["node_modules/**", ".next/**", "out/**"],
  restoreMocks: true,
  // Rendering a dialog under a DOM takes seconds on a loaded two-core machine; these limits only
  // keep a hung test from running for ever.
  testTimeout: 30_000,
  hookTimeout: 30_000,
};

// Pure modules run under plain Node; only component tests pay for a DOM. A .ts test that needs
// one says so with a `@vitest-environment jsdom` comment at its top.
export default defineConfig({
  plugins: [react()],
  resolve: { alias: { "@": fileURLToPath(new URL(".", import.meta.url)) } },
  test: {
    projects: [
      {
        extends: true,
        test: { ...shared, name: "modules", environment: "node", include: ["**/*.test.ts"] },
      },
      {
        extends: true,
        test: { ...shared, name: "components", environment: "jsdom", include: ["**/*.test.tsx"] },
      },
    ],
  },
});
