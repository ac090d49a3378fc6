import { outputFileName } from "./output-name";

// The steps behind the split panel's three controls: choosing a file, Crop and
// Download. They live here, apart from the view, so that every guard, refusal
// and failure can be exercised without React and without the PDF library. The
// panel builds one workflow and hands it the document operations, the
// notifications, the browser facilities and two setters for its render state.

/** What the workflow needs from the document layer. */
export interface DocumentOperations<Doc> {
  open(bytes: ArrayBuffer): Doc;
  countPages(document: Doc): number;
  /** Renders one page and gives an object address for the image. */
  renderPreview(index: number, document: Doc): string;
  split(source: Doc): Doc;
  /** Writes the whole document and copies the bytes into a PDF blob. */
  save(document: Doc): Blob;
  /** Destroys the document now. */
  release(document: Doc): void;
}

export interface Notifications {
  loading(message: string): string;
  success(message: string): unknown;
  error(message: string): unknown;
  dismiss(id: string): unknown;
}

export interface PageFacilities {
  readFile(file: File): Promise<ArrayBuffer>;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  /** Activates a link that is not in the page, carrying a download name. */
  startDownload(url: string, fileName: string): void;
  /** Runs `callback` once, `ms` milliseconds from now. */
  later(callback: () => void, ms: number): void;
}

/** The panel's render state, set by the workflow. */
export interface PreviewState {
  setSourcePreviews(urls: readonly string[]): void;
  setSplitPreviews(urls: readonly string[]): void;
}

export interface WorkflowParts<Doc> {
  documents: DocumentOperations<Doc>;
  notify: Notifications;
  page: PageFacilities;
  previews: PreviewState;
}

export const messages = {
  loading: "Loading PDF file...",
  noFile: "Please select a file!",
  loaded: "Loaded successfully!",
  noSource: "Please upload a PDF file first!",
  alreadyCropped: "Already cropped!",
  cropping: "Cropping PDF file...",
  cropped: "Cropped successfully!",
  notCropped: "Please crop the PDF file first!",
  loadFailed: (reason: string) => `Failed to load PDF file: ${reason}`,
  cropFailed: (reason: string) => `Failed to crop PDF file: ${reason}`,
  saveFailed: (reason: string) => `Failed to save PDF file: ${reason}`,
} as const;

// How long a download's object address outlives the click. Engines take hold of
// the blob at different moments after the link is activated (some only once the
// download request has gone out), so revoking in the same task can cancel the
// download; a generous delay costs nothing but the blob's memory meanwhile.
export const DOWNLOAD_ADDRESS_LIFETIME_MS = 40_000;

export function failureReason(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return String(error);
}

export class SplitWorkflow<Doc> {
  // Plain values: the handlers read and write them, and changing them renders nothing.
  private sourceFile: File | null = null;
  private sourceDocument: Doc | null = null;
  private splitDocument: Doc | null = null;
  // The addresses on screen, kept so that they can be revoked when replaced.
  private sourcePreviews: readonly string[] = [];
  private splitPreviews: readonly string[] = [];
  // Counts file choices; a read that completes after a newer choice is stale.
  private latestChoice = 0;

  private readonly parts: WorkflowParts<Doc>;

  constructor(parts: WorkflowParts<Doc>) {
    this.parts = parts;
  }

  /**
   * The file input's selection changed. Returns when the chosen file has been
   * read and opened (or refused), which only tests wait for.
   */
  async chooseFiles(files: ArrayLike<File> | null | undefined): Promise<void> {
    const { notify, page } = this.parts;
    const loadingId = notify.loading(messages.loading);
    if (!files || files.length === 0) {
      notify.dismiss(loadingId);
      notify.error(messages.noFile);
      return;
    }

    const file = files[0];
    const choice = ++this.latestChoice;
    this.sourceFile = file;
    this.clearDocumentsAndPreviews();

    let bytes: ArrayBuffer;
    try {
      bytes = await page.readFile(file);
    } catch (error) {
      notify.dismiss(loadingId);
      if (choice === this.latestChoice) notify.error(messages.loadFailed(failureReason(error)));
      return;
    }
    // A newer choice (or the panel going away) overtook this read: the latest
    // choice wins and this one ends quietly.
    if (choice !== this.latestChoice) {
      notify.dismiss(loadingId);
      return;
    }

    let opened: { document: Doc; previews: string[] };
    try {
      opened = this.openWithPreviews(bytes);
    } catch (error) {
      notify.dismiss(loadingId);
      notify.error(messages.loadFailed(failureReason(error)));
      return;
    }
    this.sourceDocument = opened.document;
    this.showSourcePreviews(opened.previews);
    notify.dismiss(loadingId);
    notify.success(messages.loaded);
  }

