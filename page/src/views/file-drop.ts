import { useEffect, useRef } from "react";

import type { HandedFile, ChosenFile } from "../model/handed-file";
import { messages } from "../model/messages";
import { notify } from "../notifications/notify";
import { DROPPED_FILES_ROUTE, fetchHandedFiles } from "../shell/protocol";
import { useHandedFiles } from "./use-handed-files";

// Files dropped anywhere on the page open as if chosen in the file input.
// Only a drag that carries files is accepted: for it the page takes over the
// drop (a browser would otherwise open the file in place of the page), while
// text dragged over the page keeps the browser's own handling.
//
// The desktop window's web view gives a page none of the files of a drop (it
// shows a file from another program as an address list, text/uri-list, with
// the addresses withheld). Its shell keeps the files of such a drop and serves
// them once on the page's origin (see shell/protocol.ts); a drop of an address
// list without files asks for them there.

/** What the listeners read of a drag event; DragEvent has it, and so can a test's event. */
type DragLike = Event & { dataTransfer?: Pick<DataTransfer, "types" | "files" | "dropEffect"> | null };

const typesOf = (event: DragLike) => Array.from(event.dataTransfer?.types ?? []);
const mayCarryFile = (event: DragLike) => typesOf(event).some((type) => type === "Files" || type === "text/uri-list");

const PDF_NAME = /\.pdf$/i;

/**
 * The files of a drop to open, and the names of those left out. One file is
 * opened whatever it is (opening says what is wrong with it); of several,
 * only PDFs, by name or by type.
 */
export function pdfsOf<T extends { name: string; type?: string }>(files: ArrayLike<T>): { open: T[]; leftOut: string[] } {
  const all = Array.from(files);
  if (all.length <= 1) return { open: all, leftOut: [] };
  const isPdf = (file: T) => PDF_NAME.test(file.name) || file.type === "application/pdf";
  return { open: all.filter(isPdf), leftOut: all.filter((file) => !isPdf(file)).map((file) => file.name) };
}

/** The readable files the desktop shell kept from the last drop; none when it kept none. */
export async function fetchDroppedFiles(fetcher: typeof fetch = fetch): Promise<HandedFile[]> {
  // A dropped file that cannot be read is as if it was not dropped.
  return (await fetchHandedFiles(DROPPED_FILES_ROUTE, fetcher))?.files ?? [];
}

/**
 * Listens on `target` for drags and drops of files; every drop with at least
 * one file hands the dropped files to `onFiles`, as the file input's change
 * does, and the names of the files it leaves out (see pdfsOf) to
 * `onLeftOut`. Gives the function that stops listening.
 */
export function listenForFileDrops(
  target: EventTarget,
  onFiles: (files: ArrayLike<ChosenFile>) => void,
  onLeftOut: (names: string[]) => void = () => {},
  droppedFiles: () => Promise<HandedFile[]> = fetchDroppedFiles,
): () => void {
  const take = (files: ArrayLike<ChosenFile>) => {
    const { open, leftOut } = pdfsOf(files);
    if (leftOut.length > 0) onLeftOut(leftOut);
    if (open.length > 0) onFiles(open);
  };
  // Both must be cancelled for the drop to come to the page at all.
  const accept = (event: Event) => {
    const drag = event as DragLike;
    if (!mayCarryFile(drag)) return;
    event.preventDefault();
    if (drag.dataTransfer) drag.dataTransfer.dropEffect = "copy";
  };
  const drop = (event: Event) => {
    const drag = event as DragLike;
    if (!mayCarryFile(drag)) return;
    event.preventDefault();
    const files = drag.dataTransfer?.files;
    if (files && files.length > 0) {
      take(files);
      return;
    }
    if (!typesOf(drag).includes("text/uri-list")) return;
    droppedFiles().then(
      (files) => {
        if (files.length > 0) take(files);
      },
      // No file to be had (the origin could not be reached): as if nothing was dropped.
      () => {},
    );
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

/**
 * Drops anywhere in the window, and files handed to the desktop program, for
 * as long as the calling component is mounted.
 */
export function useFileDrop(onFiles: (files: ArrayLike<ChosenFile>) => void): void {
  // The latest callback, without listening anew on every render.
  const latest = useRef(onFiles);
  useEffect(() => {
    latest.current = onFiles;
  });
  useEffect(
    () =>
      listenForFileDrops(
        window,
        (files) => latest.current(files),
        (names) => notify.error(messages.notPdfFiles(names)),
      ),
    [],
  );
  useHandedFiles(onFiles);
}
