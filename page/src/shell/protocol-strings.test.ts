import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

import * as words from "../../generated/protocol-strings";
import { WINDOW_COVERED_CLASS, WINDOW_SEEN_EVENT } from "../views/window-seen";

// The page's module of the protocol's words is made at build time from the
// table the shell's header is made from: a module made from an older table,
// or a word the page spells elsewhere by hand, would let the two sides drift
// apart where only the desktop tests would see it.
const table = readFileSync(new URL("../../../protocol/strings.txt", import.meta.url), "utf8")
  .split("\n")
  .map((line) => line.replace(/#.*/, "").trim())
  .filter((line) => line !== "")
  .map((line) => line.split(/\s+/) as [string, string]);
const capitals = (name: string) => name.replace(/([a-z0-9])([A-Z])/g, "$1_$2").toUpperCase();

describe("the protocol's words", () => {
  it("are the table's, every one of them and nothing else", () => {
    expect(table.length).toBeGreaterThan(20);
    expect({ ...words }).toEqual(Object.fromEntries(table.map(([name, value]) => [capitals(name), value])));
  });

  it("are those the page watches the window with", () => {
    expect(WINDOW_SEEN_EVENT).toBe(words.WINDOW_SEEN_EVENT);
    expect(WINDOW_COVERED_CLASS).toBe(words.WINDOW_COVERED_CLASS);
  });
});
