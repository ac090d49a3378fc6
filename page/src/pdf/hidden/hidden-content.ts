import { bytesJoined } from "../../model/bytes-joined";
import { concat, onlyXObjectsIn, placementsIn, type Matrix, type Placement } from "../content/content-placements";
import type { CroppedJpeg, PixelRect } from "../../model/jpeg-picture";
import { mupdf } from "../library";
import { boxOf, usePageTable, withHandle, type PdfDocument, type PdfPage } from "../file/pdf-document";
import { cropSamples } from "./sample-crop";

// Leaves each half of a split with only what lies in its half: text, drawings
// and pictures of the other half are taken out of its content, and a picture
// across the cut is cut without coding again what stays.
//
// Text and drawings go by the library's redaction, over everything outside
// the crop box. The redaction drops a glyph that so much as touches the area
// it is given, which would take a glyph the cut runs through out of both
// halves; so the area leaves a hole around each glyph that lies mostly in the
// half (or exactly half in it), and such a glyph stays on the side that
// holds most of it (on both, for a tie). The redaction also drops the links
// it touches; the page's annotations are put back as they were, since which
// half a link belongs on was decided when the split was written.
//
// Pictures the page's own content draws are then found by reading that
// content: one wholly outside the crop box is no longer drawn, and one across
// it is drawn as a picture of its own cut to the part in view, placed where
// that part was. A JPEG is cut by the cutter given (losslessly, on its block
// boundaries); other pictures have their decoded samples cut and deflated.
// Shadings, forms and inline pictures wholly outside (by the bounds of their
// clip, box or square) are no longer drawn either. Pictures drawn inside
// forms, and inline pictures across the crop box, are left whole; the crop
// box hides their other part as before.

/** A JPEG picture of the document, to be cut: its object number, and its coded bytes when asked. */
export interface JpegPicture {
  objectNumber: number;
  raw(): Uint8Array;
}

/** Cuts a JPEG picture losslessly; null when it cannot (the picture is then kept whole). */
export type JpegCutter = (picture: JpegPicture, wanted: PixelRect) => Promise<CroppedJpeg | null>;

type Rect = [number, number, number, number];
type PdfObject = mupdf.PDFObject;

// Far enough out in page space to hold whatever a page draws beyond its sheet.
const FAR = 1e5;
// Around a glyph kept across the crop box, so that rounding in the library's
// own measure of it does not take it after all.
const GLYPH_MARGIN = 0.25;
// Below this, a picture's edge and the crop box are taken to meet on a pixel boundary.
const PIXEL_EPSILON = 1e-3;

const DECODABLE_FILTERS = new Set([
  "FlateDecode",
  "Fl",
  "LZWDecode",
  "LZW",
  "RunLengthDecode",
  "RL",
  "ASCIIHexDecode",
  "AHx",
  "ASCII85Decode",
  "A85",
  "CCITTFaxDecode",
  "CCF",
  "JBIG2Decode",
]);

interface CutPicture {
  object: PdfObject;
  /** Where the cut picture lies in the unit square of the whole one. */
  placement: Matrix;
}

export class HiddenContentRemover {
  private readonly made = new Map<number, number[]>();
  private pageTableFresh = false;

  constructor(
    private readonly document: PdfDocument,
    private readonly cutter: JpegCutter,
  ) {}

  /** Leaves page `index` (a half, its crop box on its part) holding only what lies inside its crop box. */
  async removeFrom(index: number): Promise<void> {
    // The library's table of pages was made from the sheets' page tree when
    // the split was planned; the halves are in the tree written since.
    if (!this.pageTableFresh) {
      usePageTable(this.document, false);
      usePageTable(this.document, true);
      this.pageTableFresh = true;
    }
    // What is made for this page, to be let go of once it is written. Pages
    // may be worked on while others wait for their pictures to be cut, so
    // the objects are counted as they are made, not by a range of numbers.
    const made: number[] = [];
    this.made.set(index, made);
    const page = this.document.loadPage(index);
    try {
      const crop = page.getBounds("CropBox") as Rect;
      if (!hidesAnything(page, crop)) return;
      const firstNew = this.document.countObjects();
      // A scan without text has nothing for the redaction to take out, and
      // the redaction would read every picture the page draws from the file.
      const ownContent = ownPicturesOnly(this.document, page);
      if (ownContent !== null) {
        made.push(ownContent);
      } else {
        redactOutside(this.document, page, crop);
        for (let num = firstNew; num < this.document.countObjects(); num++) made.push(num);
        await this.deflateMade(made);
      }
      await this.cutPictures(page, crop, made);
    } finally {
      page.destroy();
    }
  }

