import { expect, test } from "vitest";

import { cutNote, findProgress, offsetText } from "./cut-words";

test("offsets read with their sign and unit", () => {
  expect([12, -3.5, 0].map(offsetText)).toEqual(["+12 mm", "-3.5 mm", "0 mm"]);
});

test.each([
  { name: "a cut of its own", sheet: 0, find: true, note: "+12 mm" },
  { name: "its own cut on the common one", sheet: 1, find: true, note: null },
  { name: "no gap found while looking", sheet: 2, find: true, note: "no gap found" },
  { name: "no gap found, not looking", sheet: 2, find: false, note: null },
  { name: "not yet looked at", sheet: 3, find: true, note: null },
])("the note beside a line: $name", ({ sheet, find, note }) => {
  const cuts = { moved: { 1: 3 }, found: { 0: 12, 2: null } };
  const own: Record<number, number> = find ? { 0: 12, 1: 3 } : { 1: 3 };
  expect(cutNote(sheet, own, cuts, find, 3)).toBe(note);
});

test("finding the cuts tells how far it has come, and nothing once done", () => {
  expect(findProgress({ moved: {}, found: { 0: 1, 1: null } }, 3)).toBe("finding: 2 of 3");
  expect(findProgress({ moved: {}, found: { 0: 1, 1: null, 2: 4 } }, 3)).toBeNull();
});
