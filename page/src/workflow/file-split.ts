import type { DocumentPages, SavedFile } from "../engine/engine-protocol";
import { sameSplitOptions, type SplitOptions } from "../model/split-options";
import { BlankHalves } from "./blank-halves";
import type { ChosenFile } from "../model/handed-file";
import type { EngineDocument, PageFacilities } from "./dependencies";
import { shellCopies } from "./download-handoff";
import { HalfAngleStates } from "./half-angle-states";
import type { SaveRequest } from "./file-row";
import { untilAborted } from "./until-aborted";

// A file's split as Crop made it: the halves in the engine, what they were
// made with (the split stands while those are the options in force), which
// of them hold no ink, judged while leaving them out is on, and the plain
// save, asked for as soon as the split is made where Download would save it
// so: the update is then in hand when Download is pressed, and the download
// is the copy of the file alone. Only an update of halves not straightened
// is saved ahead (a file written whole would hold the whole file in the
// library's heap; a half's angle may still be set by hand), and the
// save ahead checked the file when it ran: where no one checks it again
// (a Blob of the chosen file, not the shell's copy) it is saved afresh.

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
  // The plain save asked for ahead; null once it failed or was never asked.
  private ahead: Promise<SavedFile | null> | null = null;
  private readonly answeredAhead = new WeakSet<SavedFile>();

  /**
   * `leaveOutBlankPages`: whether the halves are judged from the start;
   * `ahead`: the file and the page where the settings in force would save
   * it plainly, null otherwise. The plain save is then asked for at once
   * where the shell copies the file for the download; only a split saved as
   * an update is.
   */
  constructor(
    made: Opened,
    options: SplitOptions,
    findCuts: boolean,
    leaveOutBlankPages: boolean,
    ahead: { file: ChosenFile; page: Pick<PageFacilities, "heldFileId"> } | null,
    changed: () => void,
  ) {
    this.made = made;
    this.options = options;
    this.findCuts = findCuts;
    this.blanks = new BlankHalves(made.pages.length, (page, asked) => made.document.isBlankPage(page, asked), changed);
    if (leaveOutBlankPages) this.blanks.start();
    this.angles = options.straightenPages ? new HalfAngleStates(made.pages.length, made.document, changed) : null;
    if (ahead !== null && made.saving === "appended" && !options.straightenPages) {
      // Never stopped, as any save in hand: a Download may be waiting for
      // it when the split is let go. Its failure is told by the save that
      // uses it, if any does; where it is not wanted it answers null.
      const never = new AbortController().signal;
      const saved = shellCopies(ahead.file, ahead.page).then((wanted) => (wanted ? made.document.save(never) : null));
      saved.catch(() => undefined);
      this.ahead = saved;
    }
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
    return options ? document.save(step, options, request?.listener) : this.plainSave(step);
  }

  // The save asked for ahead when there is one (the same bytes a save now
  // would give); asked afresh when it failed, so a failure is always the
  // latest save's.
  private async plainSave(step: AbortSignal): Promise<SavedFile> {
    const ahead = this.ahead;
    if (ahead !== null) {
      try {
        const saved = await untilAborted(ahead, step);
        if (saved !== null) {
          this.answeredAhead.add(saved);
          return saved;
        }
      } catch (error) {
        if (step.aborted) throw error;
        if (this.ahead === ahead) this.ahead = null;
      }
    }
    return this.made.document.save(step);
  }

  /**
   * For `saved` when it is the save asked for ahead, which checked the file
   * when it ran: the plain save asked for now, which checks it now.
   */
  afreshFor(saved: SavedFile, step: AbortSignal): (() => Promise<SavedFile>) | undefined {
    return this.answeredAhead.has(saved) ? () => this.made.document.save(step) : undefined;
  }

  /** The judging stops and the halves go; a save in hand was queued before, so it still completes. */
  release(): void {
    this.blanks.stop();
    this.angles?.stop();
    this.made.document.release();
  }
}