  /** Lets go of what was made for page `index`, once it is written. */
  release(index: number): void {
    for (const num of this.made.get(index) ?? []) {
      const isStream = withHandle(this.document.newIndirect(num), (object) => object.isStream());
      if (isStream) this.document.deleteObject(num);
    }
    this.made.delete(index);
  }

  // The redaction writes the page's new content, and the forms it drew
  // anew, uncompressed: a page of text would come out several times larger.
  private async deflateMade(made: number[]): Promise<void> {
    for (const num of made) {
      const stream = this.document.newIndirect(num);
      try {
        const plain = stream.isStream() && withHandle(stream.get("Filter"), (filter) => filter.isNull());
        if (plain) await writeDeflated(stream, withHandle(stream.readStream(), (buffer) => buffer.asUint8Array().slice()));
      } finally {
        stream.destroy();
      }
    }
  }

  private async cutPictures(page: PdfPage, crop: Rect, made: number[]): Promise<void> {
    await holding(page.getObject(), async (pageObject) => {
      const content = withHandle(pageObject.get("Contents"), (contents) =>
        contents.isStream() ? withHandle(contents.readStream(), (buffer) => buffer.asUint8Array().slice()) : null,
      );
      if (content === null || !drawsResources(pageObject)) return;
      const toPage = page.getTransform();
      const xobjects = ownDictionary(this.document, pageObject, "Resources", "XObject");
      try {
        const edits: Edit[] = [];
        const replaced = new Set<string>();
        for (const placement of placementsIn(content)) {
          const clip = placement.clip && (mupdf.Rect.transform([...placement.clip] as mupdf.Rect, toPage) as Rect);
          const visible = clip ? intersection(clip, crop) : crop;
          let text: string | null;
          if (placement.operator === "sh") text = visible === null ? "" : null;
          else if (placement.operator === "BI") text = unseen(mupdf.Rect.transform([0, 0, 1, 1], concat(placement.matrix, toPage)) as Rect, visible) ? "" : null;
          else text = await holding(xobjects.get(placement.name), (xobject) => this.redrawn(xobject, placement, toPage, visible, xobjects, made));
          if (text === null) continue;
          edits.push({ start: placement.start, end: placement.end, text });
          if (placement.operator !== "BI") replaced.add(`${placement.operator} ${placement.name}`);
        }
        if (edits.length === 0) return;
        const rewritten = applyEdits(content, edits);
        // A name that the rewritten content no longer draws would still carry what it names into the file.
        const stillDrawn = new Set(placementsIn(rewritten).map(({ operator, name }) => `${operator} ${name}`));
        for (const drawn of replaced) {
          if (stillDrawn.has(drawn)) continue;
          const [operator, name] = drawn.split(" ") as [string, string];
          if (operator === "Do") xobjects.delete(name);
          else withHandle(ownDictionary(this.document, pageObject, "Resources", "Shading"), (shadings) => shadings.delete(name));
        }
        await holding(pageObject.get("Contents"), (contents) => writeDeflated(contents, rewritten));
      } finally {
        xobjects.destroy();
      }
    });
  }

  // What to draw instead of the XObject `xobject` where `placement` draws
  // it, `visible` the part of the page it can show: null to keep the
  // drawing, "" to take it out.
  private async redrawn(
    xobject: PdfObject,
    placement: Placement,
    toPage: Matrix,
    visible: Rect | null,
    xobjects: PdfObject,
    made: number[],
  ): Promise<string | null> {
    if (!xobject.isStream()) return null;
    const subtype = withHandle(xobject.get("Subtype"), (value) => (value.isName() ? value.asName() : ""));
    const onPage = concat(placement.matrix, toPage);
    if (subtype === "Form") {
      const box = withHandle(xobject.get("BBox"), boxOf);
      if (box === null) return null;
      const matrix = withHandle(xobject.get("Matrix"), (value) => (value.isArray() ? (value.asJS() as Matrix) : null));
      const bounds = mupdf.Rect.transform(box, concat(matrix ?? [1, 0, 0, 1, 0, 0], onPage)) as Rect;
      return unseen(bounds, visible) ? "" : null;
    }
    if (subtype !== "Image") return null;
    const bounds = mupdf.Rect.transform([0, 0, 1, 1], onPage) as Rect;
    const seen = visible && intersection(bounds, visible);
    if (seen === null) return "";
    if (sameRect(seen, bounds)) return null;
    const cut = await this.cutPicture(xobject, onPage, seen, made);
    if (cut === null) return null;
    const name = freshName(xobjects, `${placement.name}h`);
    xobjects.put(name, cut.object);
    cut.object.destroy();
    return `q ${cut.placement.map(number).join(" ")} cm /${nameToken(name)} Do Q`;
  }

