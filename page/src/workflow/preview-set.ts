// The previews of one document, made when they are wanted. A grid says which
// pages are near the visible area and at what scale; this asks the engine for
// those (visible ones first), keeps the object addresses of the pictures,
// drops requests for pages that moved away, and gives everything back when the
// document is replaced. Plain logic with a subscribe function, so the grid
// only renders what it reads here.

import { isAbortError } from "../engine/engine-protocol";
import type { PageSize } from "../model/page-size";

export type PreviewStatus =
  | { state: "empty" }
  | { state: "waiting" }
  | { state: "ready"; url: string }
  | { state: "failed" };

export interface PreviewSetDependencies {
  /** Renders page `index` at `scale` pixels per point; rejects with an AbortError once `signal` aborts. */
  render(index: number, scale: number, visible: boolean, signal: AbortSignal): Promise<Blob>;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  /** A page's preview failed; called once per page. */
  failed(index: number, error: unknown): void;
}

interface Entry {
  status: PreviewStatus;
  /** The scale of the picture shown; 0 while there is none. */
  shownScale: number;
  /** The request on its way, if any (aborted when it is no longer wanted), with its scale and urgency. */
  job: AbortController | null;
  jobScale: number;
  jobVisible: boolean;
}

const EMPTY: PreviewStatus = { state: "empty" };

export class PreviewSet {
  private pageSizes: readonly PageSize[];
  private readonly entries = new Map<number, Entry>();
  private readonly listeners = new Set<() => void>();
  private readonly uses: PreviewSetDependencies;
  private disposed = false;

  constructor(pages: readonly PageSize[], uses: PreviewSetDependencies) {
    this.pageSizes = pages;
    this.uses = uses;
  }

  /** Every page's displayed size; a new array whenever one is corrected. */
  get pages(): readonly PageSize[] {
    return this.pageSizes;
  }

  /** The sizes of the pages from `from` on, now known; listeners hear of it when any differs from before. */
  correctSizes(from: number, sizes: readonly PageSize[]): void {
    if (this.disposed) return;
    const differs = sizes.some((size, i) => {
      const known = this.pageSizes[from + i];
      return known !== undefined && (known.width !== size.width || known.height !== size.height);
    });
    if (!differs) return;
    const pages = [...this.pageSizes];
    sizes.forEach((size, i) => {
      if (from + i < pages.length) pages[from + i] = size;
    });
    this.pageSizes = pages;
    this.changed();
  }

  status(index: number): PreviewStatus {
    return this.entries.get(index)?.status ?? EMPTY;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /**
   * Page `index` is near the visible area (or in it) and is shown `scale`
   * pixels per point. Does nothing when a picture at least that sharp is
   * there or on its way with at least this urgency; a failed page is not
   * tried again.
   */
  want(index: number, scale: number, visible: boolean): void {
    if (this.disposed || index < 0 || index >= this.pages.length) return;
    let entry = this.entries.get(index);
    if (entry?.status.state === "failed") return;
    if (entry && entry.shownScale >= scale) return;
    if (entry?.job && entry.jobScale >= scale && (entry.jobVisible || !visible)) return;
    entry?.job?.abort();
    if (!entry) {
      entry = { status: { state: "waiting" }, shownScale: 0, job: null, jobScale: 0, jobVisible: false };
      this.entries.set(index, entry);
      this.changed();
    }
    const current = entry;
    const job = new AbortController();
    Object.assign(current, { job, jobScale: scale, jobVisible: visible });
    this.uses.render(index, scale, visible, job.signal).then(
      (blob) => this.arrived(current, job, blob),
      (error) => this.refused(index, current, job, error),
    );
  }

  /** Page `index` is drawn otherwise now: made again as sharp as it was wanted, the old picture shown meanwhile. */
  redraw(index: number): void {
    const entry = this.entries.get(index);
    if (this.disposed || !entry) return;
    const [scale, visible] = [Math.max(entry.shownScale, entry.jobScale), entry.job === null || entry.jobVisible];
    entry.job?.abort();
    entry.job = null;
    entry.shownScale = 0;
    if (entry.status.state === "failed") entry.status = { state: "waiting" };
    this.want(index, scale, visible);
  }

  /** Page `index` moved away from the visible area: a picture not yet made is no longer wanted. */
  unwant(index: number): void {
    const entry = this.entries.get(index);
    if (!entry?.job) return;
    entry.job.abort();
    entry.job = null;
    if (entry.status.state === "waiting") {
      this.entries.delete(index);
      this.changed();
    }
  }

  /** Cancels everything waiting and revokes every address; later answers are thrown away. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    for (const entry of this.entries.values()) {
      entry.job?.abort();
      if (entry.status.state === "ready") this.uses.revokeObjectURL(entry.status.url);
    }
    this.entries.clear();
    this.listeners.clear();
  }

  // An aborted request's answer is no longer wanted, whenever it comes.
  private arrived(entry: Entry, job: AbortController, blob: Blob): void {
    if (job.signal.aborted) return;
    const replaced = entry.status;
    entry.job = null;
    entry.shownScale = entry.jobScale;
    entry.status = { state: "ready", url: this.uses.createObjectURL(blob) };
    if (replaced.state === "ready") this.uses.revokeObjectURL(replaced.url);
    this.changed();
  }

  private refused(index: number, entry: Entry, job: AbortController, error: unknown): void {
    if (job.signal.aborted) return;
    entry.job = null;
    // The engine let the request go (it was ended): no failure of the page's.
    if (isAbortError(error)) {
      if (entry.status.state === "waiting") this.entries.delete(index);
      this.changed();
      return;
    }
    if (entry.status.state === "ready") this.uses.revokeObjectURL(entry.status.url);
    entry.status = { state: "failed" };
    entry.shownScale = 0;
    this.changed();
    this.uses.failed(index, error);
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
