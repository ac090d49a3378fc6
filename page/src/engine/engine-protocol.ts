// The messages between the page and the document engine's worker, and the
// shapes of what crosses between them. Nothing in here touches the library.
import type { HandedFile } from "../model/handed-file";
import type { PageSize } from "../model/page-size";
import type { SplitOptions } from "../model/split-options";
import type { SheetInk } from "../model/cut-ink";

/**
 * An open document and its pages' displayed sizes. `Handle` names it: its
 * number inside the worker, a reference to it on the page.
 */
export interface DocumentPages<Handle = number> {
  document: Handle;
  /**
   * Every page's displayed size. Those from `provisionalFrom` on are
   * provisional (a first look at the page tree or, further on, the first
   * page's size) until they come from EngineOperations.pageSizes. Absent:
   * none is.
   */
  pages: PageSize[];
  provisionalFrom?: number;
  /**
   * How a split of it is saved: as an update appended to the chosen file, or
   * written whole inside the library (a file that needed repair, an
   * encrypted one), which bounds its size.
   */
  saving: "appended" | "whole";
}

/**
 * A saved split: the update appended to the chosen file's own bytes, the
 * whole file, or the whole file's length when it was sent in pieces before
 * the answer (see SaveReport).
 */
export type SavedFile = { appended: ArrayBuffer } | { whole: ArrayBuffer } | { wholeInPieces: number };

/** How a split is saved. */
export interface SaveOptions {
  /** Each half holds only what lies in it, and the file is written whole, without the sheets. */
  removeHiddenContent: boolean;
  /** Pages of the split (counted from 0) left out of the file; what pointed at one points at the next page kept. */
  pagesLeftOut?: readonly number[];
}

/** How far a save has come, in pages of the result. */
export interface SaveProgress {
  done: number;
  total: number;
}

/** What the page hears of a save while it runs: its progress, and the file's pieces, in order. */
export interface SaveListener {
  progress?(progress: SaveProgress): void;
  piece?(bytes: ArrayBuffer): void;
}

/**
 * What the worker gives a save while it runs: whether it is still wanted,
 * and where its progress and pieces go (to the page, the pieces moved).
 */
export interface SaveReport extends Required<SaveListener> {
  signal: AbortSignal;
}

/**
 * What the engine does. Each call runs in the worker, most urgent first, up
 * to four under way; the library runs one call at a time, and a call that
 * waits (a preview or a gap whose picture is decoded outside the library)
 * lets the next one run meanwhile.
 */
export interface EngineOperations {
  /** Resolves when the library has started; rejects with its message if it cannot. */
  start(): void;
  open(file: Blob | HandedFile): DocumentPages | Promise<DocumentPages>;
  /** Works out the halves of an open file's pages, as the options ask. */
  split(document: number, options: SplitOptions): DocumentPages | Promise<DocumentPages>;
  /** The preview of one page, `scale` pixels per point, as an image Blob. */
  render(document: number, index: number, scale: number): Blob | Promise<Blob>;
  /**
   * A split as PDF bytes, moved to the page rather than copied. With
   * `removeHiddenContent`, the file goes to the page in pieces as it is
   * written (the worker hands the engine a SaveReport as a third argument),
   * and the answer is its length.
   */
  save(document: number, options?: SaveOptions): SavedFile | Promise<SavedFile>;
  release(document: number): void;
  /** The middle of the blank band between the two pages of sheet `sheet`, in millimetres from its middle; null when there is none. */
  findGap(document: number, sheet: number): number | null | Promise<number | null>;
  /**
   * Where a cut of sheet `sheet` would cross its text or drawings, in
   * millimetres from its middle: from the page's own objects, and from its
   * picture where it is a scan.
   */
  inkOf(document: number, sheet: number): SheetInk | Promise<SheetInk>;
  /** The displayed sizes of `count` pages from page `from`. */
  pageSizes(document: number, from: number, count: number): PageSize[] | Promise<PageSize[]>;
  /** Whether page `page` of a split holds no ink (see blank-judge). */
  isBlankPage(document: number, page: number): boolean | Promise<boolean>;
  /** The angle page `page` of a split was scanned at, in degrees clockwise; null when it cannot be told (see half-angles). */
  halfAngle(document: number, page: number): number | null | Promise<number | null>;
  /** Page `page` of a split drawn and saved turned back by `degrees`, or by the angle found when null. */
  setHalfAngle(document: number, page: number, degrees: number | null): void;
}

export type EngineMethod = keyof EngineOperations;

/** What a call answers with, once it is done. */
export type EngineAnswer<M extends EngineMethod> = Awaited<ReturnType<EngineOperations[M]>>;

export interface EngineRequest<M extends EngineMethod = EngineMethod> {
  id: number;
  method: M;
  args: Parameters<EngineOperations[M]>;
  /** Lower runs first; equal priorities run in the order sent. */
  priority: number;
}

/**
 * Drops a request that has not started yet; one that has started runs to
 * its end, but for a save, which stops between pages.
 */
export interface EngineCancel {
  cancel: number;
}

export type EngineResponse =
  | { id: number; ok: true; value: EngineAnswer<EngineMethod> }
  | { id: number; ok: false; message: string };

/** What a call that is running says before its answer: a save's progress, or a piece of its file. */
export type EngineNews = { id: number; progress: SaveProgress } | { id: number; piece: ArrayBuffer };

/** Everything the worker sends the page. */
export type EngineMessage = EngineResponse | EngineNews;

// Commands go before every preview: a release frees memory, and an open or a
// save is what the user is waiting for. Previews of visible pages come next;
// the reading of sheets' ink for the check of their cuts goes behind every preview.
export const PRIORITY = { command: 0, visible: 1, nearby: 2, behind: 3 } as const;

/**
 * What a call that is no longer wanted rejects with: the platform's own abort
 * error, as `fetch` gives when its signal aborts.
 */
export function abortError(signal?: AbortSignal): unknown {
  return signal?.reason ?? new DOMException("the work was abandoned", "AbortError");
}

/** Whether an error only says that the work was aborted or abandoned. */
export function isAbortError(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

/** What a failure says, as it crosses to the page and as the page shows it. */
export function failureReason(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return String(error);
}
