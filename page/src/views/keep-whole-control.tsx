import { useRef } from "react";

import { sheetsOfClick } from "../workflow/kept-whole";

// The check box over a sheet's preview that keeps the sheet whole: a
// landscape cover or a fold-out passes through as it is. Shift and a click
// give the next sheets clicked the same state, from the one clicked before.

/** What the sheets' controls share: which one was clicked last. */
export function useLastClickedSheet() {
  return useRef<number | null>(null);
}

export function KeepWholeControl({
  sheet,
  kept,
  byOption = false,
  lastClicked,
  tabStop,
  onFocus,
  onChange,
}: {
  sheet: number;
  kept: boolean;
  /** Kept whole by "Keep single pages" already: shown ticked, and not to be changed here. */
  byOption?: boolean;
  lastClicked: { current: number | null };
  /** The boxes are one stop for Tab, after that sheet's cut line; Control with an arrow goes from box to box. */
  tabStop: boolean;
  onFocus(): void;
  /** The sheets to keep whole (`on`) or to cut again. */
  onChange(sheets: number[], on: boolean): void;
}) {
  return (
    <label className="keep-whole" data-keep-whole={sheet} title={byOption ? "Kept whole by \"Keep single pages\"" : undefined}>
      <input
        type="checkbox"
        checked={kept || byOption}
        disabled={byOption}
        aria-label={`Keep sheet ${sheet + 1} whole`}
        tabIndex={tabStop ? 0 : -1}
        onFocus={onFocus}
        onKeyDown={(event) => {
          if (!event.ctrlKey) return;
          const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
          if (step === undefined) return;
          event.preventDefault();
          const boxes = [...document.querySelectorAll<HTMLElement>("[data-keep-whole] input")];
          boxes[boxes.indexOf(event.currentTarget) + step]?.focus();
        }}
        onClick={(event) => {
          // The range is read from the click, which knows whether Shift was held.
          const on = event.currentTarget.checked;
          const sheets = sheetsOfClick(sheet, lastClicked.current, event.shiftKey);
          lastClicked.current = sheet;
          onChange(sheets, on);
        }}
        onChange={() => {}}
      />
      Keep this sheet whole
    </label>
  );
}