  // The part of `picture` that shows in `visible` (page space), with `toPage` the picture's unit square to page space.
  private async cutPicture(picture: PdfObject, toPage: Matrix, visible: Rect, made: number[]): Promise<CutPicture | null> {
    const width = numberIn(picture, "Width");
    const height = numberIn(picture, "Height");
    if (!(width >= 1 && height >= 1)) return null;
    const determinant = toPage[0] * toPage[3] - toPage[1] * toPage[2];
    if (!(Math.abs(determinant) > 1e-12)) return null;
    const seen = intersection(mupdf.Rect.transform([...visible] as mupdf.Rect, mupdf.Matrix.invert(toPage)) as Rect, [0, 0, 1, 1]);
    if (seen === null) return null;
    const wanted = pixelRect(seen, width, height);
    if (wanted.x0 === 0 && wanted.y0 === 0 && wanted.x1 === width && wanted.y1 === height) return null;

    const cut = await this.cutSamples(picture, width, height, wanted);
    if (cut === null) return null;
    const { kept } = cut;
    const masks = new Map<string, PdfObject>();
    try {
      for (const key of ["SMask", "Mask"]) {
        const mask = picture.get(key);
        if (!mask.isStream()) {
          mask.destroy();
          continue;
        }
        const maskCut = await holding(mask, (mask) => this.cutMask(mask, width, height, kept, made));
        if (maskCut === null) return null;
        masks.set(key, maskCut);
      }
      const object = this.addPicture(picture, cut, masks, made);
      const [w, h] = [kept.x1 - kept.x0, kept.y1 - kept.y0];
      return { object, placement: [w / width, 0, 0, h / height, kept.x0 / width, 1 - kept.y1 / height] };
    } finally {
      for (const mask of masks.values()) mask.destroy();
    }
  }

  // A soft mask or stencil mask of a cut picture, cut to the same part of the
  // unit square: only where that part falls on its own pixel boundaries.
  private async cutMask(mask: PdfObject, width: number, height: number, kept: PixelRect, made: number[]): Promise<PdfObject | null> {
    const maskWidth = numberIn(mask, "Width");
    const maskHeight = numberIn(mask, "Height");
    const scaled = {
      x0: (kept.x0 * maskWidth) / width,
      x1: (kept.x1 * maskWidth) / width,
      y0: (kept.y0 * maskHeight) / height,
      y1: (kept.y1 * maskHeight) / height,
    };
    if (!Object.values(scaled).every(Number.isInteger)) return null;
    const cut = await this.cutSamples(mask, maskWidth, maskHeight, scaled);
    if (cut === null || !samePixels(cut.kept, scaled)) return null;
    return this.addPicture(mask, cut, new Map(), made);
  }

  private async cutSamples(picture: PdfObject, width: number, height: number, wanted: PixelRect): Promise<SamplesCut | null> {
    const filters = filtersOf(picture);
    if (filters === null) return null;
    if (filters.length === 1 && filters[0] === "DCTDecode") {
      const objectNumber = picture.isIndirect() ? picture.asIndirect() : 0;
      const jpeg = await this.cutter({ objectNumber, raw: () => withHandle(picture.readRawStream(), (buffer) => buffer.asUint8Array().slice()) }, wanted);
      if (jpeg === null || !covers(jpeg.kept, wanted, width, height)) return null;
      return { bytes: jpeg.bytes, kept: jpeg.kept, deflated: false };
    }
    if (!filters.every((filter) => DECODABLE_FILTERS.has(filter))) return null;
    const layout = withHandle(this.document.loadImage(picture), (image) => ({
      components: image.getImageMask() ? 1 : image.getNumberOfComponents(),
      bits: image.getImageMask() ? 1 : image.getBitsPerComponent(),
    }));
    const data = withHandle(picture.readStream(), (buffer) => buffer.asUint8Array().slice());
    if (data.length < Math.ceil((width * layout.components * layout.bits) / 8) * height) return null;
    const samples = cropSamples({ data, width, height, ...layout }, wanted);
    return { bytes: await deflate(samples), kept: wanted, deflated: true };
  }

