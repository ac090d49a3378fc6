import { describe, expect, test } from "vitest";

import { inkOf, readInk, textLines, DARK, SHARP } from "./ink-lines";
import type { GreyPicture } from "./grey-picture";

const PER_MM = 600 / 420;

// A small picture of paper with dark rectangles, in pixels.
function picture(width: number, height: number, boxes: [x0: number, y0: number, x1: number, y1: number, grey: number][], paper = 240): GreyPicture {
  const pixels = new Uint8Array(width * height).fill(paper);
  for (const [x0, y0, x1, y1, grey] of boxes) for (let y = y0; y < y1; y++) pixels.fill(grey, y * width + x0, y * width + x1);
  return { width, height, stride: width, pixels };
}

describe("the connected pieces of a picture's ink", () => {
  test.each<[string, [number, number, number, number, number][], number, [number, number, number, number][]]>([
    ["two letters apart", [[10, 10, 13, 15, 20], [20, 10, 23, 15, 20]], 0, [[10, 13, 10, 15], [20, 23, 10, 15]]],
    ["joined across a letter space", [[10, 10, 13, 15, 20], [15, 10, 18, 15, 20]], 2, [[10, 18, 10, 15]]],
    ["touching at a corner", [[10, 10, 13, 13, 20], [13, 13, 16, 16, 20]], 0, [[10, 16, 10, 16]]],
    ["a U: two strokes joined below", [[10, 10, 12, 20, 20], [18, 10, 20, 20, 20], [10, 18, 20, 20, 20]], 0, [[10, 20, 10, 20]]],
  ])("%s", (_, boxes, joinAcross, expected) => {
    const { pieces } = readInk(picture(40, 30, boxes), PER_MM, joinAcross);
    expect(pieces.map(({ left, right, top, bottom }) => [left, right, top, bottom]).sort((a, b) => a[0]! - b[0]!)).toEqual(expected);
  });

  // Specks (within 2 by 2 pixels) a letter space from other ink.
  test.each<[string, [number, number, number, number, number][], [number, number, number, number, boolean][]]>([
    ["a speck past a word's end stays apart", [[10, 10, 16, 15, 20], [18, 12, 19, 13, 120]], [[10, 16, 10, 15, false], [18, 19, 12, 13, true]]],
    ["a speck before a word's start stays apart", [[10, 12, 12, 14, 120], [14, 10, 20, 15, 20]], [[10, 12, 12, 14, true], [14, 20, 10, 15, false]]],
    ["a speck between two words joins them", [[10, 10, 14, 15, 20], [16, 12, 17, 13, 120], [19, 10, 23, 15, 20]], [[10, 23, 10, 15, false]]],
    ["two specks between two words join them", [[10, 10, 14, 15, 20], [16, 12, 17, 13, 120], [19, 12, 20, 13, 120], [22, 10, 26, 15, 20]], [[10, 26, 10, 15, false]]],
    ["specks a letter space apart are one piece of specks: a leader", [[10, 12, 11, 13, 60], [13, 12, 14, 13, 60], [16, 12, 17, 13, 60]], [[10, 17, 12, 13, true]]],
    ["a word's own dot, touching it, is the word's", [[10, 10, 16, 15, 20], [16, 9, 17, 10, 120]], [[10, 17, 9, 15, false]]],
  ])("%s", (_, boxes, expected) => {
    const { pieces } = readInk(picture(40, 30, boxes), PER_MM, 2, 2);
    const found = pieces.map(({ left, right, top, bottom, specks }) => [left, right, top, bottom, specks]);
    expect(found.sort((a, b) => (a[0] as number) - (b[0] as number))).toEqual(expected);
  });

  test("a piece knows its darkest pixel and how much of it is sharp ink", () => {
    const { pieces } = readInk(picture(60, 20, [[10, 5, 12, 10, 60], [40, 2, 60, 18, 10]]), PER_MM);
    const [letter, block] = [...pieces].sort((a, b) => a.left - b.left);
    expect(letter).toMatchObject({ pixels: 10, sharp: 10, darkest: 60 });
    // The inside of a wide dark block is ink by its darkness alone.
    expect(block!.darkest).toBe(10);
    expect(block!.sharp).toBeLessThan(block!.pixels);
  });

  test("paper's tone and a smooth shadow are not ink", () => {
    const { width, height, stride } = picture(120, 20, []);
    const pixels = new Uint8Array(width * height);
    for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) pixels[y * width + x] = Math.round(220 - 60 * Math.exp(-(((x - 60) / 15) ** 2)));
    const { ink } = inkOf({ width, height, stride, pixels }, PER_MM);
    expect(ink.some((kind) => kind === SHARP || kind === DARK)).toBe(false);
  });
});

describe("rules and lines down the sheet", () => {
  test("a rule along a row is ink, as dark as its neighbours along the row", () => {
    const { pieces } = readInk(picture(80, 30, [[5, 14, 75, 15, 150]]), PER_MM);
    expect(pieces.map(({ left, right, top, bottom }) => [left, right, top, bottom])).toEqual([[5, 75, 14, 15]]);
  });

  // A crease one pixel wide down the whole picture, turned a pixel over its
  // height, and two words that touch it on either side.
  const creased = (height: number) => {
    const page = picture(60, height, [[14, 20, 29, 24, 30], [31, 20, 46, 24, 30], [14, 60, 29, 64, 30]]);
    for (let y = 0; y < height; y++) page.pixels[y * 60 + (y < height / 2 ? 29 : 30)] = 60;
    return page;
  };
  test("a thin line down the whole sheet is not ink, and the words it touches stay apart", () => {
    const { pieces } = readInk(creased(120), PER_MM, 2);
    const boxes = pieces.map(({ left, right, top, bottom }) => [left, right, top, bottom]).sort((a, b) => a[2]! - b[2]! || a[0]! - b[0]!);
    // The line and a pixel either side of it are paper.
    expect(boxes).toEqual([[14, 28, 20, 24], [31, 46, 20, 24], [14, 29, 60, 64]]);
  });

  test("a line down a part of the sheet (a rule beside a page's text) is ink", () => {
    const page = picture(60, 120, [[20, 10, 21, 50, 40]]);
    const { pieces } = readInk(page, PER_MM);
    expect(pieces.map(({ left, right, top, bottom }) => [left, right, top, bottom])).toEqual([[20, 21, 10, 50]]);
  });
});

describe("pieces gathered into lines of text", () => {
  test("side by side within a word space on one height is a line; a line below is another", () => {
    const lines = textLines(
      [
        { left: 10, right: 20, top: 10, bottom: 14, pixels: 20, sharp: 20, darkest: 20, specks: false },
        { left: 22, right: 30, top: 11, bottom: 14, pixels: 20, sharp: 20, darkest: 20, specks: false },
        { left: 10, right: 30, top: 20, bottom: 24, pixels: 40, sharp: 40, darkest: 20, specks: false },
        { left: 60, right: 64, top: 10, bottom: 14, pixels: 8, sharp: 8, darkest: 20, specks: false },
      ],
      PER_MM,
    );
    expect(lines).toEqual([
      { left: 10, right: 30, top: 10, bottom: 14, pieces: 2 },
      { left: 10, right: 30, top: 20, bottom: 24, pieces: 1 },
      { left: 60, right: 64, top: 10, bottom: 14, pieces: 1 },
    ]);
  });
});
