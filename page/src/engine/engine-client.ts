// The page's side of the document engine: typed calls that become messages to
// the worker, and answers that settle them. The page's thread never loads the
// library and never waits on it.
//
// The library cannot be interrupted, so work that is no longer wanted (a
// file replaced while it is still being opened, a page whose drawing never
// ends) is abandoned by ending the worker; the next call starts a fresh one.
// Documents live in a worker, so a document reference names the worker it
// belongs to, and releasing one whose worker has ended does nothing.
import {
  PRIORITY,
  type EngineCancel,
  type EngineMethod,
  type EngineOperations,
  type EngineRequest,
  type EngineResponse,
  type OpenedDocument,
  type PageSize,
} from "./engine-protocol";
import { blobInPieces } from "./blob-in-pieces";
import type { SplitOptions } from "./engine-protocol";

export interface DocumentRef {
  readonly worker: number;
  readonly id: number;
}

/** A call whose result may stop being wanted before it starts. */
export interface Cancellable<T> {
  promise: Promise<T>;
  cancel(): void;
}

/** The engine was ended while this call was waiting or running. */
export class AbandonedError extends Error {
  constructor() {
    super("the work was abandoned");
    this.name = "AbandonedError";
  }
}

/** The worker as the client uses it; a real Worker in the page. */
export interface WorkerPort {
  postMessage(message: EngineRequest | EngineCancel): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<EngineResponse>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: unknown): void;
  /** Cancelled: its caller has its answer, but the worker has not yet let it go. */
  cancelled: boolean;
  /** Starting the library: work that ends by itself and holds no document. */
  starting: boolean;
}

export class EngineClient {
  private worker: WorkerPort | null = null;
  // Names the worker that is running, or the one the next call will start.
  private generation = 1;
  private nextId = 0;
  private pending = new Map<number, Pending>();
  private readonly createWorker: () => WorkerPort;

  constructor(createWorker: () => WorkerPort) {
    this.createWorker = createWorker;
  }

  /** Starts the worker and the library in it; rejects with the library's message if it cannot start. */
  start(): Promise<void> {
    return this.call("start", []).promise;
  }

  open(file: Blob): Promise<OpenedDocument<DocumentRef>> {
    return this.opening(this.call("open", [file]));
  }

  split(source: DocumentRef, options: SplitOptions): Promise<OpenedDocument<DocumentRef>> {
    if (source.worker !== this.generation) return gone<OpenedDocument<DocumentRef>>().promise;
    return this.opening(this.call("split", [source.id, options]));
  }

  // A document opened in the worker, named by the worker it lives in.
  private async opening({ promise, worker }: { promise: Promise<OpenedDocument>; worker: number }): Promise<OpenedDocument<DocumentRef>> {
    const opened = await promise;
    return { ...opened, document: { worker, id: opened.document } };
  }

  render(document: DocumentRef, index: number, scale: number, visible: boolean): Cancellable<Blob> {
    if (document.worker !== this.generation) return gone();
    return this.call("render", [document.id, index, scale], visible ? PRIORITY.visible : PRIORITY.nearby);
  }

  /**
   * The saved split of `file`. An update is put after the file itself, which
   * the Blob refers to rather than copies; a file written whole is made into
   * a Blob without stopping the page for long.
   */
  async save(document: DocumentRef, file: Blob): Promise<Blob> {
    if (document.worker !== this.generation) return gone<Blob>().promise;
    const saved = await this.call("save", [document.id]).promise;
    if ("update" in saved) return new Blob([file, saved.update], { type: "application/pdf" });
    return blobInPieces(saved.whole, "application/pdf");
  }

  /** Lets a document go. Harmless for a document of an ended worker, and never waited on. */
  release(document: DocumentRef): void {
    if (document.worker !== this.generation || this.worker === null) return;
    this.call("release", [document.id]).promise.catch(() => {});
  }

