import { abortError, type DocumentPages } from "../engine/engine-protocol";
import type { ChosenFile } from "../model/handed-file";
import { CutFinder } from "./cut-finder";
import type { DocumentService, EngineDocument } from "./dependencies";
import { InkReader } from "./sheet-inks";
import { untilAborted } from "./until-aborted";

// A file's document in the engine, from its opening to its letting go, and
// the readings made on it: the finder of its sheets' gaps and the reader of
// their ink. It is opened once for whoever asks first and kept until the
// entry lets it go; a later call opens the file again. What the opening
// means for the row is the entry's, told through the hooks.

type Opened = DocumentPages<EngineDocument>;

export interface FileDocumentHooks {
  /** The engine is asked to open the file. */
  opening(): void;
  /** The opening failed, and not because the entry went. */
  failed(error: unknown): void;
  /** The file is open, its finder and its ink reader made. */
  opened(opened: Opened): void;
  /** The sheets whose gap is known already: the finder does not look again. */
  knownGaps(): number[];
  /** The finder found sheet `sheet`'s gap at `offsetMm`. */
  foundGap(sheet: number, offsetMm: number | null): void;
  /** The ink of a sheet was read. */
  inkRead(): void;
}

export class FileDocument {
  private readonly file: ChosenFile;
  private readonly engine: DocumentService;
  // The entry's life: once it aborts, nothing more is opened or kept.
  private readonly life: AbortSignal;
  private readonly hooks: FileDocumentHooks;
  private opening: Promise<Opened> | null = null;
  private openedNow: Opened | null = null;
  private finderNow: CutFinder | null = null;
  // The sheets' ink, read while the file is shown or for Crop; kept while it is not.
  private inkNow: InkReader | null = null;

  constructor(file: ChosenFile, engine: DocumentService, life: AbortSignal, hooks: FileDocumentHooks) {
    this.file = file;
    this.engine = engine;
    this.life = life;
    this.hooks = hooks;
  }

  /** The document, while it is open. */
  get opened(): Opened | null {
    return this.openedNow;
  }

  get finder(): CutFinder | null {
    return this.finderNow;
  }

  get inkReader(): InkReader | null {
    return this.inkNow;
  }

  /**
   * The file's document, opened on the first call and kept. Rejects with
   * why the file cannot be opened, or with an AbortError once `signal`
   * aborts; the opening itself goes on for whoever else waits.
   */
  open(signal?: AbortSignal): Promise<Opened> {
    if (this.opening === null) {
      this.opening = this.openOnce();
      // Whoever waits hears of a failure; nobody need be waiting.
      this.opening.catch(() => {});
    }
    return signal === undefined ? this.opening : untilAborted(this.opening, signal);
  }

  private async openOnce(): Promise<Opened> {
    const signal = this.life;
    this.hooks.opening();
    let opened: Opened;
    try {
      opened = await this.engine.open(this.file, signal);
    } catch (error) {
      if (!signal.aborted) this.hooks.failed(error);
      throw error;
    }
    if (signal.aborted) {
      opened.document.release();
      throw abortError(signal);
    }
    this.openedNow = opened;
    this.finderNow = new CutFinder(opened.pages.length, {
      findGap: (sheet, asked) => opened.document.findGap(sheet, asked),
      found: (sheet, offsetMm) => this.hooks.foundGap(sheet, offsetMm),
    }, this.hooks.knownGaps());
    this.inkNow ??= new InkReader(opened.pages, {
      inkOf: (sheet, asked) => this.open(asked).then(({ document }) => document.inkOf(sheet, asked)),
      read: () => this.hooks.inkRead(),
    });
    this.hooks.opened(opened);
    return opened;
  }

  /** The finder stops and goes, the ink reader stops, and the document goes; a later call opens the file again. */
  letGo(): void {
    this.finderNow?.stop();
    this.finderNow = null;
    this.inkNow?.stop();
    const opened = this.openedNow;
    this.openedNow = null;
    this.opening = null;
    opened?.document.release();
  }
}
