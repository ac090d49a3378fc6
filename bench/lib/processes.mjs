// The machine's processes as /proc shows them, for benchmarks that measure a
// program's whole process tree (the program and the helpers it starts).

import { readdirSync, readFileSync } from "node:fs";

/** pid -> { parent, name, rssPages, ticks } of every process readable now. */
export function processTable() {
  const table = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      table.set(Number(entry), {
        parent: Number(fields[1]),
        // Field 24 of stat (22 after the name) is the resident set in pages;
        // fields 14 and 15 (11 and 12 after it) the user and system CPU time in ticks.
        rssPages: Number(fields[21]),
        ticks: Number(fields[11]) + Number(fields[12]),
        name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")),
      });
    } catch {
      // the process ended while we looked
    }
  }
  return table;
}

/** Each pid's children in `table`. */
export function childrenOf(table) {
  const children = new Map();
  for (const [pid, { parent }] of table) {
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  return children;
}

/** `pid` and all processes below it. */
export function descendants(table, children, pid) {
  const found = [];
  const pending = [pid];
  while (pending.length) {
    const next = pending.pop();
    found.push(next);
    pending.push(...(children.get(next) ?? []));
  }
  return found;
}
