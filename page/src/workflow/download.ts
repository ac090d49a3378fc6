import { abortError, type SavedFile } from "../engine/engine-protocol";
import { isHandedFile, type ChosenFile } from "../model/handed-file";
import type { PageFacilities } from "./dependencies";
import { downloadOf, startDownload, type Download } from "./download-handoff";
import type { SaveRequest } from "./file-row";
import { pieceSink } from "./piece-sink";

// One file's download, from its save to the browser: the save's request
// when the file is written in pieces, the delivery of what the engine
// answers, and the pieces dropped when the download never started. Download
// goes through a stack of files with one of these each.

export interface FileDownload {
  /** What the save is asked for: written whole in pieces, or nothing but the plain save. */
  readonly request: SaveRequest | undefined;
  /**
   * Starts the download of `saved`; `onDisk` resolves with the shell's word
   * once it is written. `afresh`, for a save made ahead: the save made now,
   * for a download that nothing else checks the file for.
   */
  deliver(saved: SavedFile, afresh?: () => Promise<SavedFile>): Promise<{ onDisk: Promise<string | null> }>;
  /** The save did not reach the browser: anything written of it goes. A download started keeps the file. */
  abandon(): void;
}

/**
 * The download of `file`'s split under `name`; written whole in pieces
 * when `pieces` is given, which hears of each page written. Aborted by
 * `signal` until the browser has it.
 */
export function fileDownload(
  page: PageFacilities,
  file: ChosenFile,
  name: string,
  signal: AbortSignal,
  pieces: { progress(done: number, total: number): void } | null,
): FileDownload {
  const sink = pieces === null ? null : pieceSink(page.startWrittenFile());
  const request: SaveRequest | undefined =
    sink === null || pieces === null
      ? undefined
      : {
          options: { removeHiddenContent: true },
          listener: {
            piece: (bytes) => sink.add(bytes),
            progress: ({ done, total }) => pieces.progress(done, total),
          },
        };
  // Asked while the file saves: which file the shell holds is known by then.
  const heldId = sink === null && !isHandedFile(file) ? page.heldFileId(file) : undefined;
  let started = false;
  return {
    request,
    async deliver(saved, afresh) {
      let download: Download;
      if (!("wholeInPieces" in saved)) download = await downloadOf(page, file, saved, name, heldId, afresh);
      // The engine answers in pieces only when asked to.
      else if (sink === null) throw new Error("the file was written in pieces that nobody took");
      else download = await sink.finish(saved.wholeInPieces, name);
      await page.downloadTurn();
      if (signal.aborted) throw abortError(signal);
      const onDisk = startDownload(page, download, name);
      started = true;
      // The shell's word on the file comes once it is written; the next file goes on meanwhile.
      return { onDisk };
    },
    abandon() {
      if (!started) sink?.abandon();
    },
  };
}
