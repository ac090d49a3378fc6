import { messages } from "../model/messages";
import type { SheetInk } from "../model/cut-ink";
import type { HandedFile } from "../model/handed-file";
import type { JpegDecoder } from "../model/jpeg-picture";
import type { RandomAccessBytes } from "../model/random-access-bytes";
import type { GapReading } from "../imaging/gap-finder";
import type { BytesAhead } from "../pdf/file/byte-source";
import { trimLibraryCache } from "../pdf/library";
import { usePageTable, type PdfDocument } from "../pdf/file/pdf-document";
import { allObjectOffsets, type ObjectOffsets } from "../pdf/file/cross-reference";
import { inkIn, readingIn, type SheetPicture } from "../pdf/drawing/sheet-picture";
import { halfAnglesIn, type SheetHalfAngles } from "../pdf/drawing/half-angle-part";
import type { SplitPlan } from "../pdf/split/split";
import type { SaveMode } from "../pdf/split/split-save";
import type { SheetGapReadings } from "./sheet-gap-readings";

// What the document engine holds of each document it opened: the file, with
// its reader, its save mode and what its pictures said so far, and a split of
// it. Kept apart from the engine's operations so that these stay one screen
// each; the helpers here read or check the file itself.

// How many of a file's last bytes are kept to tell, before it is split or
// saved, that it is still the file that was opened.
const ENDING_BYTES = 1024;

/** What the engine opens: a file chosen in the page, one the shell holds, or bytes (in tests and benchmarks). */
export type FileToOpen = Blob | HandedFile | Uint8Array | ArrayBuffer;

export const isHandedFile = (source: FileToOpen): source is HandedFile =>
  !(source instanceof Blob || source instanceof Uint8Array || source instanceof ArrayBuffer);

export interface OpenFile {
  kind: "file";
  /** What was opened: the file, a handed file or bytes. */
  source: FileToOpen;
  document: PdfDocument;
  /** The one reader of the file, through which the document and everything about it read. */
  bytes: RandomAccessBytes;
  mode: SaveMode;
  ending: Uint8Array;
  /** The pages drawn without the library's table of pages, while that lasts; null once the table is on. */
  firstLook: number | null;
  /** Bytes fetched for the library's reads before it asks (the page objects beyond the first look). */
  ahead: BytesAhead;
  /** Until the page objects beyond the first look are fetched; null when they are or nothing is fetched. */
  fetching: Promise<void> | null;
  /** Where scanned pages' pictures are decoded, when not by the library. */
  pictures: PictureRoad | null;
  /** Where the file's objects lie, read at the first picture decoded or cut outside the library. */
  offsets?: Promise<ObjectOffsets | null>;
  /** What the finder read of each sheet so far, for its neighbours. */
  gaps: SheetGapReadings;
  /** What the grey pictures of the sheets drawn so far said: a few numbers a sheet. */
  pictureReadings: Map<number, PictureReading>;
  /**
   * Whether the sheets read from now on have their halves' angles read too:
   * once a split of the file is to be straightened. A sheet read before has
   * its picture drawn again when its halves' angles are asked for.
   */
  readAngles?: boolean;
  /** The ink of each sheet read so far, its objects' and its picture's: a few numbers a sheet. */
  sheetInks: Map<number, SheetInk>;
  /** The pictures being decoded outside the library, for whichever question asked first. */
  readingsUnderWay: Map<number, Promise<PictureReading | null>>;
}

export interface PictureRoad {
  /** The decoder, or the question whether there is one, asked when the file is opened. */
  decode: JpegDecoder | Promise<JpegDecoder | null>;
  /** The file's offsets once read; null when its cross-reference does not place every object. */
  offsets?: ObjectOffsets | null | Promise<ObjectOffsets | null>;
}

// A split is a plan over the file it was made from, which stays open with it.
export interface OpenSplit {
  kind: "split";
  file: OpenFile;
  plan: SplitPlan;
}

