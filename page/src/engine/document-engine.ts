import type { EngineOperations, DocumentPages, SavedFile, SaveOptions, SaveReport } from "./engine-protocol";
import type { PageSize } from "../model/page-size";
import type { SplitOptions } from "../model/split-options";
import type { JpegCutterByReference, JpegDecoder } from "../model/jpeg-picture";
import type { RandomAccessBytes } from "../model/random-access-bytes";
import { openFailure } from "./open-failure";
import { BlankJudge } from "./blank-judge";
import { renderPlanned, renderScannedPlanned, withTurns } from "./split-pages";
import { everyPage, HalfAngles, settled } from "./half-angles";
import {
  byLibrary, checkUnchanged, fileOf, isHandedFile, lookBeyond, offsetsOf, readEnding, readPicture, throughDecoder,
  type DecoderWork, type FileToOpen, type OpenFile, type OpenSplit, type PictureReading,
} from "./open-file";
import { handedReader } from "../shell/protocol";
import { accessTo, BytesAhead, streamBytes, streamHandle } from "../pdf/file/byte-source";
import { emptyLibraryCache, trimLibraryCache } from "../pdf/library";
import { countPages, openPdfDocument, releaseDocument, usePageTable } from "../pdf/file/pdf-document";
import { fetchPagesAhead } from "../pdf/file/pages-ahead";
import { firstLookSize, pageSize, renderPage, renderScannedPage } from "../pdf/drawing/preview";
import { renderGreyPicture, scannedGreyPicture } from "../pdf/drawing/sheet-picture";
import { inkOfObjects } from "../pdf/content/ink-boxes";
import { joinedInk, type SheetInk } from "../model/cut-ink";
import { SheetGapReadings } from "./sheet-gap-readings";
import type { GapReading } from "../imaging/gap-finder";
import { planSplit, plannedSizes, type SplitPlan } from "../pdf/split/split";
import { withPagesLeftOut } from "../pdf/split/left-out";
import { appendedSplit, wholeSplit, saveModeOf } from "../pdf/split/split-save";
import { nativeJpegCutter, pageJpegCutter, saveWithoutHiddenContent } from "../pdf/hidden/hidden-content-save";
import type { JpegCutter } from "../pdf/hidden/hidden-content";

// How many pages' sizes opening reads before it answers: enough for the first
// screen of previews. Each is a page object of the file, fetched ahead (see
// pages-ahead) where the file allows, and otherwise a read of its own (in the
// window a few milliseconds however little it reads); the library's own
// lookup of any page reads every page object first, so opening looks at
// these few in the page tree itself, and every size, these included, comes
// again afterwards from the library (pageSizes).
const FIRST_SIZES = 16;

/** The decoder for pictures in `source`, when it has one outside the library, or the question whether it has. */
export type DecoderFor = (source: FileToOpen) => JpegDecoder | Promise<JpegDecoder | null> | null;

/** The lossless JPEG cut for pictures in `source`, when it has one outside the library, or the question whether it has. */
export type CutterFor = (source: FileToOpen) => JpegCutterByReference | Promise<JpegCutterByReference | null> | null;

// The document operations behind numbers, so that the page can hold documents
// that live in the worker. The worker adapter calls these one at a time.
export class DocumentEngine implements EngineOperations {
  private readonly documents = new Map<number, OpenFile | OpenSplit>();
  private readonly blanks = new BlankJudge();
  private readonly angles = new HalfAngles();
  private lastId = 0;
  private readonly decoderFor: DecoderFor;
  private readonly cutterFor: CutterFor;

  /**
   * `decoderFor`: where scanned pages' pictures in a file are decoded, when
   * not by the library; `cutterFor`: where they are cut for a save without
   * hidden content, when not in the page.
   */
  constructor(decoderFor: DecoderFor = () => null, cutterFor: CutterFor = () => null) {
    this.decoderFor = decoderFor;
    this.cutterFor = cutterFor;
  }

  start(): void {}

  open(source: FileToOpen): DocumentPages | Promise<DocumentPages> {
    const reader = () => (isHandedFile(source) ? handedReader(source) : accessTo(source));
    const ours = (error: unknown): never => {
      throw openFailure(error, reader);
    };
    try {
      const opened = this.openWith(source, reader());
      return opened instanceof Promise ? opened.catch(ours) : opened;
    } catch (error) {
      return ours(error);
    }
  }

