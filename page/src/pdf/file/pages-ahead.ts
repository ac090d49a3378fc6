import type { RandomAccessBytes } from "../../model/random-access-bytes";
import type { BytesAhead } from "./byte-source";
import { withHandle, type PdfDocument } from "./pdf-document";
import { objectOffsets } from "./cross-reference";

// The library's table of pages is made by reading every page object, each a
// read of the file that it waits for: in a scan, one between every two
// pictures, so hundreds of round trips (in the window 2 to 4 ms each) the
// first time anything needs a page beyond the first look, such as Crop, and
// one for each page of the first look itself. The page tree's kids name those
// objects and the file's cross-reference sections say where they are, so
// their bytes are fetched beforehand, many at once: the first look's while the
// file is opened, the others' while the first previews are drawn.

/**
 * Starts fetching the page objects of `document` into `ahead`, where the
 * source can read without waiting, from where the file's cross-reference
 * sections (the last at `startxref`) put them: the first `firstLook` pages'
 * at once, the rest once those are in. Each promise resolves when its objects are in,
 * or when that fails (the library then reads them itself); null where there
 * is nothing to fetch.
 */
export function fetchPagesAhead(
  document: PdfDocument,
  bytes: RandomAccessBytes,
  ahead: BytesAhead,
  startxref: number,
  firstLook: number,
): { firstLook: Promise<void>; rest: Promise<void> } | null {
  const readLater = bytes.readLater;
  if (!readLater || !ahead.canFetch) return null;
  const pages = pageObjectNumbers(document);
  if (pages.length === 0) return null;
  const entries = withHandle(document.getTrailer(), (trailer) =>
    withHandle(trailer.get("Size"), (size) => (size.isNumber() ? size.asNumber() : 0)),
  );
  if (!(entries > 0)) return null;
  const offsets = objectOffsets(readLater, startxref, entries, new Set(pages)).catch(() => new Map<number, number>());
  const fetchOf = (numbers: number[]) => (found: Map<number, number>) =>
    ahead.fetch(numbers.flatMap((number) => found.get(number) ?? []));
  const first = offsets.then(fetchOf(pages.slice(0, firstLook)));
  const rest = first.then(() => offsets).then(fetchOf(pages.slice(firstLook)));
  return { firstLook: first, rest };
}

// The object numbers of the page tree's kids, in order: every page where the
// tree is flat, as scanners make it. Reading them reads no page object.
function pageObjectNumbers(document: PdfDocument): number[] {
  return withHandle(document.getTrailer(), (trailer) =>
    withHandle(trailer.get("Root", "Pages", "Kids"), (kids) => {
      if (!kids.isArray()) return [];
      const numbers: number[] = [];
      for (let index = 0; index < kids.length; index++) {
        const number = withHandle(kids.get(index), (kid) => (kid.isIndirect() ? kid.asIndirect() : 0));
        if (number > 0) numbers.push(number);
      }
      return numbers;
    }),
  );
}
