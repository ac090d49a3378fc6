import { messages } from "../model/messages";
import type { RandomAccessBytes } from "../model/random-access-bytes";
import { isAbortError } from "./engine-protocol";

// Where a PDF must say what it is: the header may stand after some bytes of
// other matter, but within the first kilobyte.
const HEADER_WITHIN = 1024;
const HEADER = "%PDF-";

// Reasons of ours that already say what is wrong with the file.
const ALREADY_OURS: readonly string[] = [messages.notPdf, messages.passwordProtected];

/**
 * What a file that could not be opened is, in our words: gone, empty, not a
 * PDF, or damaged or incomplete. The library's own message ("no objects
 * found", "invalid key in dict") tells a person nothing; it goes to the
 * developer console only. The file itself decides, read again at its start:
 * a read that fails means it is no longer there.
 */
export function openFailure(error: unknown, bytes: () => RandomAccessBytes): unknown {
  if (isAbortError(error)) return error;
  const said = error instanceof Error ? error.message : String(error);
  if (ALREADY_OURS.includes(said) || said.startsWith("the file is ")) return error;
  const reason = kindOf(bytes);
  console.warn(`The document library could not open the file (${reason}): ${said}`);
  return new Error(reason);
}

function kindOf(bytes: () => RandomAccessBytes): string {
  let start: Uint8Array;
  try {
    const file = bytes();
    if (file.size === 0) return messages.emptyFile;
    start = file.read(0, Math.min(file.size, HEADER_WITHIN));
  } catch {
    return messages.fileGone;
  }
  return hasHeader(start) ? messages.damagedFile : messages.notPdf;
}

function hasHeader(start: Uint8Array): boolean {
  const text = String.fromCharCode(...start);
  return text.includes(HEADER);
}
