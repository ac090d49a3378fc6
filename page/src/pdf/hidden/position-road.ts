import { mupdf } from "../library";
import { boxOf, withHandle, type PdfDocument, type PdfPage } from "../file/pdf-document";
import { concat, placementsIn, type Matrix } from "../content/content-placements";
import { fontMetrics, type FontMetrics } from "../content/font-metrics";
import { writeDeflated } from "./deflated";
import { contentOf } from "./explicit-content";
import { entries, ownDictionary } from "./own-dictionary";
import { inksAt } from "./page-glyphs";
import { NotPlaceable, positionFiltered, type PositionSetting } from "./position-filter";
import { intersection, sameRect, type Rect } from "./rects";
import type { InkAt, TextParams } from "./text-placing";

// A half's text and paths taken out by position (position-filter.ts) rather
// than by the library's redaction, which writes every position it keeps
// again in single precision: the page's content is written anew for the
// half, and each form across the crop box is drawn from a copy of its own,
// filtered for the part of it in view. Glyphs whose ink the fonts' bounds
// cannot place on one side are measured by the library: the page is run
// once, and their outlines bounded where they are drawn.
//
// When anything of the page cannot be followed exactly (see
// position-filter.ts), nothing is written and the page goes by the
// redaction instead.

type PdfObject = mupdf.PDFObject;

// Forms within forms filtered, at most; deeper ones are kept whole.
const MAX_FORM_DEPTH = 8;
// A form that reaches less than this (points) into the part shows nothing there.
const FORM_SLIVER = 0.01;

interface Copy {
  form: PdfObject;
  /** The name it was drawn by, and the one its copy is drawn by. */
  was: string;
  name: string;
  content: Uint8Array;
  copies: Copy[];
}

export class PositionRoad {
  // Fonts are shared by the pages: each is read once, by its number.
  private readonly fonts = new Map<number, FontMetrics | null>();
  // Forms wholly inside their part that draw nothing beyond their box, by number and placement.
  private readonly unchanged = new Set<string>();

  constructor(private readonly document: PdfDocument) {}

  /**
   * Takes out of `page` what lies outside `crop`, its content `rewritten`
   * where that is given (else its own); false (nothing changed) when it
   * cannot. Objects made go to `made`.
   */
  async filter(page: PdfPage, crop: Rect, made: number[], rewritten: Uint8Array | null = null): Promise<boolean> {
    const pageObject = page.getObject();
    try {
      const content = rewritten ?? withHandle(pageObject.get("Contents"), (contents) => contentOf(contents));
      if (content === null) return true;
      const toPage = page.getTransform() as Matrix;
      const asked: [number, number][] = [];
      let planned = this.planned(pageObject, content, toPage, crop, (x, y) => void asked.push([x, y]));
      if (planned === null) return false;
      if (asked.length > 0) {
        release(planned.copies);
        const inks = inksAt(page, asked);
        planned = this.planned(pageObject, content, toPage, crop, inks);
        if (planned === null) return false;
      }
      // Content in several streams is written as one all the same: the pictures and
      // forms it draws are taken out or cut in a stream of the page's own.
      const oneStream = withHandle(pageObject.get("Contents"), (contents) => contents.isStream());
      if (planned.content === null && planned.copies.length === 0 && rewritten === null && oneStream) return true;
      await this.write(pageObject, planned.content ?? content, planned.copies, made, true);
      return true;
    } finally {
      pageObject.destroy();
    }
  }

  private planned(holder: PdfObject, content: Uint8Array, toPage: Matrix, area: Rect, inkAt: InkAt): { content: Uint8Array | null; copies: Copy[] } | null {
    const copies: Copy[] = [];
    try {
      return { content: this.filtered(holder, content, toPage, area, inkAt, copies, 0), copies };
    } catch (error) {
      release(copies);
      if (error instanceof NotPlaceable) return null;
      throw error;
    }
  }

  private filtered(holder: PdfObject, content: Uint8Array, toPage: Matrix, area: Rect, inkAt: InkAt, copies: Copy[], depth: number, start?: TextParams): Uint8Array | null {
    const resources = holder.get("Resources");
    const taken = new Set<string>();
    const fonts = new Map<string, FontMetrics | null>();
    try {
      const setting: PositionSetting = {
        toPage,
        area,
        inkAt,
        font: (name) => {
          if (!fonts.has(name)) fonts.set(name, withHandle(resources.get("Font", name), (font) => this.fontOf(font)));
          return fonts.get(name)!;
        },
        graphicsState: (name) => withHandle(resources.get("ExtGState", name), graphicsStateOf),
        form: (name, onPage, text) => {
          const form = resources.get("XObject", name);
          const copy = depth < MAX_FORM_DEPTH ? this.formCopy(form, onPage, area, inkAt, depth, text) : null;
          if (copy === null) {
            form.destroy();
            return null;
          }
          copy.was = name;
          copy.name = freshName(resources, taken, `${name}p`);
          copies.push(copy);
          return copy.name;
        },
      };
      return positionFiltered(content, setting, start);
    } finally {
      resources.destroy();
    }
  }

