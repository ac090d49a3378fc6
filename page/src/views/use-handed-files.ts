import { useEffect, useRef } from "react";

import type { ChosenFile } from "../model/handed-file";
import { messages } from "../model/messages";
import { notify } from "../notifications/notify";
import { fetchHandedFiles, FILES_HANDED_EVENT, HANDED_FILES_ROUTE, type HandedFiles } from "../shell/protocol";

// Files the desktop shell hands the page: those the program was started
// with, or was given by a second start while it ran (a drop's are taken by
// file-drop.ts). Each set is taken when the shell says it waits, and opens as
// if chosen in the file input.

/**
 * Takes the handed files now (those handed before the page listened) and
 * each time `target` hears FILES_HANDED_EVENT: their files go to `onFiles` as
 * the file input's change would hand them, the reason each other one cannot
 * be read to `onFailure`. Gives the function that stops listening.
 */
export function listenForHandedFiles(
  target: EventTarget,
  onFiles: (files: ArrayLike<ChosenFile>) => void,
  onFailure: (reason: string) => void,
  handedFiles: () => Promise<HandedFiles | null> = () => fetchHandedFiles(HANDED_FILES_ROUTE),
): () => void {
  let listening = true;
  const take = () => {
    handedFiles().then(
      (handed) => {
        if (!listening || handed === null) return;
        for (const failure of handed.failures) onFailure(failure);
        if (handed.files.length > 0) onFiles(handed.files);
      },
      // The origin could not be asked: as if nothing was handed over.
      () => {},
    );
  };
  target.addEventListener(FILES_HANDED_EVENT, take);
  take();
  return () => {
    listening = false;
    target.removeEventListener(FILES_HANDED_EVENT, take);
  };
}

/**
 * Files handed to the program open as if chosen, for as long as the calling
 * component is mounted; one that cannot be read gets the notification a file
 * that fails to load gets.
 */
export function useHandedFiles(onFiles: (files: ArrayLike<ChosenFile>) => void): void {
  const latest = useRef(onFiles);
  useEffect(() => {
    latest.current = onFiles;
  });
  useEffect(
    () =>
      listenForHandedFiles(
        window,
        (files) => latest.current(files),
        (reason) => notify.error(messages.loadFailed(reason)),
      ),
    [],
  );
}
