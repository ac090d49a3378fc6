// The resident memory of a program's whole process tree (the program and the
// helpers it starts), for benchmarks.

import { readFileSync } from "node:fs";

import { childrenOf, descendants, processTable } from "./processes.mjs";

const PAGE_BYTES = 4096;

/**
 * Resident bytes of the processes below this one that `isRoot` picks, and of
 * all their descendants. Other people's processes on the machine may have the
 * same names, so only our own are looked at.
 */
export function treeResidentBytes(isRoot) {
  return Object.values(treeResidentParts(isRoot)).reduce((sum, bytes) => sum + bytes, 0);
}

// WebKit's helpers by the names the kernel keeps (15 characters); the root
// itself is the program's shell.
const PART_NAMES = { WebKitWebProces: "web", WebKitNetworkPr: "network" };

/** The same resident bytes by process: "shell" (the roots), "web", "network", others by their name. */
export function treeResidentParts(isRoot) {
  const table = processTable();
  const children = childrenOf(table);
  const parts = {};
  for (const root of descendants(table, children, process.pid).filter((pid) => table.has(pid) && isRoot(pid, table.get(pid)))) {
    for (const pid of descendants(table, children, root)) {
      const proc = table.get(pid);
      if (!proc) continue;
      const part = pid === root ? "shell" : (PART_NAMES[proc.name] ?? proc.name);
      parts[part] = (parts[part] ?? 0) + proc.rssPages * PAGE_BYTES;
    }
  }
  return parts;
}

const sum = (parts) => Object.values(parts).reduce((total, bytes) => total + bytes, 0);

/**
 * Samples the tree's memory every 250 ms until stopped; gives the peak in
 * bytes, and the peak of a stretch begun with `restart()` (`peakSinceRestart()`);
 * with each peak, how it was shared between the processes (`peakParts()`,
 * `stretchParts()`), and each process's own peak in the stretch
 * (`stretchPeaks()`).
 */
export function memorySampler(isRoot) {
  let peak = 0;
  let stretch = 0;
  let peakAt = {};
  let stretchAt = {};
  let ownPeaks = {};
  const sample = () => {
    const parts = treeResidentParts(isRoot);
    const now = sum(parts);
    if (now > peak) [peak, peakAt] = [now, parts];
    if (now > stretch) [stretch, stretchAt] = [now, parts];
    for (const [part, bytes] of Object.entries(parts)) ownPeaks[part] = Math.max(ownPeaks[part] ?? 0, bytes);
  };
  const timer = setInterval(sample, 250);
  return {
    now: () => treeResidentBytes(isRoot),
    nowParts: () => treeResidentParts(isRoot),
    heapNow: () => largeMappingsResident(isRoot),
    peakParts: () => peakAt,
    stretchParts: () => stretchAt,
    stretchPeaks: () => ownPeaks,
    restart() {
      stretchAt = treeResidentParts(isRoot);
      stretch = sum(stretchAt);
      ownPeaks = { ...stretchAt };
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


/**
 * Resident bytes of the very large mappings of the web processes among the
 * sampler's: JavaScriptCore reserves each WebAssembly memory as one mapping
 * of several GB, so this is the part of the library's heap that has been
 * touched (it never gives it back). Read from /proc/PID/smaps, so only now
 * and then, not at every sample.
 */
export function largeMappingsResident(isRoot, { part = "web", atLeast = 1 << 30 } = {}) {
  const table = processTable();
  const children = childrenOf(table);
  let total = 0;
  for (const root of descendants(table, children, process.pid).filter((pid) => table.has(pid) && isRoot(pid, table.get(pid)))) {
    for (const pid of descendants(table, children, root)) {
      if (pid === root || PART_NAMES[table.get(pid)?.name] !== part) continue;
      let smaps = "";
      try {
        smaps = readFileSync(`/proc/${pid}/smaps`, "utf8");
      } catch {
        continue;
      }
      let large = false;
      for (const line of smaps.split("\n")) {
        const range = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
        if (range) large = parseInt(range[2], 16) - parseInt(range[1], 16) >= atLeast;
        else if (large && line.startsWith("Rss:")) total += Number(/(\d+)/.exec(line)[1]) * 1024;
      }
    }
  }
  return total;
}
