import type { DocumentPages, SavedFile } from "../engine/engine-protocol";
import { sameSplitOptions, type SplitOptions } from "../model/split-options";
import { BlankHalves } from "./blank-halves";
import { HalfAngleStates } from "./half-angle-states";
import type { EngineDocument } from "./dependencies";
import type { SaveRequest } from "./file-row";

// A file's split as Crop made it: the halves in the engine, what they were
// made with (the split stands while those are the options in force), and
// which of them hold no ink, judged while leaving them out is on.

type Opened = DocumentPages<EngineDocument>;

// The largest file whose split can be written whole (a file that needed
// repair, an encrypted one; any other is saved as an update after its own
// bytes, whatever its size). The split refers to the file's own objects, so
// the saved file is about the size of the source; the library writes it into
// its heap (capped at 2 GB), growing the buffer by reallocation, which for a
// moment needs the old and the new buffer at once. Measured with the
// large-scan benchmark: see the README's limits.
export const MAX_SAVE_BYTES = 900_000_000;

export class FileSplit {
  readonly made: Opened;
  readonly options: SplitOptions;
  readonly findCuts: boolean;
  readonly blanks: BlankHalves;
  /** The halves' angles, while they are straightened. */
  readonly angles: HalfAngleStates | null;

  /** `leaveOutBlankPages`: whether the halves are judged from the start. */
  constructor(made: Opened, options: SplitOptions, findCuts: boolean, leaveOutBlankPages: boolean, changed: () => void) {
    this.made = made;
    this.options = options;
    this.findCuts = findCuts;
    this.blanks = new BlankHalves(made.pages.length, (page, asked) => made.document.isBlankPage(page, asked), changed);
    if (leaveOutBlankPages) this.blanks.start();
    this.angles = options.straightenPages ? new HalfAngleStates(made.pages.length, made.document, changed) : null;
  }

  /** Whether it was made with `options` (and, when given, the find flag `findCuts`). */
  madeWith(options: SplitOptions, findCuts?: boolean): boolean {
    return (findCuts === undefined || findCuts === this.findCuts) && sameSplitOptions(this.options, options);
  }

  /**
   * The saved halves, as `request` asks when given; with the blank halves
   * left out where `leaveOutBlankPages`, once each is judged.
   */
  async save(step: AbortSignal, leaveOutBlankPages: boolean | undefined, request?: SaveRequest): Promise<SavedFile> {
    const { document } = this.made;
    // Awaited only when asked for, so that a plain save takes the steps it always took.
    const blanks = leaveOutBlankPages ? this.blanks : null;
    const leftOut = blanks ? await blanks.everyPage(step).then(() => blanks.leftOut) : [];
    const options = leftOut.length > 0 ? { removeHiddenContent: false, ...request?.options, pagesLeftOut: leftOut } : request?.options;
    return options ? document.save(step, options, request?.listener) : document.save(step);
  }

  /** The judging stops and the halves go; a save in hand was queued before, so it still completes. */
  release(): void {
    this.blanks.stop();
    this.angles?.stop();
    this.made.document.release();
  }
}
