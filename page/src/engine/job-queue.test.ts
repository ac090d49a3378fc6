import { describe, expect, it } from "vitest";

import { JobQueue } from "./job-queue";

describe("JobQueue", () => {
  it("gives the lowest priority number first and, among equals, the job that came first", () => {
    const queue = new JobQueue<{ id: number; priority: number }>();
    for (const [id, priority] of [[1, 2], [2, 1], [3, 0], [4, 1], [5, 2], [6, 0]] as const) queue.push({ id, priority });
    expect(queue.size).toBe(6);
    const order = Array.from({ length: 6 }, () => queue.take()!.id);
    expect(order).toEqual([3, 6, 2, 4, 1, 5]);
    expect(queue.take()).toBeUndefined();
  });

  it("drops a waiting job on cancel, and says when there was none to drop", () => {
    const queue = new JobQueue<{ id: number; priority: number }>();
    queue.push({ id: 1, priority: 0 });
    queue.push({ id: 2, priority: 1 });
    queue.push({ id: 3, priority: 1 });
    expect(queue.cancel(2)).toBe(true);
    expect(queue.cancel(2), "already dropped").toBe(false);
    expect(queue.take()?.id).toBe(1);
    expect(queue.cancel(1), "taken: running or done").toBe(false);
    expect(queue.cancel(99)).toBe(false);
    expect([queue.size, queue.take()?.id]).toEqual([1, 3]);
  });
});
