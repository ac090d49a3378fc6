import { useEffect, useRef } from "react";

// Files dropped anywhere on the page open as if chosen in the file input.
// Only a drag that carries files is accepted: for it the page takes over the
// drop (a browser would otherwise open the file in place of the page), while
// text or links dragged over the page keep the browser's own handling.

/** What the listeners read of a drag event; DragEvent has it, and so can a test's event. */
type DragLike = Event & { dataTransfer?: Pick<DataTransfer, "types" | "files" | "dropEffect"> | null };

function carriesFiles(event: DragLike): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes("Files");
}

/**
 * Listens on `target` for drags and drops of files; every drop with at least
 * one file hands the dropped list to `onFiles`, which takes the first one as
 * the file input's change does. Gives the function that stops listening.
 */
export function listenForFileDrops(target: EventTarget, onFiles: (files: FileList) => void): () => void {
  // Both must be cancelled for the drop to come to the page at all.
  const accept = (event: Event) => {
    const drag = event as DragLike;
    if (!carriesFiles(drag)) return;
    event.preventDefault();
    if (drag.dataTransfer) drag.dataTransfer.dropEffect = "copy";
  };
  const drop = (event: Event) => {
    const drag = event as DragLike;
    if (!carriesFiles(drag)) return;
    event.preventDefault();
    const files = drag.dataTransfer?.files;
    if (files && files.length > 0) onFiles(files);
  };
  target.addEventListener("dragenter", accept);
  target.addEventListener("dragover", accept);
  target.addEventListener("drop", drop);
  return () => {
    target.removeEventListener("dragenter", accept);
    target.removeEventListener("dragover", accept);
    target.removeEventListener("drop", drop);
  };
}

/** Drops anywhere in the window, for as long as the calling component is mounted. */
export function useFileDrop(onFiles: (files: FileList) => void): void {
  // The latest callback, without listening anew on every render.
  const latest = useRef(onFiles);
  useEffect(() => {
    latest.current = onFiles;
  });
  useEffect(() => listenForFileDrops(window, (files) => latest.current(files)), []);
}
