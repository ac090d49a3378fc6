// A file the desktop shell holds for the page: one given on the command line,
// by a second start or by a drop. The page knows it only by an opaque id and
// reads it, in pieces, on its own origin (see shell/protocol.ts). A plain record, so that it crosses
// to the document engine's worker as it is; a file chosen in the page is a File.

export interface HandedFile {
  readonly id: string;
  readonly name: string;
  readonly size: number;
  /** Milliseconds since the Unix epoch, as File.lastModified. */
  readonly lastModified: number;
}

/** A file to open: chosen in the page, or handed over by the shell. */
export type ChosenFile = File | HandedFile;

export function isHandedFile(source: ChosenFile): source is HandedFile {
  return !(source instanceof Blob);
}
