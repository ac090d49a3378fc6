import { bytesJoined } from "../../model/bytes-joined";
import { concat, onlyXObjectsIn, placementsIn, type Matrix, type Placement } from "../content/content-placements";
import { mupdf } from "../library";
import { boxOf, usePageTable, withHandle, type PdfDocument, type PdfPage } from "../file/pdf-document";
import { writeDeflated } from "./deflated";
import { ExplicitLineMoves } from "./explicit-content";
import { entries, holding, ownDictionary } from "./own-dictionary";
import { PictureCutter, type JpegCutter } from "./picture-cut";
import { PositionRoad } from "./position-road";
import { redactOutside } from "./redaction";
import { intersection, sameRect, type Rect } from "./rects";

export type { JpegCutter, JpegPicture } from "./picture-cut";

// Leaves each half of a split with only what lies in its half: text, drawings
// and pictures of the other half are taken out of its content, and a picture
// across the cut is cut without coding again what stays.
//
// First the content's line moves are made explicit and its inline pictures
// made picture objects (explicit-content.ts), then text and drawings go by
// the library's redaction, over everything outside the crop box
// (redaction.ts).
//
// Pictures the page's own content draws are then found by reading that
// content: one wholly outside the crop box is no longer drawn, and one across
// it is drawn as a picture of its own cut to the part in view, placed where
// that part was (picture-cut.ts). Shadings and forms wholly outside (by the
// bounds of their clip or box) are no longer drawn either; a form across the
// crop box that the redaction drew anew for this half is filtered in turn.
// Pictures inside forms shared with other pages (those the redaction did
// not draw anew) are left whole; the crop box hides their other part as
// before.

type PdfObject = mupdf.PDFObject;

// A form that reaches less than this (points) into the half shows nothing
// there: a two-up tool's page reaching a thousandth of a point over the cut.
const FORM_SLIVER = 0.01;
// Forms within forms filtered, at most; deeper ones are kept whole.
const MAX_FORM_DEPTH = 8;

export class HiddenContentRemover {
  private readonly made = new Map<number, number[]>();
  private pageTableFresh = false;
  private readonly lineMoves: ExplicitLineMoves;
  private readonly pictures: PictureCutter;
  private readonly positions: PositionRoad;