  // A copy of the form drawn across `area`, filtered for the part of it in view; null for one that needs none.
  private formCopy(form: PdfObject, onPage: Matrix, area: Rect, inkAt: InkAt, depth: number, text: TextParams): Copy | null {
    if (!form.isStream() || withHandle(form.get("Subtype"), (subtype) => !subtype.isName() || subtype.asName() !== "Form")) return null;
    const box = withHandle(form.get("BBox"), boxOf);
    if (box === null) return null;
    const matrix = withHandle(form.get("Matrix"), (value) => (value.isArray() ? (value.asJS() as Matrix) : null));
    const toPage = concat(matrix ?? [1, 0, 0, 1, 0, 0], onPage);
    const bounds = mupdf.Rect.transform(box, toPage) as Rect;
    const seen = intersection(bounds, area);
    // One wholly outside goes with the pictures.
    if (seen === null || seen[2] - seen[0] < FORM_SLIVER || seen[3] - seen[1] < FORM_SLIVER) return null;
    // One wholly inside is copied only where it has text or paths beyond its box, which
    // its box hides but a search would find (a listing's long lines); the forms found
    // to have none are not read again where they are drawn the same.
    const inside = sameRect(seen, bounds);
    const key = inside && form.isIndirect() ? `${form.asIndirect()} ${toPage.join(" ")}` : null;
    if (key !== null && this.unchanged.has(key)) return null;
    const content = withHandle(form.readStream(), (buffer) => buffer.asUint8Array().slice());
    const copies: Copy[] = [];
    let asked = false;
    const asking: InkAt = (x, y) => ((asked = true), inkAt(x, y));
    const filtered = this.filtered(form, content, toPage, seen, asking, copies, depth + 1, text);
    if (inside && filtered === null && copies.length === 0) {
      if (key !== null && !asked) this.unchanged.add(key);
      return null;
    }
    // One across is copied even when its text and paths all stay: its pictures are cut for the half.
    return { form, was: "", name: "", content: filtered ?? content, copies };
  }

  private fontOf(font: PdfObject): FontMetrics | null {
    if (!font.isIndirect()) return fontMetrics(font);
    const num = font.asIndirect();
    if (!this.fonts.has(num)) this.fonts.set(num, fontMetrics(font));
    return this.fonts.get(num)!;
  }

  private async write(holder: PdfObject, content: Uint8Array, copies: Copy[], made: number[], isPage: boolean): Promise<void> {
    if (copies.length > 0) {
      const xobjects = ownDictionary(this.document, holder, "Resources", "XObject");
      try {
        for (const copy of copies) {
          const object = this.copied(copy.form);
          try {
            await this.write(object, copy.content, copy.copies, made, false);
            made.push(object.asIndirect());
            xobjects.put(copy.name, object);
          } finally {
            object.destroy();
            copy.form.destroy();
          }
        }
        // A name no longer drawn would still carry its form into the file.
        const drawn = new Set(placementsIn(content).map(({ name }) => name));
        for (const { was } of copies) if (!drawn.has(was)) xobjects.delete(was);
      } finally {
        xobjects.destroy();
      }
    }
    if (isPage) {
      const stream = this.document.addStream(new Uint8Array(0), {});
      try {
        await writeDeflated(stream, content);
        holder.put("Contents", stream);
        made.push(stream.asIndirect());
      } finally {
        stream.destroy();
      }
    } else await writeDeflated(holder, content);
  }

  // A new stream with the form's entries.
  private copied(form: PdfObject): PdfObject {
    const object = this.document.addStream(new Uint8Array(0), {});
    entries(form, (value, key) => {
      if (key !== "Length" && key !== "Filter" && key !== "DecodeParms") object.put(key, value);
    });
    return object;
  }
}

function release(copies: Copy[]): void {
  for (const copy of copies) {
    copy.form.destroy();
    release(copy.copies);
  }
}

function graphicsStateOf(state: PdfObject): ReturnType<PositionSetting["graphicsState"]> {
  if (!state.isDictionary()) return { lineWidth: null, miterLimit: null, setsFont: false };
  const number = (key: string) => withHandle(state.get(key), (value) => (value.isNumber() ? value.asNumber() : null));
  return { lineWidth: number("LW"), miterLimit: number("ML"), setsFont: withHandle(state.get("Font"), (font) => !font.isNull()) };
}

function freshName(resources: PdfObject, taken: Set<string>, stem: string): string {
  for (let n = 1; ; n++) {
    const name = `${stem}${n}`;
    if (!taken.has(name) && withHandle(resources.get("XObject", name), (value) => value.isNull())) {
      taken.add(name);
      return name;
    }
  }
}
