import type { BlankState } from "../workflow/blank-halves";

// The mark over a half judged blank: it is left out of the download, and a
// click keeps it (and another leaves it out again). Halves with ink, and
// those not judged yet, have no mark.

export function BlankMark({ page, state, onKeep }: { page: number; state: BlankState; onKeep(kept: boolean): void }) {
  if (state !== "left out" && state !== "kept") return null;
  const leftOut = state === "left out";
  return (
    <button
      type="button"
      className="blank-mark"
      aria-pressed={!leftOut}
      title={leftOut ? `Keep page ${page + 1} in the download` : `Leave page ${page + 1} out again`}
      onClick={() => onKeep(leftOut)}
    >
      {leftOut ? "blank: left out" : "blank: kept"}
    </button>
  );
}
