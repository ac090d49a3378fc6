import { useEffect, useRef } from "react";

import type { HandedFile, SourceFile } from "../model/handed-file";
import { messages } from "../model/messages";
import { notify } from "../notifications/notify";

// Files the desktop shell hands the page: the files of a drop (see
// file-drop.ts) and those the program was started with, or was given by a
// second start while it ran. The shell keeps each batch and serves it once on
// the page's own origin as JSON, each readable file with an opaque id by which
// the document engine reads it in place; the page never names a path. An entry
// the shell cannot read comes with the reason instead. Anywhere else (a
// browser on sheetcleave-serve, the development server) those paths answer
// 404 or the page itself: no files.

export const OPENED_FILES_PATH = "/opened-files";
/** Dispatched on the window by the shell when a batch waits at OPENED_FILES_PATH. */
export const FILE_OPENED_EVENT = "sheetcleave-file-opened";

/** A batch as the page takes it: the readable files in order, and why each other one cannot be read. */
export interface HandedBatch {
  files: HandedFile[];
  failures: string[];
}

const isText = (value: unknown): value is string => typeof value === "string";
const isCount = (value: unknown): value is number => typeof value === "number" && Number.isSafeInteger(value) && value >= 0;

/** The batch in the shell's JSON, or null for anything else; an entry of another shape is left out. */
export function parseHandedBatch(json: unknown): HandedBatch | null {
  const entries = (json as { files?: unknown } | null)?.files;
  if (!Array.isArray(entries)) return null;
  const batch: HandedBatch = { files: [], failures: [] };
  for (const entry of entries as Record<string, unknown>[]) {
    if (typeof entry !== "object" || entry === null || !isText(entry.name)) continue;
    const { id, name, size, lastModified, error } = entry;
    if (isText(error)) batch.failures.push(`${name}: ${error}`);
    else if (isText(id) && isCount(size) && typeof lastModified === "number") {
      batch.files.push({ id, name, size, lastModified });
    }
  }
  return batch;
}

/** The batch waiting at `path`, or null when none waits. */
export async function fetchHandedBatch(path: string, fetcher: typeof fetch = fetch): Promise<HandedBatch | null> {
  const response = await fetcher(path, { cache: "no-store" });
  if (!response.ok || !(response.headers.get("Content-Type") ?? "").startsWith("application/json")) return null;
  return parseHandedBatch(await response.json().catch(() => null));
}

/**
 * Takes the opened batch now (one handed over before the page listened) and
 * each time `target` hears FILE_OPENED_EVENT: its files go to `onFiles` as
 * the file input's change would hand them, the reason each other one cannot
 * be read to `onFailure`. Gives the function that stops listening.
 */
export function listenForOpenedFiles(
  target: EventTarget,
  onFiles: (files: ArrayLike<SourceFile>) => void,
  onFailure: (reason: string) => void,
  openedFiles: () => Promise<HandedBatch | null> = () => fetchHandedBatch(OPENED_FILES_PATH),
): () => void {
  let listening = true;
  const take = () => {
    openedFiles().then(
      (batch) => {
        if (!listening || batch === null) return;
        for (const failure of batch.failures) onFailure(failure);
        if (batch.files.length > 0) onFiles(batch.files);
      },
      // The origin could not be asked: as if nothing was handed over.
      () => {},
    );
  };
  target.addEventListener(FILE_OPENED_EVENT, take);
  take();
  return () => {
    listening = false;
    target.removeEventListener(FILE_OPENED_EVENT, take);
  };
}

/**
 * Files handed to the program open as if chosen, for as long as the calling
 * component is mounted; one that cannot be read gets the notification a file
 * that fails to load gets.
 */
export function useOpenedFiles(onFiles: (files: ArrayLike<SourceFile>) => void): void {
  const latest = useRef(onFiles);
  useEffect(() => {
    latest.current = onFiles;
  });
  useEffect(
    () =>
      listenForOpenedFiles(
        window,
        (files) => latest.current(files),
        (reason) => notify.error(messages.loadFailed(reason)),
      ),
    [],
  );
}
