import { useEffect, useRef } from "react";

import { notify } from "../notifications/notify";
import { messages } from "../model/messages";

// Files the desktop shell hands the page: the file of a drop (see file-drop.ts)
// and the file the program was started with, or was given by a second start
// while it ran. The shell keeps such a file and serves it once on the page's
// own origin, with its name in FILE_NAME_HEADER; the page only ever asks for
// what is kept, never for a path. A kept file the shell cannot read comes as
// a 404 with the reason in FILE_ERROR_HEADER. Anywhere else (a browser on
// sheetcleave-serve) those paths answer without the headers: no file.

export const FILE_NAME_HEADER = "X-File-Name";
export const FILE_ERROR_HEADER = "X-File-Error";
export const OPENED_FILE_PATH = "/opened-file";
/** Dispatched on the window by the shell when a file waits at OPENED_FILE_PATH. */
export const FILE_OPENED_EVENT = "sheetcleave-file-opened";

export type HandedFile = { file: File } | { failure: string } | null;

/** The file kept at `path`, the reason it cannot be read, or null when none is kept. */
export async function fetchHandedFile(path: string, fetcher: typeof fetch = fetch): Promise<HandedFile> {
  const response = await fetcher(path, { cache: "no-store" });
  const failure = response.headers.get(FILE_ERROR_HEADER);
  if (!response.ok) return failure === null ? null : { failure: decodeURIComponent(failure) };
  const name = response.headers.get(FILE_NAME_HEADER);
  if (name === null) return null;
  return { file: new File([await response.blob()], decodeURIComponent(name)) };
}

/**
 * Takes the opened file now (one handed over before the page listened) and
 * each time `target` hears FILE_OPENED_EVENT: a file goes to `onFiles` as the
 * file input's change would hand it, a file that cannot be read to
 * `onFailure` with the reason. Gives the function that stops listening.
 */
export function listenForOpenedFiles(
  target: EventTarget,
  onFiles: (files: ArrayLike<File>) => void,
  onFailure: (reason: string) => void,
  openedFile: () => Promise<HandedFile> = () => fetchHandedFile(OPENED_FILE_PATH),
): () => void {
  let listening = true;
  const take = () => {
    openedFile().then(
      (handed) => {
        if (!listening || handed === null) return;
        if ("file" in handed) onFiles([handed.file]);
        else onFailure(handed.failure);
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
export function useOpenedFiles(onFiles: (files: ArrayLike<File>) => void): void {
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
