// The page's side of the document engine: typed calls that become messages to
// the worker, and answers that settle them. The page's thread never loads the
// library and never waits on it.
//
// Every call but start takes an AbortSignal. When it aborts, the call rejects
// at once with an AbortError; a call the worker has not started is dropped
// there, and one it is running (the library cannot be interrupted) runs to its
// end unheard, a document it makes being released as soon as it arrives. Work
// that may never end (a file replaced while it is still being opened, a page
// whose drawing never ends) is ended with the worker: abandon(); the next call
// starts a fresh one. Documents live in a worker: each is held on the page
// through a DocumentProxy, which knows which worker (which generation of the
// client's worker) its document lives in.
import type { SheetInk } from "../model/cut-ink";
import type { HandedFile } from "../model/handed-file";
import type { PageSize } from "../model/page-size";
import type { SplitOptions } from "../model/split-options";
import {
  abortError,
  PRIORITY,
  type EngineAnswer,
  type EngineCancel,
  type EngineMessage,
  type EngineMethod,
  type EngineOperations,
  type EngineRequest,
  type EngineResponse,
  type DocumentPages,
  type SavedFile,
  type SaveListener,
  type SaveOptions,
} from "./engine-protocol";

/** The worker as the client uses it; a real Worker in the page. */
export interface WorkerPort {
  postMessage(message: EngineRequest | EngineCancel): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<EngineMessage>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

interface Pending {
  method: EngineMethod;
  resolve(value: unknown): void;
  reject(error: unknown): void;
  /** Aborted: its caller has its answer, but the worker has not yet let it go. */
  aborted: boolean;
  /** Hears what the call says before its answer (a save's progress and pieces). */
  listener: SaveListener | undefined;
  /** Stops listening to the call's signal once the call is settled. */
  detach(): void;
}

export class EngineClient {
  private port: WorkerPort | null = null;
  // Counts the workers: names the one running, or the one the next call will start.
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

  open(file: Blob | HandedFile, signal?: AbortSignal): Promise<DocumentPages<DocumentProxy>> {
    return this.opening(this.call("open", [file], { signal }));
  }

  // A document opened in the worker, named by the worker it lives in.
  private async opening({ promise, generation }: Call<DocumentPages>): Promise<DocumentPages<DocumentProxy>> {
    const opened = await promise;
    return { ...opened, document: new DocumentProxy(this.channel, generation, opened.document) };
  }

  // What a document's proxy asks the client for: a call, and whether the
  // worker its document lives in still runs.
  private readonly channel: Channel = {
    alive: (generation) => generation === this.generation && this.port !== null,
    current: (generation) => generation === this.generation,
    call: (method, args, options) => this.call(method, args, options),
    opening: (call) => this.opening(call),
  };

  /**
   * True while the worker has any call of ours that it has not answered,
   * including aborted ones it has not yet dropped: one of them may be
   * running, and the library cannot be interrupted. Starting the library
   * does not count: it ends by itself, and ending the worker would only
   * start it all over again.
   */
  get busy(): boolean {
    for (const call of this.pending.values()) if (call.method !== "start") return true;
    return false;
  }

  /**
   * Ends the worker and everything in it. Every call still waiting rejects
   * with an AbortError, and every document it held is gone. The next call
   * starts a fresh worker.
   */
  abandon(): void {
    const port = this.port;
    if (port === null) return;
    this.port = null;
    this.generation++;
    port.onmessage = null;
    port.onerror = null;
    port.terminate();
    this.failAll(() => abortError());
  }

  private call<M extends EngineMethod>(
    method: M,
    args: Parameters<EngineOperations[M]>,
    { priority = PRIORITY.command, signal, listener }: CallOptions = {},
  ): Call<EngineAnswer<M>> {
    if (signal?.aborted) return { promise: Promise.reject(abortError(signal)), generation: this.generation };
    const port = this.ensurePort();
    const id = ++this.nextId;
    const onAbort = () => {
      // Only a call of the running worker can still be waiting there.
      const pending = this.pending.get(id);
      if (this.port !== port || !pending || pending.aborted) return;
      pending.aborted = true;
      pending.reject(abortError(signal));
      port.postMessage({ cancel: id });
    };
    const promise = new Promise<EngineAnswer<M>>((resolve, reject) => {
      this.pending.set(id, {
        method,
        resolve: resolve as (value: unknown) => void,
        reject,
        aborted: false,
        listener,
        detach: () => signal?.removeEventListener("abort", onAbort),
      });
    });
    signal?.addEventListener("abort", onAbort, { once: true });
    port.postMessage({ id, method, args, priority });
    return { promise, generation: this.generation };
  }

  private ensurePort(): WorkerPort {
    if (this.port !== null) return this.port;
    const port = this.createWorker();
    port.onmessage = (event) => this.settle(event.data);
    // A worker whose script cannot load or run says so only here; nothing it
    // was asked will be answered.
    port.onerror = (event) => {
      event.preventDefault?.();
      const message = event.message || "the document engine could not be loaded";
      this.failAll(() => new Error(message));
    };
    this.port = port;
    return port;
  }

  private settle(message: EngineMessage): void {
    if (!("ok" in message)) {
      this.hear(message);
      return;
    }
    const response: EngineResponse = message;
    const pending = this.pending.get(response.id);
    if (!pending) return;
    this.pending.delete(response.id);
    pending.detach();
    if (pending.aborted) {
      // Its caller already has its answer; a document made all the same is let go.
      if (response.ok && (pending.method === "open" || pending.method === "split")) {
        this.call("release", [(response.value as DocumentPages).document]).promise.catch(() => {});
      }
      return;
    }
    if (response.ok) pending.resolve(response.value);
    else pending.reject(new Error(response.message));
  }

