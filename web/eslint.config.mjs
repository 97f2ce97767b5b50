// What the compiler does not keep: the hooks rules, no import cycles, and lib/ as plain
// TypeScript that neither React, the stores nor the components reach into.
import js from "@eslint/js";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
import importX from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig, globalIgnores } from "eslint/config";
import globals from "globals";
import tseslint from "typescript-eslint";

export default defineConfig(
  globalIgnores(["node_modules/", ".next/", "out/", "cache/", "public/", "next-env.d.ts"]),
  {
    // A disable comment that silences nothing is a rule nobody checks any more.
    linterOptions: { reportUnusedDisableDirectives: "error" },
  },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    rules: {
      // A leading underscore names what a signature or a destructuring must hold and nobody reads.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrorsIgnorePattern: "^_" },
      ],
    },
  },
  {
    files: ["**/*.{ts,tsx,mts}"],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    files: ["**/*.{mjs,mts}", "**/*.test.{ts,tsx}"],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    plugins: { "import-x": importX },
    settings: {
      // Without the TypeScript parser for .ts and .tsx, the modules an import leads to go unread
      // and no cycle through them is ever seen.
      ...importX.flatConfigs.typescript.settings,
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: "tsconfig.json" })],
    },
    rules: {
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
    },
  },
  {
    files: ["lib/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              regex: "^(react|react-dom|next|zustand)(/|$)",
              message: "lib/ is plain TypeScript: React, Next and zustand belong to the components and stores.",
            },
            {
              regex:
                "^(react-markdown|lucide-react|motion|radix-ui|sonner|next-themes|@dnd-kit/.*|@testing-library/react)(/|$)",
              message: "lib/ is plain TypeScript: React libraries belong to the components.",
            },
            {
              regex: "^(@/|(\\.\\./)+)(stores|components|app)(/|$)",
              message: "lib/ is below the stores, components and pages: pass what it needs in as values.",
            },
          ],
        },
      ],
    },
  },
);