  constructor(
    private readonly document: PdfDocument,
    cutter: JpegCutter,
  ) {
    this.lineMoves = new ExplicitLineMoves(document);
    this.pictures = new PictureCutter(document, cutter);
    this.positions = new PositionRoad(document);
  }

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
      // A scan without text has nothing for the redaction to take out, and
      // the redaction would read every picture the page draws from the file.
      const ownContent = ownPicturesOnly(this.document, page);
      if (ownContent !== null) {
        made.push(ownContent);
      } else {
        const explicit = await holding(page.getObject(), (pageObject) => this.lineMoves.explicit(pageObject));
        made.push(...explicit.made);
        if (!(await this.positions.filter(page, crop, made, explicit.content))) {
          if (explicit.content) made.push(await holding(page.getObject(), (pageObject) => this.lineMoves.written(pageObject, explicit.content!)));
          // The redaction makes its objects at once: no other page's work runs in between.
          const firstNew = this.document.countObjects();
          redactOutside(this.document, page, crop);
          for (let num = firstNew; num < this.document.countObjects(); num++) made.push(num);
          await this.deflateMade(made);
        }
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
      if (!drawsResources(pageObject)) return;
      await holding(pageObject.get("Contents"), (contents) => this.filterDrawing(pageObject, contents, page.getTransform(), crop, made, 0));
    });
  }

  // Takes out of `stream` (the content of `holder`, a page or a form, drawn
  // by `toPage` onto the page) what draws nothing inside `area`, and cuts
  // what draws across it; a form drawn across it that was made for this
  // page alone is filtered in turn.
  private async filterDrawing(holder: PdfObject, stream: PdfObject, toPage: Matrix, area: Rect, made: number[], depth: number): Promise<void> {
    if (!stream.isStream()) return;
    const content = withHandle(stream.readStream(), (buffer) => buffer.asUint8Array().slice());
    const xobjects = ownDictionary(this.document, holder, "Resources", "XObject");
    try {
      const edits: Edit[] = [];
      const replaced = new Set<string>();
      for (const placement of placementsIn(content)) {
        const clip = placement.clip && (mupdf.Rect.transform([...placement.clip] as mupdf.Rect, toPage) as Rect);
        const visible = clip ? intersection(clip, area) : area;
        let text: string | null;
        if (placement.operator === "sh") text = visible === null ? "" : null;
        else if (placement.operator === "BI") text = unseen(mupdf.Rect.transform([0, 0, 1, 1], concat(placement.matrix, toPage)) as Rect, visible) ? "" : null;
        else text = await holding(xobjects.get(placement.name), (xobject) => this.redrawn(xobject, placement, toPage, visible, xobjects, made, depth));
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
        else withHandle(ownDictionary(this.document, holder, "Resources", "Shading"), (shadings) => shadings.delete(name));
      }
      // The halves of a sheet may still share its content: a page's own is written anew.
      const shared = depth === 0 && !(stream.isIndirect() && made.includes(stream.asIndirect()));
      if (!shared) await writeDeflated(stream, rewritten);
      else {
        await holding(this.document.addStream(new Uint8Array(0), {}), async (copy) => {
          await writeDeflated(copy, rewritten);
          holder.put("Contents", copy);
          made.push(copy.asIndirect());
        });
      }
    } finally {
      xobjects.destroy();
    }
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
    depth: number,
  ): Promise<string | null> {
    if (!xobject.isStream()) return null;
    const subtype = withHandle(xobject.get("Subtype"), (value) => (value.isName() ? value.asName() : ""));
    const onPage = concat(placement.matrix, toPage);
    if (subtype === "Form") {
      const box = withHandle(xobject.get("BBox"), boxOf);
      if (box === null) return null;
      const matrix = withHandle(xobject.get("Matrix"), (value) => (value.isArray() ? (value.asJS() as Matrix) : null));
      const toForm = concat(matrix ?? [1, 0, 0, 1, 0, 0], onPage);
      const bounds = mupdf.Rect.transform(box, toForm) as Rect;
      const seen = visible && intersection(bounds, visible);
      if (seen === null || seen[2] - seen[0] < FORM_SLIVER || seen[3] - seen[1] < FORM_SLIVER) return "";
      // The redaction drew the forms of this page anew, for it alone; others are shared.
      const own = xobject.isIndirect() && made.includes(xobject.asIndirect());
      if (own && !sameRect(seen, bounds) && depth < MAX_FORM_DEPTH) await this.filterDrawing(xobject, xobject, toForm, seen, made, depth + 1);
      return null;
    }
    if (subtype !== "Image") return null;
    const bounds = mupdf.Rect.transform([0, 0, 1, 1], onPage) as Rect;
    const seen = visible && intersection(bounds, visible);
    if (seen === null) return "";
    if (sameRect(seen, bounds)) return null;
    const cut = await this.pictures.cutPicture(xobject, onPage, seen, made);
    if (cut === "unseen") return "";
    if (cut === null) return null;
    const name = freshName(xobjects, `${placement.name}h`);
    xobjects.put(name, cut.object);
    cut.object.destroy();
    return `q ${cut.placement.map(number).join(" ")} cm /${nameToken(name)} Do Q`;
  }

}

interface Edit {
  start: number;
  end: number;
  text: string;
}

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

// A page kept whole, or one whose crop box is its whole sheet, hides nothing
// but what lies beyond its media box.
function hidesAnything(page: PdfPage, crop: Rect): boolean {
  const media = page.getBounds("MediaBox") as Rect;
  return !sameRect(intersection(media, crop) ?? crop, media);
}

const unseen = (bounds: Rect, visible: Rect | null) => visible === null || intersection(bounds, visible) === null;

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
