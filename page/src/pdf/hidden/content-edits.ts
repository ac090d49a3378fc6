import { bytesJoined } from "../../model/bytes-joined";

// The changes made to a content stream as it is read, and two that leave
// out what no longer does anything:
// - a string shown in place of glyphs taken out ends with a number that
//   moves the text on as far as they did; where the text matrix is set
//   anew (Td, TD, T*, Tm, ET) before anything else is shown, the move
//   counts for nothing and is left out, and so is a show that shows nothing;
// - a q ... Q group (outside a text object) in which nothing is drawn any
//   longer sets only what its Q restores, and goes whole;
// - a text object in which nothing is shown any longer keeps only what
//   outlives its ET (the text state: font, spacings, leading, ...; colours
//   and the like): its BT and ET go, and so do its moves (a TD leaves the
//   leading it sets).

interface Edit {
  start: number;
  end: number;
  text: string;
}

interface TextObject {
  begin: Edit;
  /** The first of `edits` made inside it. */
  from: number;
  shown: boolean;
  /** What each move inside it becomes when nothing is shown. */
  moves: Edit[];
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
  private pending: { edit: Edit; short: string; bare: string }[] = [];
  private text: TextObject | null = null;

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
  shown(start: number, end: number, text: string, short: string, draws: boolean, bare = short): void {
    // Shows that show nothing leave the moves before them pending.
    if (draws) this.matrixUsed();
    const edit = { start, end, text };
    this.edits.push(edit);
    if (text !== short || short !== bare) this.pending.push({ edit, short, bare });
    if (draws) this.drawn();
  }

  /** A show left as it was. */
  shownAsItWas(): void {
    this.matrixUsed();
    this.drawn();
  }

  /** A move of the text (Td, TD, T*, Tm) between `start` and `end`, and what it leaves when nothing is shown. */
  moved(start: number, end: number, leaves = ""): void {
    this.matrixSet();
    this.text?.moves.push({ start, end, text: leaves });
  }

  /** Something is drawn (or may be) in the groups open. */
  drawn(): void {
    const group = this.groups[this.groups.length - 1];
    if (group) group.drawn = true;
    if (this.text) this.text.shown = true;
  }

  /** The text matrix is set anew: the last show's move counts for nothing. */
  matrixSet(): void {
    for (const pending of this.pending) pending.edit.text = pending.short;
    this.pending = this.pending.filter(({ short, bare }) => short !== bare);
  }

  /** The text matrix is used as it is (a show left as it was). */
  matrixUsed(): void {
    this.pending = [];
  }

  beginText(start: number, end: number): void {
    this.matrixSet();
    this.pending = [];
    this.text = { begin: { start, end, text: "" }, from: this.edits.length, shown: false, moves: [] };
  }

  endText(start: number, end: number): void {
    this.matrixSet();
    const text = this.text;
    this.text = null;
    const pending = this.pending;
    this.pending = [];
    // One that showed nothing to begin with, or shows something still, is left as it is.
    if (text === null || text.shown || text.from === this.edits.length) return;
    for (const { edit, bare } of pending) edit.text = bare;
    this.edits.push(text.begin, ...text.moves, { start, end, text: "" });
  }

  open(start: number): void {
    this.groups.push({ start, from: this.edits.length, drawn: false, inText: this.text !== null });
  }

  close(end: number): void {
    const group = this.groups.pop();
    if (!group) return;
    if (group.drawn || group.inText || this.text !== null) {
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
    for (const edit of [...this.edits].sort((a, b) => a.start - b.start)) {
      parts.push(content.subarray(at, edit.start), encoder.encode(edit.text));
      at = edit.end;
    }
    parts.push(content.subarray(at));
    return bytesJoined(parts);
  }
}
