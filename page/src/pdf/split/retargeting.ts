import type { mupdf } from "../library";
import { withHandle } from "../file/pdf-document";
import { refOf, shallowCopy, type SaveTarget } from "../file/update-target";

// Bookmarks, named destinations, links, the view a reader opens on and page
// labels name pages by their
// page objects or by their place in the page tree. When the sheets give way to
// their parts, each of these is moved to the part that shows what it names:
// a destination to the part holding its point (the sheet's first part when it
// names none), a link to the part holding the middle of its rectangle, a
// page label range to the sheet's first part. An object that changes is
// written whole, under its own number; everything else stays as it is.

export interface Destinations {
  /** The sheet that a page object (by number) is, if it is one. */
  sheetOf: ReadonlyMap<number, number>;
  /**
   * The object number of the result's page that shows the point (x, y) of
   * `sheet`, in the file's coordinates; a coordinate the destination leaves
   * open is null.
   */
  pageAt(sheet: number, x: number | null, y: number | null): number;
}

/** A link annotation and the object number of the result's page it now belongs to. */
export interface Link {
  page: number;
  /** What goes into that page's Annots: the annotation's reference, or a changed copy of a direct one. Ours to release. */
  annot: mupdf.PDFObject;
}

export class Retargeting {
  private readonly target: SaveTarget;
  private readonly destinations: Destinations;
  // Indirect objects already looked at (and written when they changed), so
  // that an object reached twice is written once and a cycle ends.
  private readonly visited = new Set<number>();

  constructor(target: SaveTarget, destinations: Destinations) {
    this.target = target;
    this.destinations = destinations;
  }

  private get document() {
    return this.target.document;
  }

  /** The link annotations of `sheet`, each on the part that holds the middle of its rectangle. */
  linksOf(sheet: number): Link[] {
    const links: Link[] = [];
    withHandle(this.document.findPage(sheet), (page) =>
      withHandle(page.get("Annots"), (annots) => {
        if (!annots.isArray()) return;
        for (let i = 0; i < annots.length; i++) {
          const link = this.link(sheet, annots.get(i));
          if (link) links.push(link);
        }
      }),
    );
    return links;
  }

  // Takes `annot` (an entry of a sheet's Annots) and gives it back as a link
  // on its part, or releases it when it is no link.
  private link(sheet: number, annot: mupdf.PDFObject): Link | null {
    const centre = withHandle(annot.resolve(), (value) => {
      if (!value.isDictionary() || withHandle(value.get("Subtype"), (type) => !type.isName() || type.asName() !== "Link")) {
        return null;
      }
      return withHandle(value.get("Rect"), (rect) => {
        const numbers = rect.isArray() && rect.length === 4 ? [0, 1, 2, 3].map((i) => numberAt(rect, i)) : [];
        if (numbers.length !== 4 || numbers.some((n) => n === null)) return { x: null, y: null };
        const [x0, y0, x1, y1] = numbers as number[];
        return { x: (x0! + x1!) / 2, y: (y0! + y1!) / 2 };
      });
    });
    if (centre === null) {
      annot.destroy();
      return null;
    }
    const page = this.destinations.pageAt(sheet, centre.x, centre.y);
    const changed = this.updated(annot, (value) =>
      this.withEntries(value, ["Dest", "A", "P"], (key, entry) =>
        key === "P" ? this.document.newIndirect(page) : this.newDestination(entry),
      ),
    );
    if (changed === null) return { page, annot };
    annot.destroy();
    return { page, annot: changed };
  }

  /**
   * Writes the catalog pointing at the new page tree, with its page labels,
   * named destinations and bookmarks moved to the parts. `firstPartOf` gives
   * the place in the result of a sheet's first part; null for a sheet none
   * of whose parts is in the result, nor followed by one that is.
   */
  rewriteCatalog(rootNumber: number, firstPartOf: (sheet: number) => number | null, sheetCount: number): void {
    withHandle(this.document.getTrailer(), (trailer) =>
      withHandle(trailer.get("Root"), (root) => {
        if (!root.isIndirect()) throw new Error("the document has no catalog");
        this.outlines(root);
        const catalog = withHandle(root.resolve(), (value) =>
          this.withEntries(value, ["Pages", "PageLabels", "Dests", "Names", "OpenAction"], (key, entry) => {
            if (key === "Pages") return this.document.newIndirect(rootNumber);
            if (key === "OpenAction") return this.newDestination(entry);
            if (key === "PageLabels") return this.pageLabels(entry, firstPartOf, sheetCount);
            if (key === "Dests") return this.updated(entry, (dests) => this.namedDestinations(dests));
            return this.updated(entry, (names) =>
              this.withEntries(names, ["Dests"], (_, tree) => this.nameTree(tree)),
            );
          }, ["Pages"]),
        );
        this.visited.add(root.asIndirect());
        withHandle(catalog!, (value) => this.target.write(refOf(root), value));
      }),
    );
  }

