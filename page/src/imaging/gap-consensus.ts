// Neighbouring sheets of one scan were fed alike, so their gaps lie in about
// the same place. A sheet whose own ink gives no clear answer takes its
// neighbours' common cut where that stands in a band clear of its own text.
// A sheet that has an answer keeps it: the finder answers only where the
// sheet's own ink reads as the gap, which is what a sheet that disagrees with
// its neighbours must show.
import type { GapReading } from "./gap-finder";

/** Sheets either side of a sheet that count as its neighbours. */
export const NEIGHBOURS = 3;
// Neighbours' cuts this near their median agree; at least this many must.
const AGREE_MM = 5;
const LEAST_AGREEING = 2;
// The common cut stands this far inside a band clear of the sheet's text.
const INSIDE_MM = 1.5;

/**
 * Sheet's cut in millimetres from its middle, given its own reading and
 * those of its neighbours known so far (any order, missing ones left out):
 * its own answer, or else the neighbours' common cut where it stands inside
 * one of the sheet's clear bands; null for none.
 */
export function cutWithNeighbours(own: GapReading, neighbours: readonly GapReading[]): number | null {
  if (own.offsetMm !== null) return own.offsetMm;
  const common = commonCut(neighbours);
  if (common === null) return null;
  const inBand = own.clearMm.some(({ fromMm, toMm }) => common - fromMm >= INSIDE_MM && toMm - common >= INSIDE_MM);
  return inBand ? common : null;
}

/**
 * The cut the neighbours agree on: the median of their answers, when at
 * least two answers lie near it and they are most of the answers.
 */
export function commonCut(neighbours: readonly GapReading[]): number | null {
  const answers = neighbours.flatMap(({ offsetMm }) => (offsetMm === null ? [] : [offsetMm])).sort((a, b) => a - b);
  if (answers.length < LEAST_AGREEING) return null;
  const median = answers[Math.floor((answers.length - 1) / 2)]!;
  const agreeing = answers.filter((answer) => Math.abs(answer - median) <= AGREE_MM);
  if (agreeing.length < LEAST_AGREEING || agreeing.length * 3 < answers.length * 2) return null;
  const mean = agreeing.reduce((sum, answer) => sum + answer, 0) / agreeing.length;
  // On the half-millimetre, as every cut; adding 0 turns a -0 into 0.
  return Math.round(mean * 2) / 2 + 0;
}
