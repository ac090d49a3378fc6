import { messages } from "../model/messages";
import type { WrittenFile } from "../shell/protocol";
import type { Download } from "./download-handoff";

// The pieces of a split written whole, on their way into a download as the
// engine writes them. In the desktop window the shell takes each piece into
// a file in the downloads folder and the download moves it into place, so
// the page never holds the whole file (WebKitGTK copies a Blob's bytes on
// the page's thread and keeps them). Elsewhere each piece becomes a Blob at
// once, and the download is a Blob of them.

export interface PieceSink {
  /** Takes the next piece; never waits (the engine does not), and keeps the order. */
  add(piece: ArrayBuffer): void;
  /**
   * Every piece has been given, `bytes` in all: resolves with the download
   * named `name` once every piece is taken; rejects with why one was not.
   */
  finish(bytes: number, name: string): Promise<Download>;
  /** The save was given up or failed: what was taken goes. */
  abandon(): void;
}

/** A sink into the file `start` makes, or into a Blob where it makes none. */
export function pieceSink(start: Promise<WrittenFile | null>): PieceSink {
  let shell: WrittenFile | null = null;
  let failure: { error: unknown } | null = null;
  let abandoned = false;
  let given = 0;
  let blobs: Blob[] = [];
  let chain = start.then(
    (file) => {
      shell = file;
    },
    (error: unknown) => {
      failure = { error };
    },
  );
  const take = async (piece: ArrayBuffer) => {
    if (failure !== null || abandoned) return;
    if (shell === null) blobs.push(new Blob([piece]));
    else await shell.append(piece);
  };
  return {
    add(piece) {
      if (abandoned) return;
      given += piece.byteLength;
      chain = chain
        .then(() => take(piece))
        .catch((error: unknown) => {
          failure ??= { error };
        });
    },
    async finish(bytes, name) {
      await chain;
      if (failure !== null) throw (failure as { error: unknown }).error;
      if (given !== bytes) throw new Error(messages.writtenIncomplete(given, bytes));
      if (shell !== null) return { address: (shell as WrittenFile).address(name) };
      const blob = new Blob(blobs, { type: "application/pdf" });
      blobs = [];
      return { blob };
    },
    abandon() {
      if (abandoned) return;
      abandoned = true;
      blobs = [];
      void chain.then(() => (shell as WrittenFile | null)?.drop());
    },
  };
}
