// The document benchmark's driver (bench/document-bench.ts), bundled next to
// the page's node_modules so that it imports the module's TypeScript sources
// and finds the same library package at run time.

import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";

const root = resolve(import.meta.dirname, "..", "..");
const pageDir = join(root, "page");

export const documentDriver = join(pageDir, "node_modules", ".cache", "sheetcleave-bench", "document-bench.mjs");

export function bundleDocumentDriver() {
  execFileSync(
    "npx",
    ["rolldown", join(root, "bench", "document-bench.ts"), "-p", "node", "-f", "esm", "-e", "mupdf", "-o", documentDriver],
    { cwd: pageDir, stdio: ["ignore", "ignore", "inherit"] },
  );
}
