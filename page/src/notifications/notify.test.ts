import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { notify } from "./notify";
import { notificationStore } from "./store";

// Lets the promise chain inside notify.promise run to its end.
async function settled() {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}

const held = (id: string) => notificationStore.getState().toasts.find((t) => t.id === id);

describe("notify", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_700_000_000_000);
  });
  afterEach(() => {
    notify.remove();
    vi.useRealTimers();
  });

  it.each([
    { raise: notify, type: "blank" },
    { raise: notify.loading, type: "loading" },
    { raise: notify.success, type: "success" },
    { raise: notify.error, type: "error" },
    { raise: notify.custom, type: "custom" },
  ])("raises a $type notification, newest first, and returns its id", ({ raise, type }) => {
    const earlier = notify("earlier");
    const id = raise("hello");
    expect(notificationStore.getState().toasts.map((t) => t.id)).toEqual([id, earlier]);
    expect(held(id)).toEqual({
      id,
      type,
      message: "hello",
      createdAt: 1_700_000_000_000,
      visible: true,
      pauseDuration: 0,
      ariaProps: { role: "status", "aria-live": "polite" },
    });
  });

  it("numbers notifications from a page-wide counter unless given a non-empty id", () => {
    const first = Number(notify("a"));
    expect(notify.success("b")).toBe(String(first + 1));
    expect(notify.error("c", { id: "mine" })).toBe("mine");
    expect(notify.error("d", { id: "" })).toBe(String(first + 2));
  });

  it("changes a notification in place when raised again with its id", () => {
    const id = notify.loading("Working...");
    vi.advanceTimersByTime(100);
    notify.success("Done", { id, duration: 500 });
    expect(notificationStore.getState().toasts).toHaveLength(1);
    expect(held(id)).toMatchObject({ type: "success", message: "Done", duration: 500, createdAt: 1_700_000_000_100 });
  });

  it("copies options onto the record", () => {
    const id = notify("styled", { className: "c", position: "bottom-left", iconTheme: { primary: "red", secondary: "blue" } });
    expect(held(id)).toMatchObject({ className: "c", position: "bottom-left", iconTheme: { primary: "red", secondary: "blue" } });
  });

  it("dismisses and removes one or all", () => {
    const a = notify("a");
    const b = notify("b");
    notify.dismiss(a);
    expect([held(a)?.visible, held(b)?.visible]).toEqual([false, true]);
    notify.dismiss();
    expect(held(b)?.visible).toBe(false);
    notify.remove(a);
    expect(held(a)).toBeUndefined();
    notify.remove();
    expect(notificationStore.getState().toasts).toEqual([]);
  });

  describe("promise", () => {
    const cases = [
      {
        name: "a result turns it into success",
        settle: () => Promise.resolve(3),
        type: "success",
        message: "got 3",
      },
      {
        name: "a failure turns it into error",
        settle: () => Promise.reject(new Error("boom")),
        type: "error",
        message: "failed: boom",
      },
    ];

    it.each(cases)("$name, under the same id", async ({ settle, type, message }) => {
      const result = notify.promise(
        settle(),
        { loading: "Loading", success: (n) => `got ${n}`, error: (e) => `failed: ${(e as Error).message}` },
        { className: "all", success: { duration: 100 }, error: { duration: 200 } },
      );
      const [loading] = notificationStore.getState().toasts;
      expect(loading).toMatchObject({ type: "loading", message: "Loading", className: "all" });
      expect(loading).not.toHaveProperty("success");

      await result.catch(() => undefined);
      await settled();
      const toasts = notificationStore.getState().toasts;
      expect(toasts).toHaveLength(1);
      expect(toasts[0]).toMatchObject({ id: loading.id, type, message, className: "all" });
    });

    it("reports an error when the success message itself fails", async () => {
      const result = notify.promise(Promise.resolve(1), {
        loading: "Loading",
        success: () => {
          throw new Error("bad message");
        },
        error: "failed",
      });
      await expect(result).resolves.toBe(1);
      await settled();
      expect(notificationStore.getState().toasts[0]).toMatchObject({ type: "error", message: "failed" });
    });
  });
});
