// A Blob of many bytes, made a piece at a time with a pause between pieces.
//
// WebKitGTK copies the bytes of a new Blob on the page's thread, in time that
// grows with their size (measured in the desktop window: about a second for
// 100 MB made on the page, and twice that for a Blob made in a worker), and the
// page cannot answer meanwhile. Pieces of a few megabytes take some tens of
// milliseconds each, and a Blob made of Blobs takes them as they are.

import type { SavedFile } from "../engine/engine-protocol";
import { PIECE_BYTES } from "../model/pieces";

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export async function blobInPieces(bytes: ArrayBuffer, type: string, pause: () => Promise<void> = nextTask): Promise<Blob> {
  const pieces: Blob[] = [];
  for (let offset = 0; offset < bytes.byteLength; offset += PIECE_BYTES) {
    if (offset > 0) await pause();
    pieces.push(new Blob([new Uint8Array(bytes, offset, Math.min(PIECE_BYTES, bytes.byteLength - offset))]));
  }
  return new Blob(pieces, { type });
}

/**
 * The download of a saved split of `file`: an appended update goes after the
 * file itself, which the Blob refers to rather than copies; a file written
 * whole is made into a Blob without stopping the page for long.
 */
export function savedBlob(file: Blob, saved: Exclude<SavedFile, { wholeInPieces: number }>): Promise<Blob> {
  if ("appended" in saved) return Promise.resolve(new Blob([file, saved.appended], { type: "application/pdf" }));
  return blobInPieces(saved.whole, "application/pdf");
}
