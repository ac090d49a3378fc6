import { describe, expect, it } from "vitest";

import { EngineClient, type WorkerPort } from "./engine-client";
import { isAbortError, type EngineCancel, type EngineRequest, type EngineResponse } from "./engine-protocol";

// A worker that answers only when told to, so that the tests can see what the
// client does with calls in hand.
class FakeWorker implements WorkerPort {
  static made: FakeWorker[] = [];
  received: (EngineRequest | EngineCancel)[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<EngineResponse>) => void) | null = null;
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
  answer(response: EngineResponse) {
    this.onmessage?.({ data: response } as MessageEvent<EngineResponse>);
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

/** Resolves with what `promise` rejected with. */
const rejection = (promise: Promise<unknown>) => promise.then(() => expect.fail("it resolved"), (error: unknown) => error);

describe("EngineClient", () => {
  it("answers a call with the worker's value and names the worker a document lives in", async () => {
    const { client, worker } = setUp();
    const opening = client.open(file);
    const [request] = worker().requests();
    expect(request).toMatchObject({ method: "open", args: [file] });
    worker().answer({ id: request!.id, ok: true, value: { document: 7, pages: [{ width: 1, height: 2 }], provisionalFrom: 1, saving: "appended" } });
    expect(await opening).toEqual({ document: { generation: 1, id: 7 }, pages: [{ width: 1, height: 2 }], provisionalFrom: 1, saving: "appended" });
    expect(client.busy).toBe(false);
  });

  it.each([
    ["an update goes after the file itself", { appended: "\nupdate" }, "%PDF-1.7 chosen\nupdate"],
    ["a file written whole is the file", { whole: "%PDF-1.7 saved" }, "%PDF-1.7 saved"],
  ])("makes the saved split into a PDF Blob: %s", async (_, answer, expected) => {
    const { client, worker } = setUp();
    const chosen = new Blob(["%PDF-1.7 chosen"]);
    const saving = client.save({ generation: 1, id: 2 }, chosen);
    const [request] = worker().requests();
    expect(request).toMatchObject({ method: "save", args: [2] });
    const bytes = (text: string) => new TextEncoder().encode(text).buffer;
    const value = "appended" in answer ? { appended: bytes(answer.appended!) } : { whole: bytes(answer.whole!) };
    worker().answer({ id: request!.id, ok: true, value });
    const blob = await saving;
    expect([blob.type, await blob.text()]).toEqual(["application/pdf", expected]);
  });

  it("turns the worker's failure into an error with its message", async () => {
    const { client, worker } = setUp();
    // A document of a worker that is no more: nothing is sent.
    expect(isAbortError(await rejection(client.save({ generation: 0, id: 3 }, file)))).toBe(true);
    expect(FakeWorker.made).toEqual([]);
    const opening = client.open(file);
    worker().answer({ id: worker().requests()[0]!.id, ok: false, message: "no objects found" });
    await expect(opening).rejects.toThrow("no objects found");
  });

  it("abandoning ends the worker, rejects what was in hand, and starts afresh on the next call", async () => {
    const { client, worker } = setUp();
    const opening = client.open(file);
    const old = { generation: 1, id: 1 };
    expect(client.busy).toBe(true);
    client.abandon();
    expect(worker(0).terminated).toBe(true);
    expect(isAbortError(await rejection(opening))).toBe(true);
    expect(client.busy).toBe(false);

    // Documents of the ended worker are gone: releasing one sends nothing.
    client.release(old);
    expect(isAbortError(await rejection(client.render(old, 0, 1, true)))).toBe(true);
    void client.start();
    expect(FakeWorker.made).toHaveLength(2);
    expect(worker(1).requests().map((r) => r.method)).toEqual(["start"]);
  });

  it("an aborted preview rejects at once with an AbortError but keeps the worker busy until the worker lets it go", async () => {
    const { client, worker } = setUp();
    const starting = client.start();
    const wanted = client.render({ generation: 1, id: 1 }, 0, 1, true, new AbortController().signal);
    const step = new AbortController();
    const dropped = client.render({ generation: 1, id: 1 }, 4, 1.5, false, step.signal);
    step.abort();
    const error = await rejection(dropped);
    expect(error).toBeInstanceOf(DOMException);
    expect((error as DOMException).name).toBe("AbortError");
    const [start, visible, nearby] = worker().requests();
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
    const step = new AbortController();
    const splitting = client.split({ generation: 1, id: 4 }, DEFAULT_OPTIONS, step.signal);
    const [request] = worker().requests();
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
