// The document engine as the worker starts it: the library started, and
// the shell asked to decode and cut the pictures of a file it holds.
import type { HandedFile } from "../model/handed-file";
import { initDocumentLibrary } from "../pdf/library";
import { chosenJpegCutter, chosenJpegDecoder, handedJpegCutter, handedJpegDecoder } from "../shell/protocol";
import { DocumentEngine } from "./document-engine";
import { isHandedFile, type FileToOpen } from "./open-file";

export async function startEngine(): Promise<DocumentEngine> {
  await initDocumentLibrary();
  const here = globalThis.location?.href;
  // The shell decodes and cuts the pictures of a file it holds: one handed
  // to it, or one chosen in the chooser it showed.
  const byShell =
    <T>(chosen: (file: File, base: string) => Promise<T | null>, handed: (file: HandedFile, base: string) => T) =>
    (source: FileToOpen): T | Promise<T | null> | null => {
      if (here === undefined || source instanceof Uint8Array || source instanceof ArrayBuffer) return null;
      if (source instanceof File) return chosen(source, here);
      return isHandedFile(source) ? handed(source, here) : null;
    };
  return new DocumentEngine(byShell(chosenJpegDecoder, handedJpegDecoder), byShell(chosenJpegCutter, handedJpegCutter));
}
