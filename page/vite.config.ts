import { defineConfig, type Plugin } from "vitest/config";
import react from "@vitejs/plugin-react";

// The library's loader is built for both Node and the browser. Its Node-only branch
// imports Node's "module" package, which the bundler would otherwise turn into an
// extra stub chunk. The branch never runs in the page, so leave the import to the
// runtime instead. Can go when the binding ships a browser-only loader.
function keepNodeOnlyImportsExternal(): Plugin {
  return {
    name: "sheetcleave:keep-node-only-imports-external",
    apply: "build",
    transform(code, id) {
      if (!/mupdf[\\/]dist[\\/]mupdf(-wasm)?\.js$/.test(id)) return null;
      return code.replace(/\bimport\((["'])(module|node:fs)\1\)/g, "import(/* @vite-ignore */ $1$2$1)");
    },
  };
}

// Every built file lands in ../build/assets with its content hash after the last "-",
// which is what the native asset table keys on.
export default defineConfig({
  plugins: [react(), keepNodeOnlyImportsExternal()],
  base: "/",
  build: {
    outDir: "../build",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        // The toolkit's core in a chunk of its own, preloaded by the page document.
        // The bundler also emits its small module-helper chunk beside it.
        codeSplitting: {
          groups: [{ name: "react", test: /node_modules[\\/]react[\\/]/ }],
        },
      },
    },
  },
  // The document engine runs in a module worker: the library's loader awaits
  // its WebAssembly module at the top level, which only modules allow.
  worker: {
    format: "es",
    plugins: () => [keepNodeOnlyImportsExternal()],
  },
  server: { port: 4000, strictPort: true },
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
    passWithNoTests: true,
    // Many tests drive the real library over whole documents; on a machine
    // shared with builds they can take far longer than the default 5 s
    // without anything being wrong. This only bounds a test that hangs.
    testTimeout: 60_000,
  },
});