  private openWith(source: FileToOpen, bytes: RandomAccessBytes): DocumentPages | Promise<DocumentPages> {
    const ahead = new BytesAhead(bytes);
    const stream = streamHandle(bytes, ahead);
    const document = openPdfDocument(bytes, stream);
    const fail = (error: unknown): never => {
      releaseDocument(document);
      throw error;
    };
    try {
      usePageTable(document, false);
      // Read as the library's stream serves them: the file's end, which
      // opening has just read.
      const held = streamBytes(stream);
      const mode = saveModeOf(document, held);
      const ending = readEnding(held);
      const fetching =
        "appended" in mode ? fetchPagesAhead(document, bytes, ahead, mode.appended.startxref, FIRST_SIZES) : null;
      const decode = "appended" in mode ? this.decoderFor(source) : null;
      const file: OpenFile = {
        kind: "file", source, document, bytes, mode, ending, firstLook: null, ahead,
        fetching: fetching?.rest ?? null,
        pictures: decode && { decode },
        gaps: new SheetGapReadings(),
        pictureReadings: new Map(),
        sheetInks: new Map(),
        readingsUnderWay: new Map(),
      };
      if (decode instanceof Promise) {
        void decode.then((found) => (file.pictures = found && { decode: found }));
      }
      void file.fetching?.then(() => {
        file.fetching = null;
      });
      if (!fetching) return this.lookFirst(file);
      return fetching.firstLook.then(() => this.lookFirst(file)).catch(fail);
    } catch (error) {
      return fail(error);
    }
  }

  // The sizes of the first screen's pages, read from the page tree itself,
  // and the file kept.
  private lookFirst(file: OpenFile): DocumentPages {
    const { document, mode } = file;
    const count = countPages(document);
    const known: PageSize[] = [];
    for (let index = 0; index < Math.min(count, FIRST_SIZES); index++) {
      const size = firstLookSize(document, index);
      if (size === null) break;
      known.push(size);
    }
    // A tree that is not flat: the library reads it whole for the first page,
    // whose size is then as the library gives it.
    let provisionalFrom = 0;
    if (known.length === 0 && count > 0) {
      known.push(pageSize(document, 0));
      provisionalFrom = 1;
    }
    // Scans rarely change size from page to page: the first page's is the best guess.
    const pages = [...known, ...Array.from({ length: count - known.length }, () => ({ ...known[0]! }))];
    file.firstLook = known.length;
    const id = this.keep(file);
    return { document: id, pages, provisionalFrom, saving: "whole" in mode ? "whole" : "appended" };
  }

  split(id: number, options: SplitOptions): DocumentPages | Promise<DocumentPages> {
    return this.beyondFirstLook(id, Infinity, () => this.splitNow(id, options));
  }

  private splitNow(id: number, options: SplitOptions): DocumentPages {
    const file = this.file(id);
    checkUnchanged(file);
    lookBeyond(file, Infinity);
    const plan = planSplit(file.document, options);
    if (plan.straighten) file.readAngles = true;
    const pages = plannedSizes(plan);
    return {
      document: this.keep({ kind: "split", file, plan }),
      pages,
      provisionalFrom: pages.length,
      saving: "whole" in file.mode ? "whole" : "appended",
    };
  }

  render(id: number, index: number, scale: number): Blob | Promise<Blob> {
    return this.beyondFirstLook(id, index, () => this.renderNow(id, index, scale));
  }

  private renderNow(id: number, index: number, scale: number): Blob | Promise<Blob> {
    const open = this.entry(id);
    if (open.kind === "file") lookBeyond(open, index);
    // A straightened half is drawn once its angle is known; one that cannot be read is drawn as it is.
    const angle = open.kind === "split" && open.plan.straighten ? settled(() => this.halfAngle(id, index)) : null;
    return angle ? angle.then(() => this.drawNow(id, index, scale)) : this.drawNow(id, index, scale);
  }

  private drawNow(id: number, index: number, scale: number): Blob | Promise<Blob> {
    const scanned = this.natively(id, (open, offsets, decode) =>
      open.kind === "file"
        ? renderScannedPage(open.document, index, scale, "jpeg", offsets, decode)
        : renderScannedPlanned(open, index, scale, offsets, decode, this.angles.turnOf(open, index)),
    );
    if (!scanned) return this.renderByLibrary(id, index, scale);
    return scanned.then((bytes) => (bytes ? jpegBlob(bytes) : this.renderByLibrary(id, index, scale)));
  }

  private renderByLibrary(id: number, index: number, scale: number): Blob {
    // Looked up again: a document may go while its picture is being decoded.
    const open = this.entry(id);
    try {
      return jpegBlob(open.kind === "file" ? renderPage(open.document, index, scale, "jpeg") : renderPlanned(open, index, scale, this.angles.turnOf(open, index)));
    } catch (error) {
      // Drawing reads the file; when it fails because the file changed, say that.
      checkUnchanged(fileOf(open));
      throw error;
    } finally {
      trimLibraryCache();
    }
  }