  crop(): void {
    const { notify } = this.parts;
    const source = this.sourceDocument;
    if (source === null) {
      notify.error(messages.noSource);
      return;
    }
    if (this.splitDocument !== null) {
      notify.error(messages.alreadyCropped);
      return;
    }

    const loadingId = notify.loading(messages.cropping);
    let built: { document: Doc; previews: string[] };
    try {
      built = this.splitWithPreviews(source);
    } catch (error) {
      notify.dismiss(loadingId);
      notify.error(messages.cropFailed(failureReason(error)));
      return;
    }
    this.splitDocument = built.document;
    this.showSplitPreviews(built.previews);
    notify.dismiss(loadingId);
    notify.success(messages.cropped);
  }

  download(): void {
    const { notify, page, documents } = this.parts;
    const split = this.splitDocument;
    if (split === null || this.sourceFile === null) {
      notify.error(messages.notCropped);
      return;
    }

    let blob: Blob;
    try {
      blob = documents.save(split);
    } catch (error) {
      notify.error(messages.saveFailed(failureReason(error)));
      return;
    }
    const url = page.createObjectURL(blob);
    try {
      page.startDownload(url, outputFileName(this.sourceFile.name));
    } finally {
      page.later(() => page.revokeObjectURL(url), DOWNLOAD_ADDRESS_LIFETIME_MS);
    }
  }

  /** The panel is going away: a read in flight ends quietly, and everything held is let go. */
  dispose(): void {
    this.latestChoice++;
    this.releaseDocuments();
    for (const url of [...this.sourcePreviews, ...this.splitPreviews]) this.parts.page.revokeObjectURL(url);
    this.sourcePreviews = [];
    this.splitPreviews = [];
  }

  private openWithPreviews(bytes: ArrayBuffer): { document: Doc; previews: string[] } {
    const { documents } = this.parts;
    const document = documents.open(bytes);
    try {
      return { document, previews: this.renderAll(document) };
    } catch (error) {
      documents.release(document);
      throw error;
    }
  }

  private splitWithPreviews(source: Doc): { document: Doc; previews: string[] } {
    const { documents } = this.parts;
    const document = documents.split(source);
    try {
      return { document, previews: this.renderAll(document) };
    } catch (error) {
      documents.release(document);
      throw error;
    }
  }

  /** Previews every page in order; on a failure, the addresses already made are revoked. */
  private renderAll(document: Doc): string[] {
    const { documents, page } = this.parts;
    const previews: string[] = [];
    try {
      const count = documents.countPages(document);
      for (let index = 0; index < count; index++) previews.push(documents.renderPreview(index, document));
      return previews;
    } catch (error) {
      for (const url of previews) page.revokeObjectURL(url);
      throw error;
    }
  }

  private clearDocumentsAndPreviews(): void {
    this.releaseDocuments();
    this.showSourcePreviews([]);
    this.showSplitPreviews([]);
  }

  private releaseDocuments(): void {
    const { documents } = this.parts;
    const source = this.sourceDocument;
    const split = this.splitDocument;
    this.sourceDocument = null;
    this.splitDocument = null;
    if (split !== null) documents.release(split);
    if (source !== null) documents.release(source);
  }

  private showSourcePreviews(urls: string[]): void {
    const replaced = this.sourcePreviews;
    this.sourcePreviews = urls;
    this.parts.previews.setSourcePreviews(urls);
    for (const url of replaced) this.parts.page.revokeObjectURL(url);
  }

  private showSplitPreviews(urls: string[]): void {
    const replaced = this.splitPreviews;
    this.splitPreviews = urls;
    this.parts.previews.setSplitPreviews(urls);
    for (const url of replaced) this.parts.page.revokeObjectURL(url);
  }
}