  // A new picture object: `picture`'s entries, its size and data as cut, its masks replaced.
  private addPicture(picture: PdfObject, cut: SamplesCut, masks: Map<string, PdfObject>, made: number[]): PdfObject {
    return withHandle(this.document.newDictionary(), (dictionary) => {
      entries(picture, (value, key) => {
        if (key === "Length" || (cut.deflated && (key === "Filter" || key === "DecodeParms"))) return;
        dictionary.put(key, value);
      });
      dictionary.put("Width", cut.kept.x1 - cut.kept.x0).destroy();
      dictionary.put("Height", cut.kept.y1 - cut.kept.y0).destroy();
      if (cut.deflated) dictionary.put("Filter", "FlateDecode").destroy();
      for (const [key, mask] of masks) dictionary.put(key, mask);
      const object = this.document.addRawStream(cut.bytes, dictionary);
      made.push(object.asIndirect());
      return object;
    });
  }
}

interface SamplesCut {
  bytes: Uint8Array;
  kept: PixelRect;
  deflated: boolean;
}

interface Edit {
  start: number;
  end: number;
  text: string;
}

// A page kept whole, or one whose crop box is its whole sheet, hides nothing
// but what lies beyond its media box.
// Whether the page draws pictures and nothing else, from one content
// stream; if so, the page is given a copy of that stream of its own (the
// halves of a sheet share it), which its pictures' cuts then rewrite, and
// the copy's number is the answer; null otherwise.
function ownPicturesOnly(document: PdfDocument, page: PdfPage): number | null {
  return withHandle(page.getObject(), (pageObject) =>
    withHandle(pageObject.get("Contents"), (contents) => {
      if (!contents.isStream()) return null;
      const content = withHandle(contents.readStream(), (buffer) => buffer.asUint8Array().slice());
      const names = onlyXObjectsIn(content);
      if (names === null) return null;
      const pictures = withHandle(pageObject.get("Resources", "XObject"), (xobjects) =>
        [...names].every((name) => withHandle(xobjects.get(name), (xobject) => withHandle(xobject.get("Subtype"), (subtype) => subtype.isName() && subtype.asName() === "Image"))),
      );
      if (!pictures) return null;
      return withHandle(document.addStream(content, {}), (copy) => {
        pageObject.put("Contents", copy);
        return copy.asIndirect();
      });
    }),
  );
}

function hidesAnything(page: PdfPage, crop: Rect): boolean {
  const media = page.getBounds("MediaBox") as Rect;
  return !sameRect(intersection(media, crop) ?? crop, media);
}

function redactOutside(document: PdfDocument, page: PdfPage, crop: Rect): void {
  const region = subtract(outside(crop), glyphsKept(page, crop));
  withHandle(page.getObject(), (pageObject) => {
    const annotations = withHandle(pageObject.get("Annots"), (annots) =>
      annots.isArray() ? Array.from({ length: annots.length }, (_, i) => annots.get(i)) : null,
    );
    try {
      withHandle(page.createAnnotation("Redact"), (annotation) =>
        annotation.setQuadPoints(region.map(([x0, y0, x1, y1]) => [x0, y0, x1, y0, x0, y1, x1, y1])),
      );
      page.applyRedactions(
        false,
        mupdf.PDFPage.REDACT_IMAGE_NONE,
        mupdf.PDFPage.REDACT_LINE_ART_REMOVE_IF_COVERED,
        mupdf.PDFPage.REDACT_TEXT_REMOVE,
      );
      if (annotations === null) pageObject.delete("Annots");
      else {
        withHandle(document.newArray(), (array) => {
          for (const annotation of annotations) array.push(annotation);
          pageObject.put("Annots", array);
        });
      }
    } finally {
      for (const annotation of annotations ?? []) annotation.destroy();
    }
  });
}

// Page space outside `crop`, as four bands: the whole height on either side.
function outside([x0, y0, x1, y1]: Rect): Rect[] {
  return [
    [-FAR, -FAR, x0, FAR],
    [x1, -FAR, FAR, FAR],
    [x0, -FAR, x1, y0],
    [x0, y1, x1, FAR],
  ].filter(([a, b, c, d]) => c > a && d > b) as Rect[];
}

