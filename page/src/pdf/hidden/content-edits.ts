import { bytesJoined } from "../../model/bytes-joined";

// The changes made to a content stream as it is read, and two that leave
// out what no longer does anything:
// - a string shown in place of glyphs taken out ends with a number that
//   moves the text on as far as they did; where the text matrix is set
//   anew (Td, TD, T*, Tm, ET) before anything else is shown, the move
//   counts for nothing and is left out, and so is a show that shows nothing;
// - a q ... Q group (outside a text object) in which nothing is drawn any
//   longer sets only what its Q restores, and goes whole.

interface Edit {
  start: number;
  end: number;
  text: string;
}

interface Group {
  start: number;
  /** The first of `edits` made inside it. */
  from: number;
  drawn: boolean;
  inText: boolean;
}

export class ContentEdits {
  private readonly edits: Edit[] = [];
  private readonly groups: Group[] = [];
  // The shows written again since the text matrix was last set or used,
  // and what may stand instead of each.
  private pending: { edit: Edit; short: string }[] = [];
  private inText = false;

  get any(): boolean {
    return this.edits.length > 0;
  }

  replace(start: number, end: number, text: string): void {
    this.edits.push({ start, end, text });
  }

  /**
   * A show written again as `text`; `short` may stand instead when the text
   * matrix is set anew before anything else is shown. `draws`: whether it
   * shows any glyph.
   */
  shown(start: number, end: number, text: string, short: string, draws: boolean): void {
    // Shows that show nothing leave the moves before them pending.
    if (draws) this.matrixUsed();
    const edit = { start, end, text };
    this.edits.push(edit);
    if (text !== short) this.pending.push({ edit, short });
    if (draws) this.drawn();
  }

  /** Something is drawn (or may be) in the groups open. */
  drawn(): void {
    const group = this.groups[this.groups.length - 1];
    if (group) group.drawn = true;
  }

  /** The text matrix is set anew: the last show's move counts for nothing. */
  matrixSet(): void {
    for (const { edit, short } of this.pending) edit.text = short;
    this.pending = [];
  }

  /** The text matrix is used as it is (a show left as it was). */
  matrixUsed(): void {
    this.pending = [];
  }

  beginText(): void {
    this.matrixSet();
    this.inText = true;
  }

  endText(): void {
    this.matrixSet();
    this.inText = false;
  }

  open(start: number): void {
    this.groups.push({ start, from: this.edits.length, drawn: false, inText: this.inText });
  }

  close(end: number): void {
    const group = this.groups.pop();
    if (!group) return;
    if (group.drawn || group.inText || this.inText) {
      this.drawn();
      return;
    }
    // One that drew nothing to begin with is left as it was.
    if (group.from === this.edits.length) return;
    const inside = new Set(this.edits.splice(group.from));
    this.pending = this.pending.filter(({ edit }) => !inside.has(edit));
    this.edits.push({ start: group.start, end, text: "" });
  }

  /** `content` with the edits made; null when there are none. */
  applied(content: Uint8Array): Uint8Array | null {
    if (this.edits.length === 0) return null;
    const parts: Uint8Array[] = [];
    const encoder = new TextEncoder();
    let at = 0;
    for (const edit of this.edits) {
      parts.push(content.subarray(at, edit.start), encoder.encode(edit.text));
      at = edit.end;
    }
    parts.push(content.subarray(at));
    return bytesJoined(parts);
  }
}