  // What `work` makes of a scanned page through the decoder (see throughDecoder).
  private natively<T>(id: number, work: DecoderWork<T>): Promise<T | null> | null {
    return throughDecoder(() => this.entry(id), work);
  }

  save(id: number, options?: SaveOptions, report?: SaveReport): SavedFile | Promise<SavedFile> {
    const open = this.entry(id);
    if (open.kind !== "split") throw new Error("only a split is saved");
    if (!open.plan.straighten) return this.saveNow(id, options, report);
    return everyPage(open.plan.pages.length, (index) => this.halfAngle(id, index)).then(() => this.saveNow(id, options, report));
  }

  private saveNow(id: number, options?: SaveOptions, report?: SaveReport): SavedFile | Promise<SavedFile> {
    const open = this.splitOf(id);
    const { file } = open;
    const turned = withTurns(open.plan, (index) => this.angles.turnOf(open, index));
    const plan = withPagesLeftOut(turned, options?.pagesLeftOut?.map((index) => turned.pages[index]!));
    checkUnchanged(file);
    if (options?.removeHiddenContent) return this.saveWithoutHiddenContent(file, plan, report);
    if ("whole" in file.mode) return { whole: wholeSplit(file.bytes, plan).buffer as ArrayBuffer };
    return { appended: appendedSplit(file.document, file.bytes.size, file.mode.appended, plan).buffer as ArrayBuffer };
  }

  // The file goes to the page in pieces as it is written; the answer is its length.
  private async saveWithoutHiddenContent(file: OpenFile, plan: SplitPlan, report?: SaveReport): Promise<SavedFile> {
    const written = await saveWithoutHiddenContent(file.bytes, plan, this.jpegCutter(file), {
      piece: (bytes) => report?.piece(bytes.buffer as ArrayBuffer),
      progress: (progress) => report?.progress(progress),
      ...(report && { signal: report.signal }),
    });
    return { wholeInPieces: written };
  }

  // Where the pictures across the cut are cut for a save without hidden
  // content: by the shell where it holds the file, several at once and off
  // this worker, else in the page.
  private jpegCutter(file: OpenFile): JpegCutter {
    if (!("appended" in file.mode)) return pageJpegCutter;
    const native = this.cutterFor(file.source);
    if (native === null) return pageJpegCutter;
    return nativeJpegCutter(native, file.document, () => offsetsOf(file));
  }

  /** Where the blank band between the two pages of sheet `index` lies, in mm from the middle; null when there is none. */
  findGap(id: number, index: number): number | null | Promise<number | null> {
    return this.beyondFirstLook(id, index, () => this.findGapNow(id, index));
  }

  // A sheet's grey picture, drawn for its gap, gives its ink as well (see inkNow).
  private findGapNow(id: number, index: number): number | null | Promise<number | null> {
    const file = this.file(id);
    lookBeyond(file, index);
    const known = file.pictureReadings.get(index);
    if (known) return file.gaps.told(index, known.gap);
    const reading = this.readingOutside(id, index);
    if (!reading) return file.gaps.told(index, this.readByLibrary(id, index, true).gap);
    return reading.then((read) => file.gaps.told(index, (read ?? this.readByLibrary(id, index, true)).gap));
  }

  inkOf(id: number, index: number): SheetInk | Promise<SheetInk> {
    return this.beyondFirstLook(id, index, () => this.inkNow(id, index));
  }

  // The page's objects tell their ink exactly; a scan's is read from its
  // picture, once for its ink and its gap both, by whichever asks first. A
  // page that is one picture and nothing else, decoded outside the library,
  // has all its ink in it, and its picture's data is never loaded into it.
  private inkNow(id: number, index: number): SheetInk | Promise<SheetInk> {
    const file = this.file(id);
    lookBeyond(file, index);
    const known = file.sheetInks.get(index);
    if (known) return known;
    const outside = file.pictureReadings.has(index) ? null : this.readingOutside(id, index);
    if (!outside) return this.readByLibrary(id, index, false).ink;
    return outside.then((read) => (read?.whole ? read.ink : this.readByLibrary(id, index, false).ink));
  }