  // Every bookmark, walked through First and Next.
  private outlines(root: mupdf.PDFObject): void {
    const pending: mupdf.PDFObject[] = [];
    withHandle(root.get("Outlines"), (outlines) => {
      if (outlines.isDictionary()) pending.push(outlines.get("First"));
    });
    while (pending.length > 0) {
      withHandle(pending.pop()!, (item) => {
        if (!item.isIndirect() || this.visited.has(item.asIndirect())) return;
        this.updated(item, (value) => {
          pending.push(value.get("Next"), value.get("First"));
          return this.withEntries(value, ["Dest", "A"], (_, entry) => this.newDestination(entry));
        });
      });
    }
  }

  // A destination, a destination dictionary or a go-to action, given as it
  // stands in its holder: a changed direct value to put in its place, or null
  // when the holder stays as it is (nothing changed, or an indirect object
  // that was written under its own number).
  private newDestination(value: mupdf.PDFObject): mupdf.PDFObject | null {
    return this.updated(value, (direct) => {
      if (direct.isArray()) return this.retargeted(direct);
      if (direct.isDictionary()) return this.withEntries(direct, ["D"], (_, entry) => this.newDestination(entry));
      return null;
    });
  }

  // An explicit destination [page /Kind ...] whose page is a sheet, pointing
  // at the part that shows its point. A remote destination names its page by
  // number, not by object, and stays as it is.
  private retargeted(destination: mupdf.PDFObject): mupdf.PDFObject | null {
    const sheet = withHandle(destination.get(0), (page) =>
      page.isIndirect() ? this.destinations.sheetOf.get(page.asIndirect()) : undefined,
    );
    if (sheet === undefined) return null;
    const { x, y } = pointOf(destination);
    const copy = shallowCopy(this.document, destination);
    withHandle(this.document.newIndirect(this.destinations.pageAt(sheet, x, y)), (page) => copy.put(0, page));
    return copy;
  }

  private namedDestinations(dests: mupdf.PDFObject): mupdf.PDFObject | null {
    if (!dests.isDictionary()) return null;
    const keys: string[] = [];
    dests.forEach((value, key) => {
      value.destroy();
      keys.push(String(key));
    });
    return this.withEntries(dests, keys, (_, entry) => this.newDestination(entry));
  }

  // A node of a name tree and its kids, each value a destination.
  private nameTree(node: mupdf.PDFObject): mupdf.PDFObject | null {
    return this.updated(node, (value) => {
      if (!value.isDictionary()) return null;
      withHandle(value.get("Kids"), (kids) => {
        if (!kids.isArray()) return;
        // Kids are indirect by rule; one that is not is left as it is.
        for (let i = 0; i < kids.length; i++) withHandle(kids.get(i), (kid) => kid.isIndirect() && this.nameTree(kid));
      });
      return this.withEntries(value, ["Names"], (_, names) => {
        if (!names.isArray()) return null;
        let copy: mupdf.PDFObject | null = null;
        for (let i = 1; i < names.length; i += 2) {
          const changed = withHandle(names.get(i), (entry) => this.newDestination(entry));
          if (changed) withHandle(changed, () => (copy ??= shallowCopy(this.document, names)).put(i, changed));
        }
        return copy;
      });
    });
  }

