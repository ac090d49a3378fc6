import { describe, expect, test } from "vitest";

import { pictureInkExtents } from "./picture-ink";
import type { GreyPicture } from "./grey-picture";
import { cutThroughInk, inkStretches } from "../model/cut-ink";

const PER_MM = 600 / 420;
const [WIDTH, HEIGHT] = [600, 424];

// A sheet of paper with a page of lines of words left of the middle, ending
// 10 mm before it, and whatever else `extra` draws, in pixels.
function sheet(extra: (put: (x0: number, y0: number, x1: number, y1: number, grey: number) => void) => void): GreyPicture {
  const pixels = new Uint8Array(WIDTH * HEIGHT).fill(225);
  const put = (x0: number, y0: number, x1: number, y1: number, grey: number) => {
    for (let y = y0; y < y1; y++) pixels.fill(grey, y * WIDTH + x0, y * WIDTH + x1);
  };
  const pageEnd = WIDTH / 2 - Math.round(10 * PER_MM);
  for (let y = 40; y < 380; y += 7) for (let x = 100; x + 8 <= pageEnd; x += 11) put(x, y, x + 8, y + 3, 40);
  extra(put);
  return { width: WIDTH, height: HEIGHT, stride: WIDTH, pixels };
}

const flagged = (picture: GreyPicture, cutMm: number) =>
  cutThroughInk(inkStretches(pictureInkExtents(picture, { pixelsPerMm: PER_MM, reachMm: 60 }), 0), cutMm);
const column = (mm: number) => Math.round(WIDTH / 2 + mm * PER_MM);

describe("a cut against a scan's picture", () => {
  test.each<[string, (put: (x0: number, y0: number, x1: number, y1: number, grey: number) => void) => void, number, boolean]>([
    ["in the gap", () => {}, -3, false],
    ["through the page's lines", () => {}, -30, true],
    // One line of the page runs on across the gap's left part.
    ["through a single line of prose run on past the others", (put) => put(column(-10), 201, column(-1), 204, 40), -5, true],
    ["through a tick standing alone in the gap", (put) => { put(column(-5), 100, column(-5) + 2, 104, 90); put(column(-5) + 2, 96, column(-5) + 3, 104, 90); }, -4.3, true],
    ["beside the tick", (put) => { put(column(-5), 100, column(-5) + 2, 104, 90); put(column(-5) + 2, 96, column(-5) + 3, 104, 90); }, -1, false],
    ["through a speck of dust", (put) => put(column(-3), 150, column(-3) + 1, 151, 60), -2.8, false],
    ["along a crease down the whole sheet", (put) => { for (let y = 0; y < HEIGHT; y++) put(column(-4) + (y < HEIGHT / 2 ? 0 : 1), y, column(-4) + (y < HEIGHT / 2 ? 1 : 2), y + 1, 70); }, -3.6, false],
    ["beside a dark bed along the top and the right", (put) => { put(0, 0, WIDTH, 12, 25); put(WIDTH - 15, 0, WIDTH, HEIGHT, 25); }, -3, false],
    ["through a table's rule along a row", (put) => put(column(-10), 300, column(8), 301, 120), 0, true],
  ])("%s", (_name, extra, cutMm, expected) => {
    expect(flagged(sheet(extra), cutMm)).toBe(expected);
  });
});
