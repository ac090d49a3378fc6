import type { BytesAhead, RandomAccessBytes } from "./byte-source";
import { withHandle, type PdfDocument } from "./pdf-document";
import { objectOffsets } from "./xref-table";

// The library's table of pages is made by reading every page object, each a
// read of the file that it waits for: in a scan, one between every two
// pictures, so hundreds of round trips (in the window about 4 ms each) the
// first time anything needs a page beyond the first look, such as Crop. The
// page tree's kids name those objects and the file's cross-reference table
// says where they are, so their bytes are fetched beforehand, all at once,
// while the first previews are drawn.

/**
 * Starts fetching the page objects of `document` after its first `from`
 * pages into `ahead`, where the source can read without waiting and the
 * file's last cross-reference section (at `startxref`) is a table. Resolves
 * when they are in, or when that fails (the library then reads them itself);
 * null where there is nothing to fetch.
 */
export function fetchPagesAhead(
  document: PdfDocument,
  bytes: RandomAccessBytes,
  ahead: BytesAhead,
  startxref: number,
  from: number,
): Promise<void> | null {
  const readLater = bytes.readLater;
  if (!readLater || !ahead.canFetch) return null;
  const pages = pageObjectNumbers(document).slice(from);
  if (pages.length === 0) return null;
  const entries = withHandle(document.getTrailer(), (trailer) =>
    withHandle(trailer.get("Size"), (size) => (size.isNumber() ? size.asNumber() : 0)),
  );
  if (!(entries > 0)) return null;
  return objectOffsets(readLater, startxref, entries, new Set(pages))
    .then((offsets) => ahead.fetch([...offsets.values()]))
    .catch(() => undefined);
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
