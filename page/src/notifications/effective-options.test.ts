import { describe, expect, it } from "vitest";

import { withEffectiveOptions } from "./effective-options";
import type { DefaultToastOptions, Toast, ToastType } from "./types";

function toast(type: ToastType, fields: Partial<Toast> = {}): Toast {
  return {
    id: "1",
    type,
    message: "m",
    createdAt: 0,
    visible: true,
    pauseDuration: 0,
    ariaProps: { role: "status", "aria-live": "polite" },
    ...fields,
  };
}

describe("display time", () => {
  const cases: Array<{ name: string; toast: Toast; options?: DefaultToastOptions; duration: number }> = [
    { name: "blank default", toast: toast("blank"), duration: 4000 },
    { name: "error default", toast: toast("error"), duration: 4000 },
    { name: "success default", toast: toast("success"), duration: 2000 },
    { name: "loading default is unlimited", toast: toast("loading"), duration: Infinity },
    { name: "custom default", toast: toast("custom"), duration: 4000 },
    { name: "own duration wins", toast: toast("success", { duration: 500 }), options: { duration: 9000, success: { duration: 7000 } }, duration: 500 },
    { name: "type option over general", toast: toast("success"), options: { duration: 9000, success: { duration: 7000 } }, duration: 7000 },
    { name: "general option over default", toast: toast("error"), options: { duration: 9000, success: { duration: 7000 } }, duration: 9000 },
    { name: "own 0 counts as unset", toast: toast("success", { duration: 0 }), options: { success: { duration: 0 } }, duration: 2000 },
    { name: "a loading card given a time is limited", toast: toast("loading", { duration: 3000 }), duration: 3000 },
  ];

  it.each(cases)("$name", ({ toast: t, options, duration }) => {
    expect(withEffectiveOptions(t, options).duration).toBe(duration);
  });
});

describe("effective options", () => {
  it("layers style general < type < own and copies the other options without the per-type records", () => {
    const options: DefaultToastOptions = {
      className: "general",
      style: { color: "red", padding: 1, margin: 1 },
      success: { className: "for-success", style: { color: "green", padding: 2 } },
      error: { className: "for-error" },
    };
    const effective = withEffectiveOptions(toast("success", { style: { color: "blue" } }), options);
    expect(effective.style).toEqual({ color: "blue", padding: 2, margin: 1 });
    expect(effective.className).toBe("for-success");
    expect(effective).not.toHaveProperty("success");
    expect(effective).not.toHaveProperty("error");
  });
});
