import type { DocumentPages } from "../engine/engine-protocol";
import type { PageSize } from "../model/page-size";
import type { EngineDocument, PageFacilities } from "./dependencies";
import { PreviewSet } from "./preview-set";

// What a file has only while it is shown: the previews of its sheets and of
// its halves, and the reading of the sizes that opening left provisional.
// It goes, all of it, when another file is shown.

type Opened = DocumentPages<EngineDocument>;

// Sizes asked at a time once a file is shown: each takes the engine a few
// milliseconds, and anything more urgent goes first between them.
const SIZES_AT_A_TIME = 32;

export interface ShownViewDependencies {
  page: Pick<PageFacilities, "createObjectURL" | "revokeObjectURL">;
  /** Page `page` (counted from 0) of the sheets or the halves could not be drawn. */
  previewFailed(page: number, error: unknown): void;
}

export class ShownView {
  private readonly uses: ShownViewDependencies;
  private sheets: PreviewSet | null = null;
  private halves: PreviewSet | null = null;
  private sizing: AbortController | null = null;

  constructor(uses: ShownViewDependencies) {
    this.uses = uses;
  }

  /** The previews of the sheets, once the file is open. */
  get sheetPreviews(): PreviewSet | null {
    return this.sheets;
  }

  /** The previews of the halves, once cropped. */
  get halfPreviews(): PreviewSet | null {
    return this.halves;
  }

  /** The file is open: its sheets' previews. */
  showSheets(opened: Opened): void {
    this.sheets = this.previewsOf(opened);
  }

  /** The sizes of the sheets shown that opening left provisional, read behind everything else. */
  completeSizes(opened: Opened): void {
    if (this.sheets !== null) void this.sizesFor(opened, this.sheets);
  }

  /** The file is cropped: its halves' previews. */
  showHalves(made: Opened): void {
    this.halves = this.previewsOf(made);
  }

  /** The split went: so do its halves' previews. */
  dropHalves(): void {
    this.halves?.dispose();
    this.halves = null;
  }

  /** Another file is shown: every preview goes, and the sizes stop. */
  dispose(): void {
    this.sizing?.abort();
    this.sizing = null;
    this.sheets?.dispose();
    this.halves?.dispose();
    this.sheets = this.halves = null;
  }

  // The sizes that opening left provisional, a few at a time, behind
  // everything the user asks for; the grid corrects only the pages that
  // differ from the guess. They stop with the previews they belong to.
  private async sizesFor(opened: Opened, previews: PreviewSet): Promise<void> {
    const sizing = new AbortController();
    this.sizing = sizing;
    for (let from = opened.provisionalFrom ?? opened.pages.length; from < opened.pages.length; from += SIZES_AT_A_TIME) {
      let sizes: PageSize[];
      try {
        sizes = await opened.document.pageSizes(from, SIZES_AT_A_TIME, sizing.signal);
      } catch {
        // Aborted with its previews, or a page the library cannot size (its
        // preview says so); the guess stands.
        return;
      }
      if (sizing.signal.aborted) return;
      previews.correctSizes(from, sizes);
    }
  }

  private previewsOf(opened: Opened): PreviewSet {
    const { page, previewFailed } = this.uses;
    return new PreviewSet(opened.pages, {
      render: (index, scale, visible, signal) => opened.document.render(index, scale, visible, signal),
      createObjectURL: page.createObjectURL,
      revokeObjectURL: page.revokeObjectURL,
      failed: previewFailed,
    });
  }
}