// Glyphs that the crop box cuts through and that lie mostly (or exactly half) inside it.
function glyphsKept(page: PdfPage, crop: Rect): Rect[] {
  const kept: Rect[] = [];
  const across = (box: Rect) => {
    const inside = area(intersection(box, crop));
    return inside > 0 && inside < area(box);
  };
  withHandle(page.toStructuredText("preserve-whitespace"), (text) => {
    // Walking the glyphs costs a call and a font handle each; most pages
    // have no line across the crop box, and lines are cheap to walk.
    let anyAcross = false;
    text.walk({
      beginLine(bbox: mupdf.Rect) {
        anyAcross ||= across(bbox as Rect);
      },
    });
    if (!anyAcross) return;
    text.walk({
      onChar(_rune: string, _origin: mupdf.Point, font: mupdf.Font, _size: number, quad: mupdf.Quad) {
        font.destroy();
        const xs = [quad[0], quad[2], quad[4], quad[6]];
        const ys = [quad[1], quad[3], quad[5], quad[7]];
        const box: Rect = [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
        // A glyph cut in the middle, give or take the rounding of its measure, stays on both sides.
        if (across(box) && 2 * area(intersection(box, crop)) >= area(box) * (1 - 1e-4)) {
          kept.push([box[0] - GLYPH_MARGIN, box[1] - GLYPH_MARGIN, box[2] + GLYPH_MARGIN, box[3] + GLYPH_MARGIN]);
        }
      },
    });
  });
  return kept;
}

// `rects` less `holes`, as the largest rectangles that fit, overlapping:
// the library takes a drawing out only where one of them covers it whole.
function subtract(rects: Rect[], holes: Rect[]): Rect[] {
  let pieces = rects;
  for (const hole of holes) {
    const [hx0, hy0, hx1, hy1] = hole;
    const next = pieces.flatMap((piece): Rect[] => {
      if (intersection(piece, hole) === null) return [piece];
      const [x0, y0, x1, y1] = piece;
      const parts: Rect[] = [
        [x0, y0, hx0, y1],
        [hx1, y0, x1, y1],
        [x0, y0, x1, hy0],
        [x0, hy1, x1, y1],
      ];
      return parts.filter(([a, b, c, d]) => c > a && d > b);
    });
    pieces = next.filter((piece, i) => !next.some((other, j) => j !== i && contains(other, piece) && (!contains(piece, other) || j < i)));
  }
  return pieces;
}

const contains = (outer: Rect, inner: Rect) => outer[0] <= inner[0] && outer[1] <= inner[1] && outer[2] >= inner[2] && outer[3] >= inner[3];

function intersection(a: Rect, b: Rect): Rect | null {
  const rect: Rect = [Math.max(a[0], b[0]), Math.max(a[1], b[1]), Math.min(a[2], b[2]), Math.min(a[3], b[3])];
  return rect[2] > rect[0] && rect[3] > rect[1] ? rect : null;
}

const unseen = (bounds: Rect, visible: Rect | null) => visible === null || intersection(bounds, visible) === null;
const area = (rect: Rect | null) => (rect === null ? 0 : (rect[2] - rect[0]) * (rect[3] - rect[1]));
const sameRect = (a: Rect, b: Rect) => a.every((value, i) => Math.abs(value - b[i]!) < 1e-3);

// The pixels of a width x height picture that the part `seen` of its unit
// square touches; the unit square's y runs up, the pixel rows down.
function pixelRect([u0, v0, u1, v1]: Rect, width: number, height: number): PixelRect {
  const clamp = (value: number, limit: number) => Math.min(limit, Math.max(0, value));
  return {
    x0: clamp(Math.floor(u0 * width + PIXEL_EPSILON), width),
    x1: clamp(Math.ceil(u1 * width - PIXEL_EPSILON), width),
    y0: clamp(Math.floor((1 - v1) * height + PIXEL_EPSILON), height),
    y1: clamp(Math.ceil((1 - v0) * height - PIXEL_EPSILON), height),
  };
}

// A cut that came back holds what was wanted and lies in the picture.
function covers(kept: PixelRect, wanted: PixelRect, width: number, height: number): boolean {
  return (
    [kept.x0, kept.y0, kept.x1, kept.y1].every(Number.isInteger) &&
    kept.x0 >= 0 &&
    kept.y0 >= 0 &&
    kept.x1 <= width &&
    kept.y1 <= height &&
    kept.x0 <= wanted.x0 &&
    kept.y0 <= wanted.y0 &&
    kept.x1 >= wanted.x1 &&
    kept.y1 >= wanted.y1
  );
}

const samePixels = (a: PixelRect, b: PixelRect) => a.x0 === b.x0 && a.y0 === b.y0 && a.x1 === b.x1 && a.y1 === b.y1;

function numberIn(object: PdfObject, key: string): number {
  return withHandle(object.get(key), (value) => (value.isNumber() ? value.asNumber() : NaN));
}

// The picture's filters in order; null where they are not plain names.
function filtersOf(picture: PdfObject): string[] | null {
  return withHandle(picture.get("Filter"), (filter) => {
    if (filter.isNull()) return [];
    if (filter.isName()) return [filter.asName()];
    if (!filter.isArray()) return null;
    const names: string[] = [];
    for (let i = 0; i < filter.length; i++) {
      const name = withHandle(filter.get(i), (item) => (item.isName() ? item.asName() : null));
      if (name === null) return null;
      names.push(name);
    }
    return names;
  });
}

// The dictionary at `parent`/`path`, made the parent's own (a direct copy) so
// that changing it changes no other page; made empty where there is none.
function ownDictionary(document: PdfDocument, parent: PdfObject, ...path: string[]): PdfObject {
  let holder = parent.resolve();
  for (const key of path) {
    const copy = withHandle(holder.get(key), (value) => {
      const own = document.newDictionary();
      if (value.isDictionary()) entries(value, (item, name) => own.put(name, item));
      return own;
    });
    holder.put(key, copy);
    copy.destroy();
    const next = holder.get(key);
    holder.destroy();
    holder = next;
  }
  return holder;
}

// withHandle for work that waits: the handle lives until the work is done.
async function holding<Handle extends { destroy(): void }, Result>(handle: Handle, work: (handle: Handle) => Promise<Result>): Promise<Result> {
  try {
    return await work(handle);
  } finally {
    handle.destroy();
  }
}

// Whether the page's resources name anything that its content can draw by
// name (XObjects, shadings): a page of text and paths needs no reading.
function drawsResources(pageObject: PdfObject): boolean {
  return ["XObject", "Shading"].some((key) =>
    withHandle(pageObject.get("Resources", key), (dictionary) => {
      let any = false;
      if (dictionary.isDictionary()) entries(dictionary, () => (any = true));
      return any;
    }),
  );
}

// Each entry of a dictionary, its value's handle destroyed after `visit`.
function entries(dictionary: PdfObject, visit: (value: PdfObject, key: string) => void): void {
  dictionary.forEach((value, key) => {
    try {
      visit(value, String(key));
    } finally {
      value.destroy();
    }
  });
}

function freshName(dictionary: PdfObject, stem: string): string {
  for (let n = 1; ; n++) {
    const name = `${stem}${n}`;
    if (withHandle(dictionary.get(name), (value) => value.isNull())) return name;
  }
}

// A name as content streams write it: bytes outside the printable ones, and
// those that end a name, as #xx.
function nameToken(name: string): string {
  return [...name].map((c) => (/^[!-~]$/.test(c) && !"#()<>[]{}/%".includes(c) ? c : `#${c.charCodeAt(0).toString(16).padStart(2, "0")}`)).join("");
}

function applyEdits(content: Uint8Array, edits: Edit[]): Uint8Array {
  const parts: Uint8Array[] = [];
  let at = 0;
  for (const edit of [...edits].sort((a, b) => a.start - b.start)) {
    parts.push(content.subarray(at, edit.start), new TextEncoder().encode(edit.text));
    at = edit.end;
  }
  parts.push(content.subarray(at));
  return bytesJoined(parts);
}

// Enough digits that a picture lands within a small fraction of a pixel of
// where it was, without the exponents PDF numbers cannot have.
function number(value: number): string {
  if (Math.abs(value) < 1e-9) return "0";
  return value.toFixed(10).replace(/\.?0+$/, "");
}

async function deflate(data: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([data as Uint8Array<ArrayBuffer>]).stream().pipeThrough(new CompressionStream("deflate"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

async function writeDeflated(stream: PdfObject, data: Uint8Array): Promise<void> {
  const deflated = await deflate(data);
  stream.writeRawStream(deflated);
  stream.put("Filter", "FlateDecode").destroy();
  stream.delete("DecodeParms");
}
