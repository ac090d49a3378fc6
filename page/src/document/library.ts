import * as mupdf from "mupdf";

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
