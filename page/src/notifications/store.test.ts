import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ActionType, createNotificationStore, reduce, REMOVE_DELAY, type Action, type State } from "./store";
import type { Toast } from "./types";

function toast(id: string, fields: Partial<Toast> = {}): Toast {
  return {
    id,
    type: "blank",
    message: `message ${id}`,
    createdAt: 1000,
    visible: true,
    pauseDuration: 0,
    ariaProps: { role: "status", "aria-live": "polite" },
    ...fields,
  };
}

function stateOf(...toasts: Toast[]): State {
  return { toasts, pausedAt: undefined };
}

const ids = (state: State) => state.toasts.map((t) => t.id);
const twentyToasts = Array.from({ length: 20 }, (_, i) => toast(String(20 - i)));

describe("reduce", () => {
  const cases: Array<{ name: string; before: State; action: Action; expect: (after: State) => void }> = [
    {
      name: "add puts the new notification first",
      before: stateOf(toast("1")),
      action: { type: ActionType.add, toast: toast("2") },
      expect: (after) => expect(ids(after)).toEqual(["2", "1"]),
    },
    {
      name: "add beyond 20 drops the oldest at once",
      before: stateOf(...twentyToasts),
      action: { type: ActionType.add, toast: toast("21") },
      expect: (after) => {
        expect(after.toasts).toHaveLength(20);
        expect(ids(after)[0]).toBe("21");
        expect(ids(after)).not.toContain("1");
      },
    },
    {
      name: "add beyond three shown makes the oldest shown leave, but not a loading one",
      before: stateOf(toast("4"), toast("3", { visible: false }), toast("2", { type: "loading" }), toast("1")),
      action: { type: ActionType.add, toast: toast("5") },
      expect: (after) => {
        expect(ids(after)).toEqual(["5", "4", "3", "2", "1"]);
        expect(after.toasts.map((t) => t.visible)).toEqual([true, true, false, true, false]);
      },
    },
    {
      name: "add of a timed notification saying what one showing says takes that one's place",
      before: stateOf(
        toast("3", { type: "error", message: "Failed" }),
        toast("2", { type: "success", message: "Loaded" }),
        toast("1"),
      ),
      action: { type: ActionType.add, toast: toast("4", { type: "success", message: "Loaded" }) },
      expect: (after) => expect(ids(after)).toEqual(["4", "3", "1"]),
    },
    {
      name: "add of a loading notification, or of other words or type, keeps the one showing",
      before: stateOf(
        toast("2", { type: "loading", message: "Loading" }),
        toast("1", { type: "success", message: "Loaded" }),
      ),
      action: { type: ActionType.add, toast: toast("3", { type: "loading", message: "Loading" }) },
      expect: (after) => expect(ids(after)).toEqual(["3", "2", "1"]),
    },
    {
      name: "update merges the given fields into that notification only",
      before: stateOf(toast("2"), toast("1")),
      action: { type: ActionType.update, toast: { id: "1", height: 42 } },
      expect: (after) => {
        expect(after.toasts[1]).toEqual({ ...toast("1"), height: 42 });
        expect(after.toasts[0]).toEqual(toast("2"));
      },
    },
    {
      name: "update of an unknown id changes nothing",
      before: stateOf(toast("1")),
      action: { type: ActionType.update, toast: { id: "9", height: 42 } },
      expect: (after) => expect(after.toasts).toEqual([toast("1")]),
    },
    {
      name: "upsert of a held id changes it in place",
      before: stateOf(toast("2"), toast("1", { type: "loading", height: 30 })),
      action: { type: ActionType.upsert, toast: toast("1", { type: "success", message: "done", duration: 5000 }) },
      expect: (after) => {
        expect(ids(after)).toEqual(["2", "1"]);
        expect(after.toasts[1]).toMatchObject({ type: "success", message: "done", duration: 5000, height: 30 });
      },
    },
    {
      name: "upsert of a new id adds it first",
      before: stateOf(toast("1")),
      action: { type: ActionType.upsert, toast: toast("2") },
      expect: (after) => expect(ids(after)).toEqual(["2", "1"]),
    },
    {
      name: "dismiss with an id hides that one",
      before: stateOf(toast("2"), toast("1")),
      action: { type: ActionType.dismiss, toastId: "1" },
      expect: (after) => expect(after.toasts.map((t) => t.visible)).toEqual([true, false]),
    },
    {
      name: "dismiss without an id hides all",
      before: stateOf(toast("2"), toast("1")),
      action: { type: ActionType.dismiss },
      expect: (after) => expect(after.toasts.map((t) => t.visible)).toEqual([false, false]),
    },
    {
      name: "dismiss of an unknown id changes nothing",
      before: stateOf(toast("1")),
      action: { type: ActionType.dismiss, toastId: "9" },
      expect: (after) => expect(after.toasts).toEqual([toast("1")]),
    },
    {
      name: "remove with an id takes that one out",
      before: stateOf(toast("2"), toast("1")),
      action: { type: ActionType.remove, toastId: "2" },
      expect: (after) => expect(ids(after)).toEqual(["1"]),
    },
    {
      name: "remove without an id empties the list",
      before: stateOf(toast("2"), toast("1")),
      action: { type: ActionType.remove },
      expect: (after) => expect(after.toasts).toEqual([]),
    },
    {
      name: "start pause records the time",
      before: stateOf(toast("1")),
      action: { type: ActionType.startPause, time: 5000 },
      expect: (after) => expect(after.pausedAt).toBe(5000),
    },
    {
      name: "end pause adds the pause to every notification and clears it",
      before: { toasts: [toast("2", { pauseDuration: 0 }), toast("1", { pauseDuration: 700 })], pausedAt: 5000 },
      action: { type: ActionType.endPause, time: 8000 },
      expect: (after) => {
        expect(after.toasts.map((t) => t.pauseDuration)).toEqual([3000, 3700]);
        expect(after.pausedAt).toBeUndefined();
      },
    },
    {
      name: "end pause without a pause changes no notification",
      before: stateOf(toast("1")),
      action: { type: ActionType.endPause, time: 8000 },
      expect: (after) => expect(after.toasts).toEqual([toast("1")]),
    },
  ];

  it.each(cases)("$name", ({ before, action, expect: check }) => {
    const frozen = structuredClone(before);
    const after = reduce(before, action);
    check(after);
    expect(after).not.toBe(before);
    expect(before).toEqual(frozen);
  });
});

