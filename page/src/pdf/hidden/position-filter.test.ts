import { describe, expect, test } from "vitest";
import type { FontMetrics } from "../content/font-metrics";
import type { Matrix } from "../content/content-placements";
import { NotPlaceable, positionFiltered, type PositionSetting } from "./position-filter";
import type { Rect } from "./rects";

// Every glyph half an em wide, its ink within its advance and from 0.2 em
// below the baseline to 0.8 above.
const FONT: FontMetrics = {
  codeBytes: 1,
  width: () => 0.5,
  bounds: [0, -0.2, 0.5, 0.8],
};

function setting(change: Partial<PositionSetting> = {}): PositionSetting {
  return {
    toPage: [1, 0, 0, 1, 0, 0],
    area: [0, 0, 600, 800],
    font: (name) => (name === "F" ? FONT : null),
    graphicsState: (name) => ({ lineWidth: null, miterLimit: null, setsFont: name === "GSFont" }),
    form: () => null,
    inkAt: () => undefined,
    ...change,
  };
}

// The filtered content, its runs of white space as one space (which bytes of it stay is what counts).
const filtered = (content: string, change?: Partial<PositionSetting>) => {
  const out = positionFiltered(new TextEncoder().encode(content), setting(change));
  return out === null ? null : spaced(new TextDecoder().decode(out));
};
const spaced = (text: string) => text.replace(/\s+/g, " ").trim();

// The half kept is x 0 to 600; each glyph of /F 10 Tf moves the text 5 points on.
const ROWS: { name: string; content: string; expected: string | null; change?: Partial<PositionSetting> }[] = [
  // Where the text matrix is set anew before the next show, the move is left out.
  { name: "a line wholly outside goes", content: "BT /F 10 Tf 700 100 Td (abc) Tj ET", expected: " /F 10 Tf  " },
  { name: "shows taken out one after another", content: "BT /F 10 Tf 700 100 Td (ab) Tj [() -20 (c) 20 (d)] TJ 0 -12 Td (e) Tj ET", expected: " /F 10 Tf     " },
  // A text object that shows nothing keeps what outlives its ET: the text state.
  { name: "a text object that shows nothing keeps the leading its TD set", content: "BT /F 10 Tf 700 -14 TD (a) Tj ET BT 100 100 Td T* (b) Tj ET", expected: " /F 10 Tf 14 TL   BT 100 100 Td T* (b) Tj ET" },
  { name: "a text object that shows nothing keeps the spacings its \" set", content: 'BT /F 10 Tf 700 100 Td 1 2 (a) " ET', expected: " /F 10 Tf  1 Tw 2 Tc " },
  { name: "a text object that still shows keeps its moves", content: "BT /F 10 Tf 700 100 Td (a) Tj -600 0 Td (b) Tj ET", expected: "BT /F 10 Tf 700 100 Td  -600 0 Td (b) Tj ET" },
  { name: "a line taken out moves the text as far as it did for a show that follows", content: "BT /F 10 Tf -10 100 Td (ab) Tj (cd) Tj ET", expected: "BT /F 10 Tf -10 100 Td [-1000] TJ (cd) Tj ET" },
  { name: "a line inside is left byte for byte", content: "BT /F 10 Tf 100 100 Td (a\\(b\\)\\053) Tj ET", expected: null },
  { name: "a line across loses the glyphs past the edge", content: "BT /F 10 Tf 590 100 Td (abcd) Tj ET", expected: "BT /F 10 Tf 590 100 Td [<6162>] TJ ET" },
  { name: "glyphs taken out before the next line", content: "BT /F 10 Tf 590 100 Td (abcd) Tj 0 -12 Td (e) Tj ET", expected: "BT /F 10 Tf 590 100 Td [<6162>] TJ 0 -12 Td (e) Tj ET" },
  { name: "glyphs taken out before more on the line", content: "BT /F 10 Tf 590 100 Td (abcd) Tj [2500 (e)] TJ ET", expected: "BT /F 10 Tf 590 100 Td [<6162> -1000] TJ [2500 (e)] TJ ET" },
  { name: "a TJ array's numbers join the run taken out", content: "BT /F 10 Tf 590 100 Td [(ab) -200 (cd)] TJ ET", expected: "BT /F 10 Tf 590 100 Td [<6162>] TJ ET" },
  { name: "a run taken out before glyphs kept", content: "BT /F 10 Tf -10 100 Td [(ab) 100 <6364>] TJ ET", expected: "BT /F 10 Tf -10 100 Td [-900 <6364>] TJ ET" },
  { name: "' keeps its line move", content: "BT /F 10 Tf 12 TL 700 100 Td (ab) ' ET", expected: " /F 10 Tf 12 TL  " },
  { name: "\" keeps its spacings, which its glyphs move by", content: 'BT /F 10 Tf 12 TL -20 100 Td 1 2 (a b) " (c) Tj ET', expected: "BT /F 10 Tf 12 TL -20 100 Td 1 Tw 2 Tc T* [-2200] TJ (c) Tj ET" },
  { name: "the leading set by TD places the next lines", content: "BT /F 10 Tf 700 100 TD 0 -12 TD -600 0 Td T* (a) Tj ET", expected: null },
  { name: "horizontal scaling", content: "BT /F 10 Tf 50 Tz -6 100 Td (ab) Tj (c) Tj ET", expected: "BT /F 10 Tf 50 Tz -6 100 Td [-1000] TJ (c) Tj ET" },
  { name: "a text matrix", content: "BT /F 10 Tf 1 0 0 1 700 100 Tm (a) Tj ET", expected: " /F 10 Tf  " },
  { name: "the transformation, restored by Q", content: "q 1 0 0 1 600 0 cm BT /F 10 Tf 10 100 Td (a) Tj ET 1 w Q BT /F 10 Tf 10 100 Td (a) Tj ET", expected: " BT /F 10 Tf 10 100 Td (a) Tj ET" },
  { name: "a group that still draws stays", content: "q 1 0 0 1 600 0 cm BT /F 10 Tf 10 100 Td (a) Tj ET -10 0 5 5 re f Q", expected: "q 1 0 0 1 600 0 cm  /F 10 Tf   -10 0 5 5 re f Q" },
  { name: "a group that drew nothing to begin with stays", content: "q 1 0 0 1 600 0 cm Q", expected: null },
  { name: "a group within a text object stays: its line move still counts", content: "BT /F 10 Tf q 1 w 700 100 Td (a) Tj Q -600 0 Td (b) Tj ET", expected: "BT /F 10 Tf q 1 w 700 100 Td  Q -600 0 Td (b) Tj ET" },
  { name: "the font size, restored by Q", content: "BT /F 10 Tf q /F 100 Tf Q 595 100 Td (a) Tj ET", expected: null },
  { name: "invisible text goes too", content: "BT 3 Tr /F 10 Tf 700 100 Td (a) Tj ET", expected: " 3 Tr /F 10 Tf  " },
  { name: "text that clips stays", content: "BT 7 Tr /F 10 Tf 700 100 Td (a) Tj ET", expected: null },
  {
    name: "paths wholly outside go; one across and a clip stay",
    content: "0 0 1 rg 700 10 50 50 re f 550 10 100 50 re f 700 10 m 800 10 l S q 700 0 100 100 re W n Q",
    expected: "0 0 1 rg  550 10 100 50 re f  q 700 0 100 100 re W n Q",
  },
  { name: "a stroke reaching in by its width stays", content: "10 w 605 10 m 605 100 l S", expected: null },
  { name: "a glyph across whose ink is outside goes", content: "BT /F 10 Tf 597 100 Td (a) Tj ET", change: { inkAt: () => [600.5, 98, 602, 106] }, expected: " /F 10 Tf  " },
  { name: "a glyph across whose ink reaches in stays", content: "BT /F 10 Tf 597 100 Td (a) Tj ET", change: { inkAt: () => [598, 98, 602, 106] }, expected: null },
  { name: "a glyph across whose ink is not known stays", content: "BT /F 10 Tf 597 100 Td (a) Tj ET", expected: null },
  { name: "a form is drawn by the name given", content: "q 1 0 0 1 50 0 cm /Fx Do Q", change: { form: (name) => `${name}p1` }, expected: "q 1 0 0 1 50 0 cm /Fxp1 Do Q" },
];

