import { bytesJoined } from "../../model/bytes-joined";
import type { mupdf } from "../library";
import { withHandle, type PdfDocument } from "../file/pdf-document";
import { writeDeflated } from "./deflated";
import { inlinePictureObject, inlinePictureParts } from "./inline-pictures";
import { explicitLineMoves, type InlinePictureRewrite } from "./line-moves";
import { ownDictionary } from "./own-dictionary";

// Before the redaction rewrites a page, its content and the forms it draws
// are given explicit line moves (see line-moves.ts), which the redaction
// keeps where they were, and their inline pictures become picture objects
// (see inline-pictures.ts), which it leaves alone. A page's content, which the halves of a sheet
// share, is given a copy of its own; a form is rewritten where it stands,
// once, since what it draws stays the same. A form starts with no leading:
// one that used its caller's would be drawn elsewhere by the redaction.

type PdfObject = mupdf.PDFObject;

export class ExplicitLineMoves {
  // Each form's rewrite, by its number: a page that draws a form another
  // page is rewriting waits for it before its redaction reads the form.
  private readonly formsDone = new Map<number, Promise<void>>();

  constructor(private readonly document: PdfDocument) {}

  /** Rewrites the page's content and forms; gives the numbers of the objects made for the page alone. */
  async apply(pageObject: PdfObject): Promise<number[]> {
    const { content, made } = await this.explicit(pageObject);
    if (content !== null) made.push(await this.written(pageObject, content));
    return made;
  }

  /**
   * Rewrites the page's forms, and gives the page's content rewritten
   * (null when nothing changed) without writing it, with the numbers of
   * the objects made for the page alone.
   */
  async explicit(pageObject: PdfObject): Promise<{ content: Uint8Array | null; made: number[] }> {
    await this.forms(pageObject, []);
    const content = withHandle(pageObject.get("Contents"), (contents) => contentOf(contents));
    const made: number[] = [];
    return { content: content && this.rewritten(pageObject, content, made), made };
  }

  /** Gives the page `content` in a stream of its own; its number. */
  async written(pageObject: PdfObject, content: Uint8Array): Promise<number> {
    const copy = this.document.addStream(new Uint8Array(0), {});
    try {
      await writeDeflated(copy, content);
      pageObject.put("Contents", copy);
      return copy.asIndirect();
    } finally {
      copy.destroy();
    }
  }

  // `content` (drawn by `holder`) with explicit line moves, each inline
  // picture made an object named in the holder's own resources; null when
  // nothing changed.
  private rewritten(holder: PdfObject, content: Uint8Array, made: number[]): Uint8Array | null {
    let xobjects: PdfObject | null = null;
    const inline: InlinePictureRewrite = (start, end) => {
      const parts = inlinePictureParts(content, start, end);
      if (parts === null) return null;
      const picture = withHandle(holder.get("Resources"), (resources) => inlinePictureObject(this.document, parts.dictionary, parts.data, resources));
      if (picture === null) return null;
      return withHandle(picture, () => {
        xobjects ??= ownDictionary(this.document, holder, "Resources", "XObject");
        let name = "";
        for (let n = 1; name === ""; n++) if (withHandle(xobjects.get(`Inl${n}`), (value) => value.isNull())) name = `Inl${n}`;
        xobjects.put(name, picture);
        made.push(picture.asIndirect());
        return `/${name} Do`;
      });
    };
    try {
      return explicitLineMoves(content, undefined, inline).content;
    } finally {
      (xobjects as PdfObject | null)?.destroy();
    }
  }

  // The forms named in `holder`'s resources and, in turn, in theirs;
  // `within` the forms being rewritten that hold this one (a form that
  // names itself is not waited for).
  private async forms(holder: PdfObject, within: number[]): Promise<void> {
    if (within.length > 16) return;
    const waits: Promise<void>[] = [];
    withHandle(holder.get("Resources", "XObject"), (xobjects) => {
      if (!xobjects.isDictionary()) return;
      xobjects.forEach((value) => {
        try {
          if (!value.isIndirect()) return;
          const num = value.asIndirect();
          if (!this.formsDone.has(num)) {
            const form = value.isStream() && withHandle(value.get("Subtype"), (subtype) => subtype.isName() && subtype.asName() === "Form");
            this.formsDone.set(num, form ? this.form(num, holder, [...within, num]) : Promise.resolve());
          }
          if (!within.includes(num)) waits.push(this.formsDone.get(num)!);
        } finally {
          value.destroy();
        }
      });
    });
    await Promise.all(waits);
  }

  private async form(num: number, caller: PdfObject, within: number[]): Promise<void> {
    const form = this.document.newIndirect(num);
    try {
      // A form without resources uses those of what draws it; the redaction
      // would give its copy an empty dictionary, and its fonts would be lost.
      // It is given its (first) caller's.
      const own = withHandle(form.get("Resources"), (resources) => resources.isDictionary());
      if (!own) withHandle(caller.get("Resources"), (resources) => resources.isDictionary() && form.put("Resources", resources));
      const content = withHandle(form.readStream(), (buffer) => buffer.asUint8Array().slice());
      // The pictures of a form stay as long as the form: none is the page's alone.
      const rewritten = this.rewritten(form, content, []);
      if (rewritten !== null) await writeDeflated(form, rewritten);
      await this.forms(form, within);
    } finally {
      form.destroy();
    }
  }
}

// A page's content as one stream: the parts of an array in order, each
// ended by a line break so that no token runs into the next part.
export function contentOf(contents: PdfObject): Uint8Array | null {
  const read = (stream: PdfObject) => withHandle(stream.readStream(), (buffer) => buffer.asUint8Array().slice());
  if (contents.isStream()) return read(contents);
  if (!contents.isArray()) return null;
  const parts: Uint8Array[] = [];
  for (let i = 0; i < contents.length; i++) {
    withHandle(contents.get(i), (part) => {
      if (part.isStream()) parts.push(read(part), new Uint8Array([0x0a]));
    });
  }
  return bytesJoined(parts);
}
