import type { SavedFile } from "../engine/engine-protocol";
import { isHandedFile, type ChosenFile } from "../model/handed-file";
import { blobInPieces, savedBlob } from "./blob-in-pieces";
import type { PageFacilities } from "./dependencies";

// A saved split handed to the browser: a Blob of the page's or an address
// the shell serves, and the download started with it.

// How long a download's object address outlives the click. Engines take hold of
// the blob at different moments after the link is activated (some only once the
// download request has gone out), so revoking in the same task can cancel the
// download; a generous delay costs nothing but the blob's memory meanwhile.
export const DOWNLOAD_ADDRESS_LIFETIME_MS = 40_000;

/** A saved split that came in one answer rather than in pieces (piece-sink.ts). */
export type SavedInOne = Exclude<SavedFile, { wholeInPieces: number }>;

/** What the browser is given to download: a Blob of the page's, or an address the shell serves. */
export type Download = { blob: Blob } | { address: string };

/**
 * The download of `file`'s saved split. Where the shell holds the file (one
 * handed over, or one chosen in the window's own chooser) the update goes to
 * the shell, which writes the download itself as a copy of the file on disk
 * followed by the update: the page never holds the file's bytes. Anywhere
 * else (a browser, a file the shell does not know) the update follows the
 * chosen File in a Blob. `heldId`: the shell's id of a chosen file, when
 * already asked for; `afresh`, for a save made ahead of the download: the
 * save made now. The shell checks the file as it copies it; nothing checks
 * a Blob's, so a Blob takes the save made now, which reads the file.
 */
export async function downloadOf(
  page: PageFacilities,
  file: ChosenFile,
  saved: SavedInOne,
  name: string,
  heldId?: Promise<string | null>,
  afresh?: () => Promise<SavedFile>,
): Promise<Download> {
  if (!isHandedFile(file)) {
    if ("appended" in saved) {
      const id = await (heldId ?? page.heldFileId(file));
      // The shell may have let the file go since (a later choice): the Blob still has it.
      const address = id === null ? null : await page.keepUpdate({ id }, saved.appended, name).catch(() => null);
      if (address !== null) return { address };
    }
    const now = afresh ? await afresh() : saved;
    if ("wholeInPieces" in now) throw new Error("a plain save came in pieces");
    return { blob: await savedBlob(file, now) };
  }
  if ("whole" in saved) return { blob: await blobInPieces(saved.whole, "application/pdf") };
  return { address: await page.keepUpdate(file, saved.appended, name) };
}

/** Whether the shell would write `file`'s download as its own copy (and check the file as it copies it). */
export function shellCopies(file: ChosenFile, page: Pick<PageFacilities, "heldFileId">): Promise<boolean> {
  if (isHandedFile(file)) return Promise.resolve(true);
  return page.heldFileId(file).then((id) => id !== null, () => false);
}

/**
 * Hands the download to the browser under `name`; a Blob's address is
 * revoked a while later. Resolves with the name it was saved under where the
 * shell tells it, null where the browser names it (see PageFacilities).
 */
export function startDownload(page: PageFacilities, download: Download, name: string): Promise<string | null> {
  if ("address" in download) return page.startDownload(download.address, name);
  const url = page.createObjectURL(download.blob);
  try {
    return page.startDownload(url, name);
  } finally {
    page.later(() => page.revokeObjectURL(url), DOWNLOAD_ADDRESS_LIFETIME_MS);
  }
}
