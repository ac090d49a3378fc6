import type { RandomAccessBytes } from "../model/random-access-bytes";
import { HiddenContentRemover, type JpegCutter } from "./hidden-content";
import { cropJpeg } from "./jpeg-crop";
import { trimLibraryCache } from "./library";
import { releaseDocument, saveToBytes, type PdfDocument } from "./pdf-document";
import type { SplitPlan } from "./split";
import { isEncrypted, splitDocument } from "./split-save";
import { PIECE_BYTES, writeWholeInPieces } from "./whole-writer";

// A split whose halves hold only what lies in them. Nothing of the sheets
// may stay in the file, so it cannot be an update after the file's bytes: it
// is written whole, from a document of its own opened on the file's reader
// with the split written into it, page by page, each half's hidden content
// taken out just before it is written and let go just after. The pieces go
// on as they fill, so the output is never whole in the worker.

/** Where a save without hidden content sends what it makes, and how it hears that it is no longer wanted. */
export interface PieceSteps {
  /** Each piece of the file in order: a buffer of its own, which may be moved. */
  piece(bytes: Uint8Array): void;
  /** Page `done` of `total` is written. */
  progress?(progress: { done: number; total: number }): void;
  /** Aborted: the save stops before the next page. */
  signal?: AbortSignal;
}

/** Cuts a JPEG picture in the page's own code. */
export const pageJpegCutter: JpegCutter = async (picture, wanted) => cropJpeg(picture.raw(), wanted);

/**
 * Writes the split `plan` of the file read by `bytes`, each half without
 * what lies outside it, the pieces to `steps`. Gives the file's length.
 */
export async function saveWithoutHiddenContent(
  bytes: RandomAccessBytes,
  plan: SplitPlan,
  cutter: JpegCutter,
  steps: PieceSteps,
): Promise<number> {
  const { document, laterGeneration } = splitDocument(bytes, plan);
  try {
    const pages = new PageSteps(plan, new HiddenContentRemover(document, cutter), steps);
    if (isEncrypted(document)) return await savedInLibrary(document, laterGeneration, pages, steps);
    return await writeWholeInPieces(
      document,
      { beforePage: (index) => pages.before(index), afterPage: (index) => pages.after(index) },
      (piece) => steps.piece(piece),
    );
  } finally {
    releaseDocument(document);
    trimLibraryCache();
  }
}

// An encrypted file's objects are written encrypted as its own are, which
// only the library's save does; it holds the output whole, as the save of
// such a file without this option does. Whatever the halves no longer reach
// (the sheets, their content streams, the uncut pictures) is collected.
async function savedInLibrary(document: PdfDocument, laterGeneration: boolean, pages: PageSteps, steps: PieceSteps): Promise<number> {
  for (let index = 0; index < pages.total; index++) {
    await pages.before(index);
    pages.after(index, false);
  }
  const bytes = saveToBytes(document, laterGeneration ? "garbage=compact" : "garbage");
  pages.releaseAll();
  for (let at = 0; at < bytes.byteLength; at += PIECE_BYTES) steps.piece(bytes.slice(at, at + PIECE_BYTES));
  return bytes.byteLength;
}

// Between pages the worker hears whether the save is still wanted: it gives
// the event loop a turn now and then (every turn would cost more than the
// pages of a scan), and a save that was abandoned stops there.
const TURN_EVERY_MS = 50;

class PageSteps {
  readonly total: number;
  private lastTurn = performance.now();

  constructor(
    private readonly plan: SplitPlan,
    private readonly remover: HiddenContentRemover,
    private readonly steps: PieceSteps,
  ) {
    this.total = plan.pages.length;
  }

  async before(index: number): Promise<void> {
    if (performance.now() - this.lastTurn >= TURN_EVERY_MS) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      this.lastTurn = performance.now();
    }
    this.steps.signal?.throwIfAborted();
    // A page kept whole has nothing hidden.
    if (this.plan.pages[index]!.part !== "whole") await this.remover.removeFrom(index);
  }

  after(index: number, written = true): void {
    if (written) this.remover.release(index);
    trimLibraryCache();
    this.steps.progress?.({ done: index + 1, total: this.total });
  }

  releaseAll(): void {
    for (let index = 0; index < this.total; index++) this.remover.release(index);
  }
}
