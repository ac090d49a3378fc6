// The document benchmark's driver (bench/document-bench.ts), bundled next to
// the page's node_modules so that it imports the module's TypeScript sources
// and finds the same library package at run time.

import { join, resolve } from "node:path";
import { bundleForNode } from "./bundle.mjs";

const root = resolve(import.meta.dirname, "..", "..");
const pageDir = join(root, "page");

export const documentDriver = join(pageDir, "node_modules", ".cache", "sheetcleave-bench", "document-bench.mjs");

export async function bundleDocumentDriver() {
  await bundleForNode(join(root, "bench", "document-bench.ts"), documentDriver, ["mupdf"]);
}
