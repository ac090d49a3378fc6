import type { BlankState } from "../workflow/blank-halves";

// The mark over a half judged blank: it is left out of the download, and a
// click keeps it (and another leaves it out again). Halves with ink, and
// those not judged yet, have no mark.

const MARK_CLASS = "blank-mark absolute top-1 left-1 rounded px-1.5 py-0.5 text-xs shadow";

export function BlankMark({ page, state, onKeep }: { page: number; state: BlankState; onKeep(kept: boolean): void }) {
  if (state !== "left out" && state !== "kept") return null;
  const leftOut = state === "left out";
  return (
    <button
      type="button"
      className={`${MARK_CLASS} ${leftOut ? "bg-gray-700 text-white" : "bg-white/85 text-gray-700"}`}
      aria-pressed={!leftOut}
      title={leftOut ? `Keep page ${page + 1} in the download` : `Leave page ${page + 1} out again`}
      onClick={() => onKeep(leftOut)}
    >
      {leftOut ? "blank: left out" : "blank: kept"}
    </button>
  );
}
