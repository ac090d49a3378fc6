import type { RandomAccessBytes } from "../../model/random-access-bytes";
import { HiddenContentRemover, type JpegCutter } from "./hidden-content";
import { cutJpeg } from "../../imaging/jpeg-cut";
import { trimLibraryCache } from "../library";
import type { JpegCutterByReference } from "../../model/jpeg-picture";
import { keepsObjectStreams, type ObjectOffsets } from "../file/cross-reference";
import { isEncrypted, releaseDocument, saveToBytes, withHandle, type PdfDocument } from "../file/pdf-document";
import { referenceTo } from "../content/scanned-page";
import type { SplitPlan } from "../split/split";
import { splitDocument } from "../split/split-save";
import { PIECE_BYTES } from "../../model/pieces";
import { writeWholeInPieces } from "../file/whole-writer";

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
export const pageJpegCutter: JpegCutter = (picture, wanted) => cutJpeg(picture.raw(), wanted);

/**
 * Cuts a JPEG picture through `native` (the shell's cut, which reads the
 * picture from the file itself, off this worker) where the file's tables
 * place it, and in the page where the shell gives no answer. `document` is
 * the file's own, whose objects the pictures are.
 */
export function nativeJpegCutter(
  native: JpegCutterByReference | Promise<JpegCutterByReference | null>,
  document: PdfDocument,
  offsets: () => ObjectOffsets | null | Promise<ObjectOffsets | null>,
): JpegCutter {
  return async (picture, wanted) => {
    const cut = await native;
    const placed = cut && (await offsets());
    const reference = placed && withHandle(document.newIndirect(picture.objectNumber), (object) => referenceTo(object, placed));
    const answer = reference ? await cut(reference, wanted) : undefined;
    return answer === undefined ? cutJpeg(picture.raw(), wanted) : answer;
  };
}

// Both halves of a sheet cut the same picture, one after the other: its
// bytes are read from the file once, and the same array lets the cut find
// its walk of them again at once.
function readingOnce(cutter: JpegCutter): JpegCutter {
  let last: { objectNumber: number; bytes: Uint8Array } | undefined;
  return (picture, wanted) =>
    cutter(
      {
        objectNumber: picture.objectNumber,
        raw: () => {
          if (last?.objectNumber !== picture.objectNumber) last = { objectNumber: picture.objectNumber, bytes: picture.raw() };
          return last.bytes;
        },
      },
      wanted,
    );
}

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
  let pages: PageSteps | undefined;
  try {
    pages = new PageSteps(plan, new HiddenContentRemover(document, readingOnce(cutter)), steps);
    if (isEncrypted(document)) return await savedInLibrary(document, laterGeneration, pages, steps);
    const steady = pages;
    // A file that kept its objects compressed is written so again; one of
    // plain objects and a table stays one.
    const packed = await keepsObjectStreams(bytes);
    return await writeWholeInPieces(
      document,
      { beforePage: (index) => steady.before(index), afterPage: (index) => steady.after(index) },
      (piece) => steps.piece(piece),
      { packed },
    );
  } finally {
    await pages?.settled();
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

// How many pages' content is being taken out at once.
const PAGES_AHEAD = 4;

class PageSteps {
  readonly total: number;
  private lastTurn = performance.now();
  private readonly removing = new Map<number, Promise<void>>();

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
    // The next pages' content is taken out while this one's pictures are
    // being cut, so that the shell cuts several at once.
    for (let ahead = index; ahead < Math.min(this.total, index + PAGES_AHEAD); ahead++) this.start(ahead);
    await this.removing.get(index);
    this.removing.delete(index);
  }

  // Every page started is waited for, also when the save stops early, so
  // that nothing touches the document once it is let go.
  async settled(): Promise<void> {
    await Promise.allSettled(this.removing.values());
  }

  private start(index: number): void {
    // A page kept whole has nothing hidden.
    if (this.removing.has(index) || this.plan.pages[index]!.part === "whole") return;
    const removal = this.remover.removeFrom(index);
    // Its failure is the save's once its page is reached; until then it is not unhandled.
    removal.catch(() => undefined);
    this.removing.set(index, removal);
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