describe("glyphs and paths are taken out by position", () => {
  test.each(ROWS)("$name", ({ content, expected, change }) => {
    expect(filtered(content, change)).toBe(expected === null ? null : spaced(expected));
  });

  test("a form is told where it is drawn and the text state it starts with", () => {
    const seen: [Matrix, number][] = [];
    filtered("BT /F 12 Tf ET q 2 0 0 2 10 20 cm /Fx Do Q", { toPage: [1, 0, 0, -1, 0, 800], form: (_, toPage, text) => (seen.push([toPage, text.size]), null) });
    expect(seen).toEqual([[[2, 0, 0, -2, 10, 780], 12]]);
  });

  test("the ink of a glyph across the edge is asked for where the glyph is drawn", () => {
    const asked: [number, number][] = [];
    filtered("BT /F 10 Tf 2 Ts 590 100 Td (abc) Tj ET", { inkAt: (x, y) => void asked.push([x, y]) });
    expect(asked).toEqual([]);
    filtered("BT /F 10 Tf 2 Ts 597 100 Td (a) Tj ET", { inkAt: (x, y) => void asked.push([x, y]) });
    expect(asked).toEqual([[597, 102]]);
  });

  test.each([
    { name: "a font that cannot be read", content: "BT /G 10 Tf 700 100 Td (a) Tj ET" },
    { name: "text taken out at a zero size", content: "BT /F 0 Tf 700 100 Td (a) Tj ET" },
    { name: "a font set by a graphics state", content: "/GSFont gs BT 700 100 Td (a) Tj ET" },
  ])("$name is not filtered", ({ content }) => {
    expect(() => filtered(content)).toThrow(NotPlaceable);
  });

  test("the area is the page's: a stream drawn turned", () => {
    // Turned a quarter and moved: x in the stream is y on the page.
    const turned: Partial<PositionSetting> = { toPage: [0, 1, -1, 0, 0, 0] as Matrix, area: [-800, 0, 0, 600] as Rect };
    expect(filtered("BT /F 10 Tf 700 100 Td (a) Tj ET", turned)).toBe("/F 10 Tf");
    expect(filtered("BT /F 10 Tf 100 100 Td (a) Tj ET", turned)).toBe(null);
  });
});
