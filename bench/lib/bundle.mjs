// Bundles a benchmark's TypeScript entry for Node with the page's bundler,
// next to the page's node_modules so that it finds the same packages at run
// time. The page's WebAssembly modules, which the page imports with Vite's
// `?init`, are read from disk and instantiated as Vite does it under Node.
//
//   node bench/lib/bundle.mjs ENTRY.ts OUTPUT.mjs

import { createRequire } from "node:module";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

const root = resolve(import.meta.dirname, "..", "..");
const pageRequire = createRequire(resolve(root, "page", "package.json"));

const WASM_INIT = /\.wasm\?init$/;

function wasmFromDisk() {
  return {
    name: "sheetcleave:wasm-from-disk",
    resolveId(source, importer) {
      if (!WASM_INIT.test(source)) return null;
      return `\0wasm-init:${resolve(importer ? resolve(importer, "..") : root, source.replace(/\?init$/, ""))}`;
    },
    load(id) {
      if (!id.startsWith("\0wasm-init:")) return null;
      const path = id.slice("\0wasm-init:".length);
      return [
        'import { readFile } from "node:fs/promises";',
        `export default async (imports) => (await WebAssembly.instantiate(await readFile(${JSON.stringify(path)}), imports)).instance;`,
      ].join("\n");
    },
  };
}

export async function bundleForNode(entry, output, external = []) {
  const { build } = await import(pathToFileURL(pageRequire.resolve("rolldown")).href);
  await build({
    input: resolve(entry),
    platform: "node",
    external,
    plugins: [wasmFromDisk()],
    logLevel: "warn",
    output: { file: resolve(output), format: "esm" },
  });
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const [entry, output] = process.argv.slice(2);
  if (!entry || !output) {
    console.error("usage: node bench/lib/bundle.mjs ENTRY.ts OUTPUT.mjs");
    process.exit(2);
  }
  await bundleForNode(entry, output);
}
