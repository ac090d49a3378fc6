import type { KeyboardEvent, PointerEvent } from "react";

import { offsetAtFraction, type Box } from "../model/cut-geometry";
import { SHEET_CUT_OFFSET_LIMIT_MM } from "../model/split-options";
import { clampSheetOffset, offsetAfterKey } from "../workflow/sheet-cuts";
import { offsetText } from "./cut-words";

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
  /** Whether the note warns (the cut runs through text). */
  warning?: boolean;
  /** The user moved the line to `offsetMm`. */
  onMove(offsetMm: number): void;
  /** The user asked for the common cut back. */
  onReset(): void;
  /**
   * Whether this line is the row's one tab stop: the lines of all sheets are
   * reached with one press of Tab, and the keyboard moves between them.
   */
  tabStop: boolean;
  /** The user asked for another sheet's line. */
  onJump(to: LineJump): void;
  /** The line took the focus, by keyboard or pointer. */
  onFocus(): void;
}

/** Where a key moves the focus in the row of cut lines. */
export type LineJump = "next" | "previous" | "first" | "last";

/**
 * The keys that move between sheets: the arrows and Home already move the
 * focused sheet's cut, so with Control held they move the focus instead
 * (right or down to the next sheet, left or up to the previous one, Home and
 * End to the first and the last).
 */
export function lineJumpOfKey(event: { key: string; ctrlKey: boolean; altKey: boolean; metaKey: boolean }): LineJump | null {
  if (!event.ctrlKey || event.altKey || event.metaKey) return null;
  const jumps: Record<string, LineJump> = {
    ArrowRight: "next",
    ArrowDown: "next",
    ArrowLeft: "previous",
    ArrowUp: "previous",
    Home: "first",
    End: "last",
  };
  return jumps[event.key] ?? null;
}

/**
 * The line over a sheet's preview where the cut will fall, and the control
 * that moves it: dragged sideways with the pointer, or, focused, a slider
 * worked with the keyboard (arrows 1 mm, Page Up and Page Down 10 mm, Home
 * back to the common cut; Control with an arrow, Home or End to another
 * sheet's line). It goes inside the positioned box that holds the preview and
 * exactly covers it.
 */
export function CutLine({ sheet, box, atPercent, offsetMm, note, warning = false, onMove, onReset, tabStop, onJump, onFocus }: CutLineProps) {
  const moveTo = (event: PointerEvent<HTMLDivElement>) => {
    const area = event.currentTarget.parentElement?.getBoundingClientRect();
    if (!area || !(area.width > 0)) return;
    const offset = clampSheetOffset(offsetAtFraction(box, (event.clientX - area.left) / area.width));
    if (offset !== offsetMm) onMove(offset);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const jump = lineJumpOfKey(event);
    if (jump !== null) {
      event.preventDefault();
      onJump(jump);
      return;
    }
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const next = offsetAfterKey(event.key, offsetMm);
    if (next === null) return;
    event.preventDefault();
    if (next === "common") onReset();
    else if (next !== offsetMm) onMove(next);
  };

  return (
    <div
      role="slider"
      tabIndex={tabStop ? 0 : -1}
      aria-label={`Cut position of sheet ${sheet + 1}`}
      aria-orientation="horizontal"
      aria-valuemin={-SHEET_CUT_OFFSET_LIMIT_MM}
      aria-valuemax={SHEET_CUT_OFFSET_LIMIT_MM}
      aria-valuenow={offsetMm}
      aria-valuetext={note === null || note === offsetText(offsetMm) ? offsetText(offsetMm) : `${offsetText(offsetMm)}, ${note}`}
      data-cut-line=""
      data-sheet={sheet}
      className="cut-line"
      style={{ left: `${atPercent}%` }}
      onKeyDown={onKeyDown}
      onFocus={onFocus}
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
        <span
          className={`cut-line-note${atPercent > 70 ? " cut-line-note-left" : ""}${warning ? " cut-line-note-warning" : ""}`}
        >
          {note}
        </span>
      )}
    </div>
  );
}