  // A sheet read by the library (the document looked up again: it may have
  // gone meanwhile): its objects' ink and, where the finder asks or a picture
  // as tall as a page is among them, its grey picture, in one stay of its
  // pictures in the library's cache (trimmed between, a scan's would be read
  // twice). What is known already is not read again.
  private readByLibrary(id: number, index: number, forGap: true): { gap: GapReading; ink: SheetInk };
  private readByLibrary(id: number, index: number, forGap: false): { ink: SheetInk };
  private readByLibrary(id: number, index: number, forGap: boolean): { gap?: GapReading; ink: SheetInk } {
    const file = this.file(id);
    return byLibrary(() => {
      const drawn = () => file.pictureReadings.get(index) ?? readPicture(file, index, renderGreyPicture(file.document, index), false);
      let ink = file.sheetInks.get(index);
      if (ink === undefined) {
        const objects = inkOfObjects(file.document, index);
        ink = objects.pictures ? joinedInk(objects.ink, drawn().ink) : objects.ink;
        file.sheetInks.set(index, ink);
      }
      return forGap ? { gap: drawn().gap, ink } : { ink };
    });
  }

  // What a scan's grey picture, decoded outside the library, says of its gap
  // and its ink; a question asked while the other's decoding is under way
  // waits for it. Null at once, or in the end, where the picture is not read so.
  private readingOutside(id: number, index: number): Promise<PictureReading | null> | null {
    const file = this.file(id);
    const underWay = file.readingsUnderWay.get(index);
    if (underWay) return underWay;
    const scanned = this.natively(id, (open, offsets, decode) => scannedGreyPicture(fileOf(open).document, index, offsets, decode));
    if (!scanned) return null;
    const reading = scanned
      .then((picture) => picture && readPicture(file, index, picture, true))
      .finally(() => file.readingsUnderWay.delete(index));
    file.readingsUnderWay.set(index, reading);
    return reading;
  }

  isBlankPage(id: number, index: number): boolean | Promise<boolean> {
    return this.blanks.judge(this.splitOf(id), index, () => this.entry(id), this.scannedSheet(id));
  }

  halfAngle(id: number, index: number): number | null | Promise<number | null> {
    return this.angles.find(this.splitOf(id), index, () => this.entry(id), this.scannedSheet(id));
  }

  setHalfAngle(id: number, index: number, degrees: number | null): void {
    this.angles.set(this.splitOf(id), index, degrees);
  }

  // A split's sheet's grey picture decoded outside the library, where it is so.
  private scannedSheet(id: number) {
    const { file } = this.splitOf(id);
    return (sheet: number) => this.natively(id, (_, offsets, decode) => scannedGreyPicture(file.document, sheet, offsets, decode));
  }

  pageSizes(id: number, from: number, count: number): PageSize[] | Promise<PageSize[]> {
    return this.beyondFirstLook(id, from + count - 1, () => this.pageSizesNow(id, from, count));
  }

  private pageSizesNow(id: number, from: number, count: number): PageSize[] {
    const open = this.entry(id);
    if (open.kind === "split") return plannedSizes(open.plan).slice(from, from + count);
    const end = Math.min(countPages(open.document), from + count);
    return Array.from({ length: Math.max(0, end - from) }, (_, i) => pageSize(open.document, from + i));
  }

  release(id: number): void {
    const open = this.documents.get(id);
    if (!open) return;
    this.documents.delete(id);
    // A file stays open while a split of it is held.
    const file = fileOf(open);
    if (![...this.documents.values()].some((other) => fileOf(other) === file)) {
      file.ahead.drop();
      releaseDocument(file.document);
      emptyLibraryCache();
    }
  }

  // Work on page `index` of document `id` (of its file, for a split), once
  // the page objects beyond the first look are fetched where the page is
  // beyond it and they are being fetched; at once otherwise. Other jobs run
  // meanwhile, and the document may be released by then: `work` looks it up.
  private beyondFirstLook<T>(id: number, index: number, work: () => T | Promise<T>): T | Promise<T> {
    const file = fileOf(this.entry(id));
    if (file.fetching === null || file.firstLook === null || index < file.firstLook) return work();
    return file.fetching.then(work);
  }

  private keep(open: OpenFile | OpenSplit): number {
    const id = ++this.lastId;
    this.documents.set(id, open);
    return id;
  }

  private entry(id: number): OpenFile | OpenSplit {
    const open = this.documents.get(id);
    if (!open) throw new Error("the document is no longer open");
    return open;
  }

  private splitOf(id: number): OpenSplit {
    const open = this.entry(id);
    if (open.kind !== "split") throw new Error("only a split's pages are judged");
    return open;
  }

  private file(id: number): OpenFile {
    const open = this.entry(id);
    if (open.kind !== "file") throw new Error("only a file is split");
    return open;
  }
}

function jpegBlob(bytes: Uint8Array): Blob {
  return new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/jpeg" });
}
