// The lossless cut's table of cases (tests/jpeg-cut/cases.txt), which the
// shell's build of the same code runs too (src/lib/imaging/
// jpeg_cut_table_test.cpp): the same bytes and rectangle from both. What only
// the shell cuts (through libjpeg-turbo's coefficients) the page keeps whole.
import { readFileSync } from "node:fs";
import { expect, test } from "vitest";
import { cutJpeg } from "./jpeg-cut";
import type { PixelRect } from "../model/jpeg-picture";

const table = new URL("../../../tests/jpeg-cut/", import.meta.url);

interface Case {
  name: string;
  picture: string;
  wanted: PixelRect;
  road: "copy" | "shell" | "none";
  kept: PixelRect | null;
}

const rect = ([x0, y0, x1, y1]: string[]): PixelRect | null =>
  x0 === "-" ? null : { x0: Number(x0), y0: Number(y0), x1: Number(x1), y1: Number(y1) };

const cases: Case[] = readFileSync(new URL("cases.txt", table), "latin1")
  .split("\n")
  .filter((line) => line.trim() !== "" && !line.startsWith("#"))
  .map((line) => {
    const [name, picture, ...rest] = line.trim().split(/\s+/);
    return { name: name!, picture: picture!, wanted: rect(rest.slice(0, 4))!, road: rest[4] as Case["road"], kept: rect(rest.slice(5, 9)) };
  });

test.each(cases.map((row) => [row.name, row] as const))("%s cuts as the table says", async (_, { name, picture, wanted, road, kept }) => {
  const cut = await cutJpeg(new Uint8Array(readFileSync(new URL(`pictures/${picture}`, table))), wanted);
  if (road !== "copy") {
    expect(cut).toBeNull();
    return;
  }
  expect(cut?.kept).toEqual(kept);
  expect(Buffer.from(cut!.bytes).equals(readFileSync(new URL(`cuts/${name}.jpg`, table)))).toBe(true);
});
