import type { KeyboardEvent, PointerEvent } from "react";

import { offsetAtFraction, type Box } from "../model/cut-geometry";
import { SHEET_CUT_OFFSET_LIMIT_MM } from "../model/split-options";
import { clampSheetOffset, offsetAfterKey, offsetText } from "../workflow/sheet-cuts";

export interface CutLineProps {
  /** The sheet, counted from 0. */
  sheet: number;
  /** The sheet's displayed box, to turn a place on the preview into millimetres. */
  box: Box;
  /** Where the line stands, as a percentage of the preview's width from its left edge. */
  atPercent: number;
  /** The cut's offset from the middle, in millimetres. */
  offsetMm: number;
  /** Shown beside the line ("+12 mm", "no gap found"); nothing when null. */
  note: string | null;
  /** The user moved the line to `offsetMm`. */
  onMove(offsetMm: number): void;
  /** The user asked for the common cut back. */
  onReset(): void;
}

/**
 * The line over a sheet's preview where the cut will fall, and the control
 * that moves it: dragged sideways with the pointer, or, focused, a slider
 * worked with the keyboard (arrows 1 mm, Page Up and Page Down 10 mm, Home
 * back to the common cut). It goes inside the positioned box that holds the
 * preview and exactly covers it.
 */
export function CutLine({ sheet, box, atPercent, offsetMm, note, onMove, onReset }: CutLineProps) {
  const moveTo = (event: PointerEvent<HTMLDivElement>) => {
    const area = event.currentTarget.parentElement?.getBoundingClientRect();
    if (!area || !(area.width > 0)) return;
    const offset = clampSheetOffset(offsetAtFraction(box, (event.clientX - area.left) / area.width));
    if (offset !== offsetMm) onMove(offset);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = offsetAfterKey(event.key, offsetMm);
    if (next === null) return;
    event.preventDefault();
    if (next === "common") onReset();
    else if (next !== offsetMm) onMove(next);
  };

  return (
    <div
      role="slider"
      tabIndex={0}
      aria-label={`Cut position of sheet ${sheet + 1}`}
      aria-orientation="horizontal"
      aria-valuemin={-SHEET_CUT_OFFSET_LIMIT_MM}
      aria-valuemax={SHEET_CUT_OFFSET_LIMIT_MM}
      aria-valuenow={offsetMm}
      aria-valuetext={note === null || note === offsetText(offsetMm) ? offsetText(offsetMm) : `${offsetText(offsetMm)}, ${note}`}
      data-cut-line=""
      className="cut-line"
      style={{ left: `${atPercent}%` }}
      onKeyDown={onKeyDown}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        event.currentTarget.focus();
        event.currentTarget.setPointerCapture?.(event.pointerId);
      }}
      onPointerMove={(event) => {
        if (event.currentTarget.hasPointerCapture?.(event.pointerId)) moveTo(event);
      }}
    >
      <div className="cut-line-mark" />
      {note !== null && (
        <span className={atPercent > 70 ? "cut-line-note cut-line-note-left" : "cut-line-note"}>{note}</span>
      )}
    </div>
  );
}
