import { describe, expect, it } from "vitest";

import { EngineClient, type DocumentProxy, type WorkerPort } from "./engine-client";
import { isAbortError, type EngineCancel, type EngineMessage, type EngineRequest } from "./engine-protocol";

// A worker that answers only when told to, so that the tests can see what the
// client does with calls in hand.
class FakeWorker implements WorkerPort {
  static made: FakeWorker[] = [];
  received: (EngineRequest | EngineCancel)[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<EngineMessage>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;

  constructor() {
    FakeWorker.made.push(this);
  }
  postMessage(message: EngineRequest | EngineCancel) {
    this.received.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  answer(response: EngineMessage) {
    this.onmessage?.({ data: response } as MessageEvent<EngineMessage>);
  }
  requests() {
    return this.received.filter((m): m is EngineRequest => "method" in m);
  }
}

const DEFAULT_OPTIONS = {
  readingOrder: "left-to-right",
  keepSinglePages: false,
  booklet: false,
  cutOffsetMm: 0,
  sheetCutOffsetsMm: {},
} as const;

function setUp() {
  FakeWorker.made = [];
  const client = new EngineClient(() => new FakeWorker());
  return { client, worker: (n = 0) => FakeWorker.made[n]! };
}

const file = new Blob(["%PDF"]);

/** A document the worker opened as number `id`. */
async function opened(client: EngineClient, worker: () => FakeWorker, id: number): Promise<DocumentProxy> {
  const opening = client.open(file);
  worker().answer({ id: worker().requests().at(-1)!.id, ok: true, value: { document: id, pages: [], saving: "appended" } });
  return (await opening).document;
}

/** Resolves with what `promise` rejected with. */
const rejection = (promise: Promise<unknown>) => promise.then(() => expect.fail("it resolved"), (error: unknown) => error);

describe("EngineClient", () => {
  it("answers a call with the worker's value and names the worker a document lives in", async () => {
    const { client, worker } = setUp();
    const opening = client.open(file);
    const [request] = worker().requests();
    expect(request).toMatchObject({ method: "open", args: [file] });
    worker().answer({ id: request!.id, ok: true, value: { document: 7, pages: [{ width: 1, height: 2 }], provisionalFrom: 1, saving: "appended" } });
    const { document, ...rest } = await opening;
    expect(rest).toEqual({ pages: [{ width: 1, height: 2 }], provisionalFrom: 1, saving: "appended" });
    expect(document.id).toBe(7);
    expect(client.busy).toBe(false);
  });

  it("hands a document's saved split over as the worker sends it", async () => {
    const { client, worker } = setUp();
    const document = await opened(client, worker, 2);
    const saving = document.save();
    const request = worker().requests().at(-1);
    expect(request).toMatchObject({ method: "save", args: [2] });
    const value = { appended: new TextEncoder().encode("\nupdate").buffer };
    worker().answer({ id: request!.id, ok: true, value });
    expect(await saving).toEqual(value);
  });

  it("a save without hidden content hands its progress and pieces to the listener, in order, until it is aborted", async () => {
    const { client, worker } = setUp();
    const document = await opened(client, worker, 2);
    const heard: unknown[] = [];
    const listener = { progress: (progress: unknown) => heard.push(progress), piece: (bytes: ArrayBuffer) => heard.push(bytes.byteLength) };
    const saving = document.save(undefined, { removeHiddenContent: true }, listener);
    const request = worker().requests().at(-1)!;
    expect(request).toMatchObject({ method: "save", args: [2, { removeHiddenContent: true }] });
    worker().answer({ id: request.id, piece: new ArrayBuffer(5) });
    worker().answer({ id: request.id, progress: { done: 1, total: 2 } });
    worker().answer({ id: request.id, piece: new ArrayBuffer(3) });
    worker().answer({ id: request.id, ok: true, value: { wholeInPieces: 8 } });
    expect(await saving).toEqual({ wholeInPieces: 8 });
    expect(heard).toEqual([5, { done: 1, total: 2 }, 3]);

    // Aborted, it hears nothing more while the worker stops it.
    const step = new AbortController();
    heard.length = 0;
    const abandoned = document.save(step.signal, { removeHiddenContent: true }, listener);
    const second = worker().requests().at(-1)!;
    worker().answer({ id: second.id, progress: { done: 1, total: 2 } });
    step.abort();
    expect(isAbortError(await rejection(abandoned))).toBe(true);
    expect(worker().received.at(-1)).toEqual({ cancel: second.id });
    worker().answer({ id: second.id, piece: new ArrayBuffer(4) });
    worker().answer({ id: second.id, ok: false, message: "the work was abandoned" });
    expect(heard).toEqual([{ done: 1, total: 2 }]);
    expect(client.busy).toBe(false);
  });

  it("turns the worker's failure into an error with its message", async () => {
    const { client, worker } = setUp();
    const opening = client.open(file);
    worker().answer({ id: worker().requests()[0]!.id, ok: false, message: "no objects found" });
    await expect(opening).rejects.toThrow("no objects found");
  });

  it("abandoning ends the worker, rejects what was in hand, and starts afresh on the next call", async () => {
    const { client, worker } = setUp();
    const old = await opened(client, worker, 1);
    const opening = client.open(file);
    expect(client.busy).toBe(true);
    client.abandon();
    expect(worker(0).terminated).toBe(true);
    expect(isAbortError(await rejection(opening))).toBe(true);
    expect(client.busy).toBe(false);

    // Documents of the ended worker are gone: releasing one sends nothing,
    // and nothing asked about one starts a worker.
    old.release();
    expect(isAbortError(await rejection(old.render(0, 1, true)))).toBe(true);
    expect(isAbortError(await rejection(old.save()))).toBe(true);
    expect(FakeWorker.made).toHaveLength(1);
    void client.start();
    expect(FakeWorker.made).toHaveLength(2);
    expect(worker(1).requests().map((r) => r.method)).toEqual(["start"]);
  });

  it("an aborted preview rejects at once with an AbortError but keeps the worker busy until the worker lets it go", async () => {
    const { client, worker } = setUp();
    const starting = client.start();
    const document = await opened(client, worker, 1);
    const wanted = document.render(0, 1, true, new AbortController().signal);
    const step = new AbortController();
    const dropped = document.render(4, 1.5, false, step.signal);
    step.abort();
    const error = await rejection(dropped);
    expect(error).toBeInstanceOf(DOMException);
    expect((error as DOMException).name).toBe("AbortError");
    const [start, , visible, nearby] = worker().requests();
    expect(start!.priority, "commands before previews").toBeLessThan(visible!.priority);
    expect(visible!.priority, "visible pages before nearby ones").toBeLessThan(nearby!.priority);
    expect(worker().received.at(-1)).toEqual({ cancel: nearby!.id });

    const picture = new Blob(["jpeg"]);
    worker().answer({ id: start!.id, ok: true, value: undefined });
    worker().answer({ id: visible!.id, ok: true, value: picture });
    await starting;
    expect(await wanted).toBe(picture);
    expect(client.busy).toBe(true);
    worker().answer({ id: nearby!.id, ok: false, message: "cancelled" });
    expect(client.busy).toBe(false);
  });

  it("a document made by a call aborted while it ran is released when it arrives, and never handed out", async () => {
    const { client, worker } = setUp();
    const source = await opened(client, worker, 4);
    const step = new AbortController();
    const splitting = source.split(DEFAULT_OPTIONS, step.signal);
    const request = worker().requests().at(-1);
    step.abort();
    expect(isAbortError(await rejection(splitting))).toBe(true);
    expect(client.busy, "the worker is still splitting").toBe(true);
    worker().answer({ id: request!.id, ok: true, value: { document: 5, pages: [], provisionalFrom: 0, saving: "appended" } });
    expect(worker().requests().at(-1)).toMatchObject({ method: "release", args: [5] });

    // A call whose signal has already aborted is never sent.
    const sent = worker().received.length;
    expect(isAbortError(await rejection(client.open(file, step.signal)))).toBe(true);
    expect(worker().received).toHaveLength(sent);
  });

  it("a library still starting is not work in hand: nothing is ended for it", () => {
    const { client } = setUp();
    void client.start();
    expect(client.busy).toBe(false);
    void client.open(file);
    expect(client.busy).toBe(true);
  });

  it("a worker that cannot load fails every call in hand with its reason", async () => {
    const { client, worker } = setUp();
    const starting = client.start();
    worker().onerror?.({ message: "SyntaxError: unexpected token", preventDefault() {} } as ErrorEvent);
    await expect(starting).rejects.toThrow("SyntaxError: unexpected token");
  });
});
