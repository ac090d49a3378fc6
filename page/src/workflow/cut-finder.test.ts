import { describe, expect, it } from "vitest";

import { CutFinder } from "./cut-finder";

// A finder over a stand-in engine whose answers the test gives when it likes.
function finderOver(sheetCount: number, answered: number[] = []) {
  const asked: { sheet: number; signal: AbortSignal; answer(offset: number | null | Error): void }[] = [];
  const found: [number, number | null][] = [];
  const finder = new CutFinder(
    sheetCount,
    {
      findGap: (sheet, signal) =>
        new Promise((resolve, reject) => {
          signal.addEventListener("abort", () => reject(new DOMException("stopped", "AbortError")));
          asked.push({ sheet, signal, answer: (offset) => (offset instanceof Error ? reject(offset) : resolve(offset)) });
        }),
      found: (sheet, offset) => void found.push([sheet, offset]),
    },
    answered,
  );
  const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { finder, asked, found, settled };
}

describe("CutFinder", () => {
  it("asks about each sheet without an answer once, and tells each answer as it comes; a failure is no gap", async () => {
    const { finder, asked, found, settled } = finderOver(3, [1]);
    finder.start();
    finder.start();
    expect(asked.map((q) => q.sheet)).toEqual([0, 2]);
    asked[1]!.answer(4.5);
    asked[0]!.answer(new Error("cannot draw"));
    await settled();
    expect(found).toEqual([[2, 4.5], [0, null]]);
    expect(finder.done).toBe(true);
  });

  it("stopped, its questions are cancelled and their answers untold; started again, it asks them anew", async () => {
    const { finder, asked, found, settled } = finderOver(2);
    finder.start();
    finder.stop();
    expect(asked.map((q) => q.signal.aborted)).toEqual([true, true]);
    asked[0]!.answer(3);
    await settled();
    expect(found).toEqual([]);
    finder.start();
    expect(asked.slice(2).map((q) => q.sheet)).toEqual([0, 1]);
  });

  it("everySheet resolves once every sheet has its answer, and rejects when its signal aborts first", async () => {
    const { finder, asked } = finderOver(2);
    const all = finder.everySheet(new AbortController().signal);
    asked.forEach((q, i) => q.answer(i));
    await expect(all).resolves.toBeUndefined();
    await expect(finder.everySheet(AbortSignal.abort())).resolves.toBeUndefined();

    const other = finderOver(1).finder;
    const stop = new AbortController();
    const waiting = other.everySheet(stop.signal);
    stop.abort();
    await expect(waiting).rejects.toMatchObject({ name: "AbortError" });
  });
});
