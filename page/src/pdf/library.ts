// The one module that imports the library binding. Everything else in this
// folder reaches the library through it, and nothing outside this folder
// imports this module except the document engine's worker, so the page's own
// thread never loads the WebAssembly module at all.
import * as mupdf from "mupdf";

export { mupdf };

// The binding starts its WebAssembly module and creates the one library context
// while it is imported, so by the time this runs the library is ready; we only
// pick up the colour space every preview renders with.
let deviceRgb: mupdf.ColorSpace | undefined;

export async function initDocumentLibrary(): Promise<void> {
  deviceRgb = mupdf.ColorSpace.DeviceRGB;
}

export function libraryColorSpace(): mupdf.ColorSpace {
  if (!deviceRgb) throw new Error("document library not started");
  return deviceRgb;
}

// The library keeps what it decodes (a scan's pictures above all, several MB
// each at preview sizes) in a cache of its own that grows by some 100 MB over
// 50 scanned sheets, and the WebAssembly memory it grows into is never given
// back. Between jobs the cache is cut down to a small share of its limit,
// most recently used first, which keeps the picture of the sheet just drawn
// for its other half; a released document's entries all go.
const CACHE_SHARE_KEPT_PERCENT = 5;

export function trimLibraryCache(): void {
  mupdf.shrinkStore(CACHE_SHARE_KEPT_PERCENT);
}

export function emptyLibraryCache(): void {
  mupdf.emptyStore();
}