describe("notification store", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function storeWith(...toasts: Toast[]) {
    const store = createNotificationStore(stateOf(...toasts));
    const held = (id: string) => store.getState().toasts.find((t) => t.id === id);
    return { store, held };
  }

  it("tells subscribers of every change, in subscription order, until they unsubscribe", () => {
    const { store } = storeWith();
    const calls: string[] = [];
    const unsubscribeFirst = store.subscribe((state) => calls.push(`first:${state.toasts.length}`));
    store.subscribe((state) => calls.push(`second:${state.toasts.length}`));
    store.dispatch({ type: ActionType.add, toast: toast("1") });
    unsubscribeFirst();
    store.dispatch({ type: ActionType.remove });
    expect(calls).toEqual(["first:1", "second:1", "second:0"]);
  });

  it("removes a dismissed notification 1000 ms after its dismissal, not sooner", () => {
    const { store, held } = storeWith(toast("1"));
    store.dispatch({ type: ActionType.dismiss, toastId: "1" });
    vi.advanceTimersByTime(REMOVE_DELAY - 1);
    expect(held("1")).toMatchObject({ visible: false });
    vi.advanceTimersByTime(1);
    expect(held("1")).toBeUndefined();
  });

  it("removes a notification crowded out by newer ones as if it had been dismissed", () => {
    const { store, held } = storeWith(toast("3"), toast("2"), toast("1"));
    store.dispatch({ type: ActionType.add, toast: toast("4") });
    expect(held("1")).toMatchObject({ visible: false });
    vi.advanceTimersByTime(REMOVE_DELAY);
    expect(held("1")).toBeUndefined();
    expect(store.getState().toasts.map((t) => t.id)).toEqual(["4", "3", "2"]);
  });

  it("does not postpone a removal when dismissed again", () => {
    const { store, held } = storeWith(toast("1"));
    store.dispatch({ type: ActionType.dismiss, toastId: "1" });
    vi.advanceTimersByTime(600);
    store.dispatch({ type: ActionType.dismiss });
    vi.advanceTimersByTime(400);
    expect(held("1")).toBeUndefined();
  });

  // A notification measured only after its dismissal (raised and dismissed in
  // one handler) gets a height update while leaving; it must still go.
  it.each([
    { name: "a height report", action: { type: ActionType.update, toast: { id: "1", height: 48 } } as Action },
    { name: "another field update", action: { type: ActionType.update, toast: { id: "1", className: "x" } } as Action },
    { name: "a pause", action: { type: ActionType.startPause, time: 1 } as Action },
  ])("removes a dismissed notification on time despite $name in between", ({ action }) => {
    const { store, held } = storeWith(toast("1"));
    store.dispatch({ type: ActionType.dismiss, toastId: "1" });
    vi.advanceTimersByTime(500);
    store.dispatch(action);
    vi.advanceTimersByTime(REMOVE_DELAY - 500);
    expect(held("1")).toBeUndefined();
  });

  it("keeps a leaving notification that an upsert makes visible again, and removes it after its next dismissal", () => {
    const { store, held } = storeWith(toast("1", { type: "loading" }));
    store.dispatch({ type: ActionType.dismiss, toastId: "1" });
    vi.advanceTimersByTime(500);
    store.dispatch({ type: ActionType.upsert, toast: toast("1", { type: "success", createdAt: 1500 }) });
    vi.advanceTimersByTime(5000);
    expect(held("1")).toMatchObject({ visible: true, type: "success" });

    store.dispatch({ type: ActionType.dismiss, toastId: "1" });
    vi.advanceTimersByTime(REMOVE_DELAY);
    expect(held("1")).toBeUndefined();
  });

  it("does not let the removal of a removed notification take out a new one with its id", () => {
    const { store, held } = storeWith(toast("1"));
    store.dispatch({ type: ActionType.dismiss, toastId: "1" });
    store.dispatch({ type: ActionType.remove, toastId: "1" });
    store.dispatch({ type: ActionType.add, toast: toast("1", { message: "again" }) });
    vi.advanceTimersByTime(REMOVE_DELAY * 2);
    expect(held("1")).toMatchObject({ message: "again", visible: true });
  });
});
