import { afterEach, describe, expect, it, vi } from "vitest";

import { PRIORITY, type EngineMessage, type EngineRequest, type SaveReport } from "./engine-protocol";

// The worker's entry with the worker's global scope and the document engine
// stood in for: the engine records what it runs.
const ran: string[] = [];

vi.mock("./start-engine", () => ({
  startEngine: async () => ({
    start() {},
    render(_document: number, index: number) {
      ran.push(`render ${index}`);
      return new Blob([`page ${index}`]);
    },
    release(document: number) {
      ran.push(`release ${document}`);
    },
    // Sends a piece and its progress, then waits as a page would, and stops if no longer wanted.
    async save(document: number, options: unknown, report: SaveReport) {
      ran.push(`save ${document} ${JSON.stringify(options)}`);
      report.piece(new ArrayBuffer(3));
      report.progress({ done: 1, total: 2 });
      await new Promise((resolve) => {
        const waited = setTimeout(resolve, 300);
        report.signal.addEventListener("abort", () => resolve(clearTimeout(waited)));
      });
      if (report.signal.aborted) throw new DOMException("the work was abandoned", "AbortError");
      return { wholeInPieces: 3 };
    },
  }),
}));

const answers: EngineMessage[] = [];
const moved: ArrayBuffer[][] = [];
const scope = {
  onmessage: null as ((event: MessageEvent) => void) | null,
  postMessage: (message: EngineMessage, transfer: ArrayBuffer[] = []) => {
    answers.push(message);
    moved.push(transfer);
  },
};

afterEach(() => {
  vi.unstubAllGlobals();
});

const send = (message: EngineRequest | { cancel: number }) => scope.onmessage!({ data: message } as MessageEvent);
const render = (id: number, index: number, priority: number): EngineRequest => ({ id, method: "render", args: [1, index, 1], priority });
const settled = () => new Promise((resolve) => setTimeout(resolve, 20));

describe("the engine's worker", () => {
  it("runs the most urgent request first, answers a cancelled waiting one at once, and nothing more for one already taken", async () => {
    vi.stubGlobal("self", scope);
    await import("./engine-worker");

    // Sent in one go: none has started when the others arrive.
    send(render(1, 0, PRIORITY.nearby));
    send(render(2, 1, PRIORITY.nearby));
    send(render(3, 2, PRIORITY.visible));
    send({ id: 4, method: "release", args: [9], priority: PRIORITY.command });
    send({ cancel: 2 });
    expect(answers, "a job dropped before it started is answered at once").toEqual([{ id: 2, ok: false, message: "cancelled" }]);

    await vi.waitFor(() => expect(answers).toHaveLength(4));
    expect(ran).toEqual(["release 9", "render 2", "render 0"]);
    expect(answers.slice(1).map((answer) => answer.id)).toEqual([4, 3, 1]);

    // A job already taken has its answer from its run; a cancel adds none.
    send({ cancel: 1 });
    await settled();
    expect(answers).toHaveLength(4);
  });

  it("sends a save's pieces, moved, and its progress before its answer, and stops one that is cancelled while it runs", async () => {
    vi.stubGlobal("self", scope);
    await import("./engine-worker");
    answers.length = 0;
    moved.length = 0;

    send({ id: 10, method: "save", args: [3, { removeHiddenContent: true }], priority: PRIORITY.command });
    await vi.waitFor(() => expect(answers).toHaveLength(3), { timeout: 1000 });
    expect(answers[0]).toMatchObject({ id: 10, piece: expect.any(ArrayBuffer) });
    expect(moved[0], "the piece is moved, not copied").toEqual([(answers[0] as { piece: ArrayBuffer }).piece]);
    expect(answers.slice(1)).toEqual([{ id: 10, progress: { done: 1, total: 2 } }, { id: 10, ok: true, value: { wholeInPieces: 3 } }]);
    expect(ran.at(-1)).toBe('save 3 {"removeHiddenContent":true}');

    send({ id: 11, method: "save", args: [3], priority: PRIORITY.command });
    await vi.waitFor(() => expect(answers).toHaveLength(5), { interval: 5 });
    send({ cancel: 11 });
    await vi.waitFor(() => expect(answers).toHaveLength(6), { interval: 5, timeout: 200 });
    expect(answers.at(-1)).toMatchObject({ id: 11, ok: false, message: "the work was abandoned" });
  });
});
