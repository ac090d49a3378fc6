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
