import { describe, expect, it } from "vitest";

import { PreviewSet } from "./preview-set";

// A set of three pages over a stand-in engine whose pictures the test hands
// out; addresses are counted so that none is left behind.
function setOf(pageCount = 3) {
  const asked: { page: number; scale: number; visible: boolean; signal: AbortSignal; give(blob: Blob | Error): void }[] = [];
  const live = new Set<string>();
  const failures: number[] = [];
  let made = 0;
  const set = new PreviewSet(
    Array.from({ length: pageCount }, () => ({ width: 842, height: 595 })),
    {
      render: (page, scale, visible, signal) =>
        new Promise((resolve, reject) => {
          signal.addEventListener("abort", () => reject(new DOMException("not wanted", "AbortError")));
          asked.push({ page, scale, visible, signal, give: (blob) => (blob instanceof Error ? reject(blob) : resolve(blob)) });
        }),
      createObjectURL: () => {
        const url = `blob:${++made}`;
        live.add(url);
        return url;
      },
      revokeObjectURL: (url) => {
        expect(live.delete(url), `${url} revoked once`).toBe(true);
      },
      failed: (page) => void failures.push(page),
    },
  );
  const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { set, asked, live, failures, settled };
}

describe("PreviewSet", () => {
  it("draws a page again at the scale it was shown, showing the old picture until the new one comes", async () => {
    const { set, asked, live, settled } = setOf();
    set.want(1, 2, true);
    asked[0]!.give(new Blob(["turned"]));
    await settled();
    set.redraw(1);
    set.redraw(2);
    expect(asked.map((q) => [q.page, q.scale, q.visible])).toEqual([[1, 2, true], [1, 2, true]]);
    expect(set.status(1)).toEqual({ state: "ready", url: "blob:1" });
    asked[1]!.give(new Blob(["straight"]));
    await settled();
    expect(set.status(1)).toEqual({ state: "ready", url: "blob:2" });
    expect([...live]).toEqual(["blob:2"]);
  });

  it("asks once per page and scale, replaces a picture by a sharper one, and gives back the one replaced", async () => {
    const { set, asked, live, settled } = setOf();
    set.want(0, 1, true);
    set.want(0, 1, true);
    set.want(0, 0.5, false);
    expect(asked.map((q) => [q.page, q.scale])).toEqual([[0, 1]]);
    asked[0]!.give(new Blob(["p1"]));
    await settled();
    expect(set.status(0)).toEqual({ state: "ready", url: "blob:1" });
    set.want(0, 2, true);
    asked[1]!.give(new Blob(["p1 sharper"]));
    await settled();
    expect(set.status(0)).toEqual({ state: "ready", url: "blob:2" });
    expect([...live]).toEqual(["blob:2"]);
  });

  it("a page that moves away has its request cancelled; a failed page is told once and not asked again", async () => {
    const { set, asked, failures, settled } = setOf();
    set.want(1, 1, false);
    set.unwant(1);
    expect(asked[0]!.signal.aborted).toBe(true);
    expect(set.status(1)).toEqual({ state: "empty" });
    set.want(2, 1, true);
    asked[1]!.give(new Error("broken page"));
    await settled();
    set.want(2, 1, true);
    expect([set.status(2), failures, asked.length]).toEqual([{ state: "failed" }, [2], 2]);
  });

  it("corrected sizes are told only when one differs", () => {
    const { set } = setOf();
    let heard = 0;
    set.subscribe(() => heard++);
    set.correctSizes(0, [{ width: 842, height: 595 }]);
    expect(heard).toBe(0);
    set.correctSizes(1, [{ width: 595, height: 842 }, { width: 842, height: 595 }]);
    expect([heard, set.pages[1]]).toEqual([1, { width: 595, height: 842 }]);
  });

  it("disposed, it cancels what is on its way, revokes every address, and ignores what comes later", async () => {
    const { set, asked, live, settled } = setOf();
    set.want(0, 1, true);
    set.want(1, 1, true);
    asked[0]!.give(new Blob(["p1"]));
    await settled();
    set.dispose();
    expect(asked[1]!.signal.aborted).toBe(true);
    expect(live.size).toBe(0);
    set.want(2, 1, true);
    expect(asked).toHaveLength(2);
  });
});
