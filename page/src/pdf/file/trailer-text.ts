import type { mupdf } from "../library";
import { withHandle } from "./pdf-document";

// What both writers write alike around the objects: the cross-reference
// table's entries, what the trailer keeps of the file's, and the file's end.

/** A table entry of an object in use: exactly 20 bytes, offset, generation, "n", space and line feed. */
export function usedEntry(offset: number, gen: number): string {
  return `${pad(offset, 10)} ${pad(gen, 5)} n \n`;
}

/** A table entry of a free number, naming the next free one. */
export function freeEntry(nextFree: number, gen: number): string {
  return `${pad(nextFree, 10)} ${pad(gen, 5)} f \n`;
}

/**
 * What the trailer keeps of the document's `trailer`: the catalog, the
 * information dictionary and the file's identifier, as dictionary entries;
 * `each` is shown each value kept.
 */
export function trailerEntries(trailer: mupdf.PDFObject, each?: (value: mupdf.PDFObject) => void): string {
  return ["Root", "Info", "ID"]
    .map((key) =>
      withHandle(trailer.get(key), (value) => {
        if (value.isNull()) return "";
        each?.(value);
        return `/${key} ${value.toString(true, true)}`;
      }),
    )
    .filter((entry) => entry !== "")
    .join(" ");
}

/** A table's trailer: the number of entries, the entries kept (trailerEntries) and the section before, if any. */
export function tableTrailer(size: number, entries: string, prev: number | null): string {
  return `trailer\n<< /Size ${size} ${entries}${prev === null ? "" : ` /Prev ${prev}`} >>\n`;
}

/** The file's last lines: where its last cross-reference section starts. */
export function fileEnd(xrefOffset: number): string {
  return `startxref\n${xrefOffset}\n%%EOF\n`;
}

function pad(value: number, digits: number): string {
  return String(value).padStart(digits, "0");
}
