import type { SheetInk } from "../model/cut-ink";
import type { DocumentPages, SavedFile, SaveListener, SaveOptions } from "../engine/engine-protocol";
import type { HandedFile, ChosenFile } from "../model/handed-file";
import type { PageSize } from "../model/page-size";
import type { SplitOptions } from "../model/split-options";
import type { WrittenFile } from "../shell/protocol";

// What the workflow uses and is given by the page (or by a test): the
// document engine, the notifications and the browser's facilities.

/**
 * An open document in the engine, as the workflow holds it: the engine
 * client's DocumentProxy in the page, a stand-in in tests. A call whose
 * signal aborts rejects at once with an AbortError, and a document it makes
 * all the same is released.
 */
export interface EngineDocument {
  /** Works out the halves of an open file's sheets, as the options ask. */
  split(options: SplitOptions, signal: AbortSignal): Promise<DocumentPages<EngineDocument>>;
  render(page: number, scale: number, visible: boolean, signal: AbortSignal): Promise<Blob>;
  /**
   * The saved split; the workflow puts it after the chosen file where it is
   * an appended update. With `options` asking for hidden content to be
   * removed, the file is written whole, and `listener` hears each page done
   * and is given the file's pieces, in order, before the answer
   * (`{ wholeInPieces }`, their bytes in all).
   */
  save(signal: AbortSignal, options?: SaveOptions, listener?: SaveListener): Promise<SavedFile>;
  /** Lets the document go; never waited on, and harmless once the engine has ended. */
  release(): void;
  /**
   * Where the blank band between the two pages of sheet `sheet` lies, in
   * millimetres from its middle; null when there is none. Asked behind
   * commands and visible previews.
   */
  findGap(sheet: number, signal: AbortSignal): Promise<number | null>;
  /** Where a cut of sheet `sheet` would cross its text or drawings, in millimetres from its middle; asked behind every preview. */
  inkOf(sheet: number, signal: AbortSignal): Promise<SheetInk>;
  /** The sizes of `count` pages from page `from`, asked behind commands and visible previews. */
  pageSizes(from: number, count: number, signal: AbortSignal): Promise<PageSize[]>;
  /** Whether page `page` of a split holds no ink; asked behind commands and visible previews. */
  isBlankPage(page: number, signal: AbortSignal): Promise<boolean>;
  /** The angle page `page` of a split was scanned at, in degrees clockwise; null when it cannot be told. */
  halfAngle?(page: number, signal: AbortSignal): Promise<number | null>;
  /** Page `page` of a split drawn and saved turned by `degrees`, or by its angle found when null. */
  setHalfAngle?(page: number, degrees: number | null): Promise<void>;
}

/** What the workflow needs from the document engine: its client in the page, a stand-in in tests. */
export interface DocumentService {
  /** Starts the library; rejects with its message when it cannot. */
  start(): Promise<void>;
  open(file: ChosenFile, signal: AbortSignal): Promise<DocumentPages<EngineDocument>>;
  /** Whether the engine has work of ours in hand, aborted work it has not yet let go included. */
  readonly busy: boolean;
  /** Ends all work in hand at once; its calls reject with an AbortError, its documents are gone. */
  abandon(): void;
}

export interface Notifications {
  /** Shows a loading notification, or changes the one with `id`; gives its id. */
  loading(message: string, id?: string): string;
  /** A message that is neither success nor failure. */
  info(message: string): unknown;
  success(message: string): unknown;
  error(message: string): unknown;
  /** A failure that stays until the user dismisses it; an error notification where none is given. */
  failure?(message: string): unknown;
  dismiss(id: string): unknown;
}

export interface PageFacilities {
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  /**
   * Activates a link that is not in the page, carrying a download name.
   * Resolves with the name the file was saved under where the desktop shell
   * tells it (a numbered one when the name was taken), null where the browser
   * names the file itself; rejects with the shell's reason (a
   * ShellSaveFailure) when it saved nothing.
   */
  startDownload(url: string, fileName: string): Promise<string | null>;
  /**
   * Gives the desktop shell the update to append to a file it holds (handed
   * over, or chosen in its chooser); resolves with the address of the
   * download of the file followed by the update, saved under `fileName`.
   */
  keepUpdate(file: Pick<HandedFile, "id">, update: ArrayBuffer, fileName: string): Promise<string>;
  /** The desktop shell's id of a file chosen in the page, where it holds it; null anywhere else. */
  heldFileId(file: File): Promise<string | null>;
  /**
   * A file the desktop shell takes a download into, a piece at a time; null
   * where there is no shell (a browser), and the pieces make a Blob.
   */
  startWrittenFile(): Promise<WrittenFile | null>;
  /**
   * Tells the desktop shell that `fileName` could not be saved, for
   * `reason`, which its bar then says as it says a download that failed;
   * false where there is no shell (a browser).
   */
  tellSaveFailed(fileName: string, reason: string): Promise<boolean>;
  /** Resolves when the browser will take one more download: the files of a stack start each at its turn. */
  downloadTurn(): Promise<void>;
  /** Runs `callback` once, `ms` milliseconds from now. */
  later(callback: () => void, ms: number): void;
}

export interface WorkflowDependencies {
  engine: DocumentService;
  notify: Notifications;
  page: PageFacilities;
}
