import path from "node:path";
import { fileURLToPath } from "node:url";

import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// A small page with the real stylesheet and notifications and nothing else,
// for browser tests of both. It is built into out/, never into build/, so it
// never reaches the asset table.
const here = path.dirname(fileURLToPath(import.meta.url));

export default defineConfig({
  root: path.join(here, "test-page"),
  base: "/",
  plugins: [react()],
  logLevel: "warn",
  build: {
    outDir: path.join(here, "../out/test-page"),
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
  },
});