  // What a running call says before its answer goes to its listener, unless
  // the call was aborted: its caller has stopped listening.
  private hear(news: Exclude<EngineMessage, EngineResponse>): void {
    const pending = this.pending.get(news.id);
    if (!pending || pending.aborted) return;
    if ("progress" in news) pending.listener?.progress?.(news.progress);
    else pending.listener?.piece?.(news.piece);
  }

  private failAll(error: () => unknown): void {
    const pending = this.pending;
    this.pending = new Map();
    for (const call of pending.values()) {
      call.detach();
      if (!call.aborted) call.reject(error());
    }
  }
}

interface CallOptions {
  priority?: number;
  signal?: AbortSignal | undefined;
  listener?: SaveListener | undefined;
}

/** A call on its way, with the generation of the worker that was asked. */
interface Call<T> {
  promise: Promise<T>;
  generation: number;
}

interface Channel {
  /** Whether the worker of `generation` runs now. */
  alive(generation: number): boolean;
  /** Whether `generation` names the worker that runs now, or the one the next call starts. */
  current(generation: number): boolean;
  call<M extends EngineMethod>(method: M, args: Parameters<EngineOperations[M]>, options?: CallOptions): Call<EngineAnswer<M>>;
  opening(call: Call<DocumentPages>): Promise<DocumentPages<DocumentProxy>>;
}

/**
 * A document that lives in the worker, as the page holds it. It knows the
 * worker it lives in: once that worker has ended, the document went with it,
 * every call about it rejects with an AbortError and releasing it does
 * nothing.
 */
export class DocumentProxy {
  private readonly channel: Channel;
  private readonly generation: number;
  /** The document's number inside the worker. */
  readonly id: number;

  constructor(channel: Channel, generation: number, id: number) {
    this.channel = channel;
    this.generation = generation;
    this.id = id;
  }

  /** Works out the halves of this file's pages, as the options ask. */
  split(options: SplitOptions, signal?: AbortSignal): Promise<DocumentPages<DocumentProxy>> {
    if (!this.channel.current(this.generation)) return gone();
    return this.channel.opening(this.channel.call("split", [this.id, options], { signal }));
  }

  render(index: number, scale: number, visible: boolean, signal?: AbortSignal): Promise<Blob> {
    return this.ask("render", [this.id, index, scale], { priority: visible ? PRIORITY.visible : PRIORITY.nearby, signal });
  }

  /**
   * The saved split, its bytes moved from the worker rather than copied.
   * With `removeHiddenContent`, the file comes to `listener` in pieces, in
   * order, with the progress between them, and the answer is its length; an
   * abort stops such a save at the next page.
   */
  save(signal?: AbortSignal, options?: SaveOptions, listener?: SaveListener): Promise<SavedFile> {
    return this.ask("save", options ? [this.id, options] : [this.id], { signal, listener });
  }

  /**
   * Where the blank band between the two pages of sheet `sheet` lies (see
   * EngineOperations.findGap), asked behind every command and every visible
   * preview.
   */
  findGap(sheet: number, signal?: AbortSignal): Promise<number | null> {
    return this.ask("findGap", [this.id, sheet], { priority: PRIORITY.nearby, signal });
  }

  /** Whether page `page` of a split holds no ink (see EngineOperations.isBlankPage), asked behind commands and visible previews. */
  isBlankPage(page: number, signal?: AbortSignal): Promise<boolean> {
    return this.ask("isBlankPage", [this.id, page], { priority: PRIORITY.nearby, signal });
  }

  /** The angle page `page` of a split was scanned at (see EngineOperations.halfAngle), asked behind commands and visible previews. */
  halfAngle(page: number, signal?: AbortSignal): Promise<number | null> {
    return this.ask("halfAngle", [this.id, page], { priority: PRIORITY.nearby, signal });
  }

  /** Page `page` of a split turned by `degrees` set by hand, or by its angle found when null. */
  setHalfAngle(page: number, degrees: number | null): Promise<void> {
    return this.ask("setHalfAngle", [this.id, page, degrees], { priority: PRIORITY.command });
  }

  /** Where a cut of sheet `sheet` would cross its ink (see EngineOperations.inkOf), asked behind every preview. */
  inkOf(sheet: number, signal?: AbortSignal): Promise<SheetInk> {
    return this.ask("inkOf", [this.id, sheet], { priority: PRIORITY.behind, signal });
  }

  /** The sizes of pages not yet known when the document opened, asked behind commands and visible previews. */
  pageSizes(from: number, count: number, signal?: AbortSignal): Promise<PageSize[]> {
    return this.ask("pageSizes", [this.id, from, count], { priority: PRIORITY.nearby, signal });
  }

  /** Lets the document go. Harmless once its worker has ended, and never waited on. */
  release(): void {
    if (!this.channel.alive(this.generation)) return;
    this.channel.call("release", [this.id]).promise.catch(() => {});
  }

  private ask<M extends EngineMethod>(
    method: M,
    args: Parameters<EngineOperations[M]>,
    options: CallOptions,
  ): Promise<EngineAnswer<M>> {
    if (!this.channel.current(this.generation)) return gone();
    return this.channel.call(method, args, options).promise;
  }
}

// A call about a document of a worker that has ended: the document went with it.
function gone<T>(): Promise<T> {
  return Promise.reject(abortError());
}

/** The engine in a module worker, served from the application's own origin. */
export function createEngineWorker(): WorkerPort {
  return new Worker(new URL("./engine-worker.ts", import.meta.url), { type: "module", name: "document-engine" }) as WorkerPort;
}
