import type { SavedFile } from "../engine/engine-protocol";
import { isHandedFile, type SourceFile } from "../model/handed-file";
import { blobInPieces, savedBlob } from "./blob-in-pieces";
import type { PageFacilities } from "./dependencies";

// A saved split on its way to the Downloads folder.

// How long a download's object address outlives the click. Engines take hold of
// the blob at different moments after the link is activated (some only once the
// download request has gone out), so revoking in the same task can cancel the
// download; a generous delay costs nothing but the blob's memory meanwhile.
export const DOWNLOAD_ADDRESS_LIFETIME_MS = 40_000;

/** A saved split that came in one answer rather than in pieces (piece-sink.ts). */
export type SavedInOne = Exclude<SavedFile, { written: number }>;

/** What the browser is given to download: a Blob of the page's, or an address the shell serves. */
export type Download = { blob: Blob } | { address: string };

/**
 * The download of `file`'s saved split. A handed file's update goes to the
 * shell, which holds the file: the download then takes the window's own road
 * with the file streamed from disk, and the page never holds the file's bytes.
 */
export async function downloadOf(page: PageFacilities, file: SourceFile, saved: SavedInOne, name: string): Promise<Download> {
  if (!isHandedFile(file)) return { blob: await savedBlob(file, saved) };
  if ("whole" in saved) return { blob: await blobInPieces(saved.whole, "application/pdf") };
  return { address: await page.keepUpdate(file, saved.appended, name) };
}

/** Hands the download to the browser under `name`; a Blob's address is revoked a while later. */
export function startDownload(page: PageFacilities, download: Download, name: string): void {
  if ("address" in download) {
    page.startDownload(download.address, name);
    return;
  }
  const url = page.createObjectURL(download.blob);
  try {
    page.startDownload(url, name);
  } finally {
    page.later(() => page.revokeObjectURL(url), DOWNLOAD_ADDRESS_LIFETIME_MS);
  }
}