  // Page label ranges start at page indexes; a range that started at a sheet
  // starts at its first part. Ranges are kept in a flat number tree, sorted;
  // two ranges that come to start at one page (only in a booklet) leave the
  // later sheet's.
  private pageLabels(
    labels: mupdf.PDFObject,
    firstPartOf: (sheet: number) => number | null,
    sheetCount: number,
  ): mupdf.PDFObject | null {
    // By the page they now start at: the range and the sheet it started at.
    const ranges = new Map<number, { label: mupdf.PDFObject; sheet: number }>();
    const walk = (node: mupdf.PDFObject, depth: number): void => {
      if (!node.isDictionary() || depth > 32) return;
      withHandle(node.get("Nums"), (nums) => {
        if (!nums.isArray()) return;
        for (let i = 0; i + 1 < nums.length; i += 2) {
          const sheet = numberAt(nums, i);
          if (sheet === null || !Number.isInteger(sheet) || sheet < 0 || sheet >= sheetCount) continue;
          const start = firstPartOf(sheet);
          if (start === null) continue;
          const existing = ranges.get(start);
          if (existing && existing.sheet > sheet) continue;
          existing?.label.destroy();
          ranges.set(start, { label: nums.get(i + 1), sheet });
        }
      });
      withHandle(node.get("Kids"), (kids) => {
        if (!kids.isArray()) return;
        for (let i = 0; i < kids.length; i++) withHandle(kids.get(i), (kid) => walk(kid, depth + 1));
      });
    };
    walk(labels, 0);
    const tree = this.document.newDictionary();
    withHandle(this.document.newArray(), (nums) => {
      for (const [start, { label }] of [...ranges].sort(([a], [b]) => a - b)) {
        nums.push(start).destroy();
        withHandle(label, () => nums.push(label));
      }
      tree.put("Nums", nums);
    });
    return tree;
  }

  // Runs `change` on the value of `value`: on the value itself when it is
  // direct, giving back what `change` gives; on the object it refers to when
  // it is indirect, writing what `change` gives under the object's own number
  // and giving back null, as the reference stays as it is.
  private updated(
    value: mupdf.PDFObject,
    change: (direct: mupdf.PDFObject) => mupdf.PDFObject | null,
  ): mupdf.PDFObject | null {
    if (!value.isIndirect()) return change(value);
    const ref = refOf(value);
    if (this.visited.has(ref.num)) return null;
    this.visited.add(ref.num);
    const changed = withHandle(value.resolve(), change);
    if (changed) withHandle(changed, () => this.target.write(ref, changed));
    return null;
  }

  // A copy of the dictionary with the entries `keys` replaced by what
  // `replace` gives for them (null: left as it is); null when nothing is
  // replaced. Keys in `always` are replaced even where the dictionary has none.
  private withEntries(
    dictionary: mupdf.PDFObject,
    keys: string[],
    replace: (key: string, entry: mupdf.PDFObject) => mupdf.PDFObject | null,
    always: string[] = [],
  ): mupdf.PDFObject | null {
    if (!dictionary.isDictionary()) return null;
    const replaced: [string, mupdf.PDFObject][] = [];
    for (const key of keys) {
      withHandle(dictionary.get(key), (entry) => {
        if (entry.isNull() && !always.includes(key)) return;
        const value = replace(key, entry);
        if (value) replaced.push([key, value]);
      });
    }
    if (replaced.length === 0) return null;
    const copy = shallowCopy(this.document, dictionary);
    for (const [key, value] of replaced) withHandle(value, () => copy.put(key, value));
    return copy;
  }
}

// The point a destination shows, by its kind; coordinates it leaves open are null.
function pointOf(destination: mupdf.PDFObject): { x: number | null; y: number | null } {
  const kind = withHandle(destination.get(1), (name) => (name.isName() ? name.asName() : ""));
  const at = (i: number) => numberAt(destination, i);
  switch (kind) {
    case "XYZ":
      return { x: at(2), y: at(3) };
    case "FitH":
    case "FitBH":
      return { x: null, y: at(2) };
    case "FitV":
    case "FitBV":
      return { x: at(2), y: null };
    case "FitR": {
      const [left, bottom, right, top] = [at(2), at(3), at(4), at(5)];
      return {
        x: left === null || right === null ? null : (left + right) / 2,
        y: bottom === null || top === null ? null : (bottom + top) / 2,
      };
    }
    default:
      return { x: null, y: null };
  }
}

function numberAt(array: mupdf.PDFObject, index: number): number | null {
  return withHandle(array.get(index), (item) => (item.isNumber() ? item.asNumber() : null));
}