  /**
   * True while the worker has any call of ours that it has not answered,
   * including cancelled ones it has not yet dropped: one of them may be
   * running, and the library cannot be interrupted. Starting the library
   * does not count: it ends by itself, and ending the worker would only
   * start it all over again.
   */
  get busy(): boolean {
    for (const call of this.pending.values()) if (!call.starting) return true;
    return false;
  }

  isAbandoned(error: unknown): boolean {
    return error instanceof AbandonedError;
  }

  /**
   * Ends the worker and everything in it. Every call still waiting rejects
   * with AbandonedError, and every document it held is gone. The next call
   * starts a fresh worker.
   */
  abandon(): void {
    const worker = this.worker;
    if (worker === null) return;
    this.worker = null;
    this.generation++;
    worker.onmessage = null;
    worker.onerror = null;
    worker.terminate();
    this.failAll(() => new AbandonedError());
  }

  private call<M extends EngineMethod>(
    method: M,
    args: Parameters<EngineOperations[M]>,
    priority: number = PRIORITY.command,
  ): Cancellable<ReturnType<EngineOperations[M]>> & { worker: number } {
    const worker = this.ensureWorker();
    const id = ++this.nextId;
    const promise = new Promise<ReturnType<EngineOperations[M]>>((resolve, reject) => {
      this.pending.set(id, {
        resolve: resolve as (value: unknown) => void,
        reject,
        cancelled: false,
        starting: method === "start",
      });
    });
    worker.postMessage({ id, method, args, priority });
    const generation = this.generation;
    return {
      promise,
      worker: generation,
      cancel: () => {
        // Only a call of the running worker can still be waiting there.
        const pending = this.pending.get(id);
        if (this.worker !== worker || !pending || pending.cancelled) return;
        pending.cancelled = true;
        pending.reject(new AbandonedError());
        worker.postMessage({ cancel: id });
      },
    };
  }

  private ensureWorker(): WorkerPort {
    if (this.worker !== null) return this.worker;
    const worker = this.createWorker();
    worker.onmessage = (event) => this.settle(event.data);
    // A worker whose script cannot load or run says so only here; nothing it
    // was asked will be answered.
    worker.onerror = (event) => {
      event.preventDefault?.();
      const message = event.message || "the document engine could not be loaded";
      this.failAll(() => new Error(message));
    };
    this.worker = worker;
    return worker;
  }

  private settle(response: EngineResponse): void {
    const pending = this.pending.get(response.id);
    if (!pending) return;
    this.pending.delete(response.id);
    // A cancelled call's caller already has its answer.
    if (pending.cancelled) return;
    if (response.ok) pending.resolve(response.value);
    else pending.reject(new Error(response.message));
  }

  private failAll(error: () => Error): void {
    const pending = this.pending;
    this.pending = new Map();
    for (const call of pending.values()) if (!call.cancelled) call.reject(error());
  }

  /**
   * Where the blank band between the two pages of page `index` lies (see
   * EngineOperations.findGap), asked behind every command and every visible
   * preview.
   */
  findGap(document: DocumentRef, index: number): Cancellable<number | null> {
    if (document.worker !== this.generation) return gone();
    return this.call("findGap", [document.id, index], PRIORITY.nearby);
  }

  /** The sizes of pages not yet known when the document opened, asked behind commands and visible previews. */
  pageSizes(document: DocumentRef, from: number, count: number): Cancellable<PageSize[]> {
    if (document.worker !== this.generation) return gone();
    return this.call("pageSizes", [document.id, from, count], PRIORITY.nearby);
  }
}

function gone<T>(): Cancellable<T> {
  return { promise: Promise.reject(new AbandonedError()), cancel() {} };
}

/** The engine in a module worker, served from the application's own origin. */
export function createEngineWorker(): WorkerPort {
  return new Worker(new URL("./engine-worker.ts", import.meta.url), { type: "module", name: "document-engine" }) as WorkerPort;
}
