// The resident memory of a program's whole process tree (the program and the
// helpers it starts), for benchmarks.

import { childrenOf, descendants, processTable } from "./processes.mjs";

const PAGE_BYTES = 4096;

/**
 * Resident bytes of the processes below this one that `isRoot` picks, and of
 * all their descendants. Other people's processes on the machine may have the
 * same names, so only our own are looked at.
 */
export function treeResidentBytes(isRoot) {
  const table = processTable();
  const children = childrenOf(table);
  let total = 0;
  for (const root of descendants(table, children, process.pid).filter((pid) => table.has(pid) && isRoot(pid, table.get(pid)))) {
    for (const pid of descendants(table, children, root)) total += (table.get(pid)?.rssPages ?? 0) * PAGE_BYTES;
  }
  return total;
}

/**
 * Samples the tree's memory every 250 ms until stopped; gives the peak in
 * bytes, and the peak of a stretch begun with `restart()` (`peakSinceRestart()`).
 */
export function memorySampler(isRoot) {
  let peak = 0;
  let stretch = 0;
  const sample = () => {
    const now = treeResidentBytes(isRoot);
    peak = Math.max(peak, now);
    stretch = Math.max(stretch, now);
  };
  const timer = setInterval(sample, 250);
  return {
    now: () => treeResidentBytes(isRoot),
    restart() {
      stretch = treeResidentBytes(isRoot);
    },
    peakSinceRestart() {
      sample();
      return stretch;
    },
    stop() {
      clearInterval(timer);
      sample();
      return peak;
    },
  };
}

