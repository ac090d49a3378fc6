import { describe, expect, it } from "vitest";

import { calculateOffset, type OffsetOptions } from "./offset";
import type { Toast } from "./types";

function toast(id: string, height: number | undefined, fields: Partial<Toast> = {}): Toast {
  return {
    id,
    type: "blank",
    message: id,
    createdAt: 0,
    visible: true,
    pauseDuration: 0,
    ariaProps: { role: "status", "aria-live": "polite" },
    height,
    ...fields,
  };
}

describe("calculateOffset", () => {
  // Store order: newest first.
  const two = [toast("new", 40), toast("old", 30)];
  const three = [toast("c", 40), toast("b", 30), toast("a", 20)];

  const cases: Array<{ name: string; toasts: Toast[]; id: string; options?: OffsetOptions; offset: number }> = [
    { name: "two: the newer sits at the edge", toasts: two, id: "new", offset: 0 },
    { name: "two: the older sits below the newer plus the gap", toasts: two, id: "old", offset: 48 },
    { name: "three: the middle one", toasts: three, id: "b", offset: 48 },
    { name: "three: the oldest", toasts: three, id: "a", offset: 40 + 8 + 30 + 8 },
    { name: "gutter option", toasts: three, id: "a", options: { gutter: 0 }, offset: 70 },
    { name: "reverseOrder: the oldest at the edge", toasts: three, id: "a", options: { reverseOrder: true }, offset: 0 },
    { name: "reverseOrder: the newest below the older ones", toasts: three, id: "c", options: { reverseOrder: true }, offset: 30 + 8 + 20 + 8 },
    {
      name: "a leaving card is not counted",
      toasts: [toast("c", 40, { visible: false }), toast("b", 30), toast("a", 20)],
      id: "a",
      offset: 38,
    },
    {
      name: "a leaving card keeps its own place",
      toasts: [toast("c", 40), toast("b", 30, { visible: false }), toast("a", 20)],
      id: "b",
      offset: 48,
    },
    {
      name: "reverseOrder: a leaving card keeps its own place",
      toasts: [toast("c", 40), toast("b", 30, { visible: false }), toast("a", 20)],
      id: "b",
      options: { reverseOrder: true },
      offset: 28,
    },
    {
      name: "an unmeasured card is not counted",
      toasts: [toast("c", undefined), toast("b", 30), toast("a", 20)],
      id: "a",
      offset: 38,
    },
    { name: "an unmeasured card takes the newest place", toasts: [toast("c", 0), ...two], id: "c", offset: 0 },
    {
      name: "reverseOrder: an unmeasured card takes the newest place",
      toasts: [toast("c", 0), ...two],
      id: "c",
      options: { reverseOrder: true },
      offset: 40 + 8 + 30 + 8,
    },
    {
      name: "cards at another position are not counted",
      toasts: [toast("c", 40, { position: "bottom-center" }), toast("b", 30), toast("a", 20)],
      id: "a",
      offset: 38,
    },
    {
      name: "the default position groups cards without their own",
      toasts: [toast("c", 40, { position: "bottom-right" }), toast("b", 30), toast("a", 20, { position: "bottom-right" })],
      id: "a",
      options: { defaultPosition: "bottom-right" },
      offset: 48 + 38,
    },
  ];

  it.each(cases)("$name", ({ toasts, id, options, offset }) => {
    const self = toasts.find((t) => t.id === id)!;
    expect(calculateOffset(toasts, self, options)).toBe(offset);
  });
});