// The library's lookup of any page first reads every page object of the file
// to make its table of pages (see usePageTable), which would make the first
// preview wait for all of them. So the pages opening looked at in the page
// tree itself are drawn without the table: they lie at the start of the
// tree, and walking to them reads nothing more. The sizes the page asks for
// in the background, right after opening and so before any preview, walk on
// as well, a batch of page objects at a time: as many reads as the table
// would make, only spread out. A preview of a page beyond the first look, a
// gap looked for there, or a split turns the table on, made of what was read
// so far and the rest; every later page then costs what it costs with the
// table from the start. The rest is fetched right after opening, all at once
// and without waiting (see pages-ahead), and whatever needs a page beyond the
// first look waits for that fetch, not for a read of each page object.
export function lookBeyond(file: OpenFile, index: number): void {
  if (file.firstLook === null || index < file.firstLook) return;
  file.firstLook = null;
  usePageTable(file.document, true);
  // The table is made of what was fetched; the rest of the file is read as asked.
  file.ahead.drop();
}

/** What a sheet's grey picture says: where its gap is, and where a cut would cross its text. */
export interface PictureReading {
  gap: GapReading;
  ink: SheetInk;
  /** The picture is all the page shows (a scan decoded outside the library). */
  whole: boolean;
  /**
   * The angles of its halves cut in the middle and, where it has one apart
   * from it, at its gap (see half-angles); none while the file's angles are
   * not asked for.
   */
  angles: SheetHalfAngles[];
}

export function readPicture(file: OpenFile, index: number, picture: SheetPicture, whole: boolean): PictureReading {
  const gap = readingIn(picture);
  const cuts = !file.readAngles ? [] : gap.offsetMm === null || Math.abs(gap.offsetMm) < 1 ? [0] : [0, gap.offsetMm];
  const reading = { gap, ink: inkIn(picture), whole, angles: cuts.map((cutMm) => halfAnglesIn(picture, cutMm)) };
  file.pictureReadings.set(index, reading);
  // A picture that is all the page shows has all its ink.
  if (whole) file.sheetInks.set(index, reading.ink);
  return reading;
}

export function byLibrary<T>(work: () => T): T {
  try {
    return work();
  } finally {
    trimLibraryCache();
  }
}

// Every object's offset or none: a decoder or a cut outside the library
// reads a picture where the offset says, and is sent only what the library
// would read. A file that needed repair is not read so (its save mode is whole).
export function offsetsOf(file: OpenFile): Promise<ObjectOffsets | null> {
  if (!("appended" in file.mode)) return Promise.resolve(null);
  const { bytes } = file;
  const read = bytes.readLater ?? (async (position: number, length: number) => bytes.read(position, length));
  return (file.offsets ??= allObjectOffsets(read, file.mode.appended.startxref).catch(() => null));
}

export type DecoderWork<T> = (open: OpenFile | OpenSplit, offsets: ObjectOffsets, decode: JpegDecoder) => Promise<T | null> | null;

// What `work` makes of a scanned page through the decoder: null at once
// where there is no decoder, the file's cross-reference does not place its objects or
// the page is not a scan, and in the end where anything on the way fails;
// the library road then answers, and reports what went wrong. `entry` looks
// the document up, and throws once it is released.
export function throughDecoder<T>(entry: () => OpenFile | OpenSplit, work: DecoderWork<T>): Promise<T | null> | null {
  try {
    const open = entry();
    const file = fileOf(open);
    const road = file.pictures;
    if (!road) return null;
    // Asked once the shell has said whether it decodes this file's pictures.
    if (road.decode instanceof Promise) return road.decode.then(() => throughDecoder(entry, work));
    if (road.offsets === undefined) road.offsets = offsetsOf(file).then((offsets) => (road.offsets = offsets));
    if (road.offsets instanceof Promise) return road.offsets.then(() => throughDecoder(entry, work));
    if (!road.offsets) return null;
    return work(open, road.offsets, road.decode)?.catch(() => null) ?? null;
  } catch {
    return null;
  } finally {
    trimLibraryCache();
  }
}

export function fileOf(open: OpenFile | OpenSplit): OpenFile {
  return open.kind === "file" ? open : open.file;
}

export function readEnding(bytes: RandomAccessBytes): Uint8Array {
  const from = Math.max(0, bytes.size - ENDING_BYTES);
  return bytes.read(from, bytes.size - from).slice();
}

// A chosen file that was changed or removed after it was opened cannot be
// read any more (the browser refuses, with a message about permissions) or
// no longer ends as it did; either way the split would mix two files.
export function checkUnchanged(file: OpenFile): void {
  let ending: Uint8Array;
  try {
    ending = readEnding(file.bytes);
  } catch {
    throw new Error(messages.fileChanged);
  }
  if (ending.length !== file.ending.length || ending.some((byte, i) => byte !== file.ending[i])) {
    throw new Error(messages.fileChanged);
  }
}
