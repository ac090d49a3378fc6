import { afterEach, describe, expect, it, vi } from "vitest";

import { PRIORITY, type EngineRequest, type EngineResponse } from "./engine-protocol";

// The worker's entry with the worker's global scope and the document engine
// stood in for: the engine records what it runs.
const ran: string[] = [];

vi.mock("./document-engine", () => ({
  startEngine: async () => ({
    start() {},
    render(_document: number, index: number) {
      ran.push(`render ${index}`);
      return new Blob([`page ${index}`]);
    },
    release(document: number) {
      ran.push(`release ${document}`);
    },
  }),
}));

const answers: EngineResponse[] = [];
const scope = {
  onmessage: null as ((event: MessageEvent) => void) | null,
  postMessage: (response: EngineResponse) => void answers.push(response),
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
});
