import { useState } from "react";

import { CUT_OFFSET_LIMIT_MM, CUT_OFFSET_INCREMENT_MM, type SplitOptions } from "../model/split-options";

export interface SplitOptionsRowProps {
  options: SplitOptions;
  /** Called with the whole new record whenever a control changes it. */
  onChange(options: SplitOptions): void;
  /** Whether the cut of each sheet is put in the gap found between its pages. */
  findCuts: boolean;
  onFindCutsChange(on: boolean): void;
  /** While the cuts are being found: how far it has come ("finding: 12 of 200"). */
  findProgress?: string | null;
  /** Whether Download takes out of each half what lies outside it. */
  removeHiddenContent: boolean;
  onRemoveHiddenContentChange(on: boolean): void;
  /** Whether Download leaves out the halves that hold no ink; no control without a handler. */
  leaveOutBlankPages?: boolean;
  onLeaveOutBlankPagesChange?(on: boolean): void;
}

const FOCUS_CLASS = "focus-visible:outline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#FD4D07]";
const FIELD_CLASS = `rounded-lg border border-orange-200 bg-white px-2 py-1 ${FOCUS_CLASS}`;
const CHECKBOX_CLASS = `w-4 h-4 accent-[#FD4D07] ${FOCUS_CLASS}`;

/**
 * The split's options as one compact row of native controls, wrapping onto
 * more lines on a narrow window. It holds nothing but the text being typed
 * into the cut field; the options themselves belong to the caller.
 */
export function SplitOptionsRow({
  options,
  onChange,
  findCuts,
  onFindCutsChange,
  findProgress,
  removeHiddenContent,
  onRemoveHiddenContentChange,
  leaveOutBlankPages = false,
  onLeaveOutBlankPagesChange,
}: SplitOptionsRowProps) {
  // While the cut field is being edited it shows what was typed, which may
  // not be a number yet ("-", "1."); otherwise it shows the option.
  const [cutDraft, setCutDraft] = useState<string | null>(null);
  // A cut typed beyond the range is taken at its end, and the row says so.
  const [beyondRange, setBeyondRange] = useState<{ typed: string; taken: number } | null>(null);
  const change = (changes: Partial<SplitOptions>) => onChange({ ...options, ...changes });

  return (
    <div
      role="group"
      aria-label="Split options"
      className="relative flex flex-wrap items-center justify-center gap-x-3 gap-y-2 mb-8 mx-4 px-3 py-2 max-w-full rounded-xl border border-orange-200 bg-white/70 shadow-lg text-sm"
    >
      <label className="flex items-center gap-2">
        Reading order
        <select
          className={FIELD_CLASS}
          value={options.readingOrder}
          onChange={(event) => change({ readingOrder: event.currentTarget.value as SplitOptions["readingOrder"] })}
        >
          <option value="left-to-right">Left to right</option>
          <option value="right-to-left">Right to left</option>
        </select>
      </label>
      <Checkbox
        label="Keep single pages"
        checked={options.keepSinglePages}
        onChange={(checked) => change({ keepSinglePages: checked })}
      />
      <Checkbox label="Booklet" checked={options.booklet} onChange={(checked) => change({ booklet: checked })} />
      <label className="flex items-center gap-2" title="How far the cut lies from the middle of each sheet; below 0 to the left">
        Cut position (mm)
        <input
          type="number"
          inputMode="decimal"
          className={`w-16 ${FIELD_CLASS}`}
          min={-CUT_OFFSET_LIMIT_MM}
          max={CUT_OFFSET_LIMIT_MM}
          step={CUT_OFFSET_INCREMENT_MM}
          value={cutDraft ?? String(options.cutOffsetMm)}
          aria-describedby={beyondRange ? CUT_RANGE_NOTE_ID : undefined}
          onChange={(event) => {
            const text = event.currentTarget.value;
            setCutDraft(text);
            const offset = parseCutOffset(text);
            const beyond = offset !== null && Math.abs(Number(text)) > CUT_OFFSET_LIMIT_MM;
            setBeyondRange(beyond ? { typed: text.trim(), taken: offset } : null);
            if (offset !== null) change({ cutOffsetMm: offset });
          }}
          onBlur={() => setCutDraft(null)}
        />
      </label>
      {/* Before the finder, which leads on to the cut lines below the row. */}
      <Checkbox
        label="Remove hidden content"
        title="When downloading, take out of each half the text, drawings and pictures of the other half"
        checked={removeHiddenContent}
        onChange={onRemoveHiddenContentChange}
      />
      {onLeaveOutBlankPagesChange && (
        <Checkbox
          label="Leave out blank pages"
          title="When downloading, leave out the halves with no ink on them; a click on a half's mark keeps it"
          checked={leaveOutBlankPages}
          onChange={onLeaveOutBlankPagesChange}
        />
      )}
      <Checkbox
        label="Straighten pages"
        title="Turn each half of a scanned sheet back by the angle it was scanned at; its picture is not coded again"
        checked={options.straightenPages ?? false}
        onChange={(checked) => onChange(withStraightening(options, checked))}
      />
      <Checkbox label="Find the cut on each sheet" checked={findCuts} onChange={onFindCutsChange} />
      {findProgress && <span className="finding-cuts text-gray-500">{findProgress}</span>}
      {beyondRange && (
        <span id={CUT_RANGE_NOTE_ID} role="status" className="cut-range-note">
          {cutRangeNote(beyondRange.typed, beyondRange.taken)}
        </span>
      )}
    </div>
  );
}

interface CheckboxProps {
  label: string;
  title?: string;
  checked: boolean;
  onChange(checked: boolean): void;
}

function Checkbox({ label, title, checked, onChange }: CheckboxProps) {
  return (
    <label className="flex items-center gap-2" title={title}>
      <input
        type="checkbox"
        className={CHECKBOX_CLASS}
        checked={checked}
        onChange={(event) => onChange(event.currentTarget.checked)}
      />
      {label}
    </label>
  );
}

/**
 * The offset a text in the cut field stands for: a number brought within the
 * allowed range and onto the nearest step, or null while it is not a number.
 */
const CUT_RANGE_NOTE_ID = "cut-range-note";

export function cutRangeNote(typed: string, taken: number): string {
  return `The cut goes from -${CUT_OFFSET_LIMIT_MM} to +${CUT_OFFSET_LIMIT_MM} mm: ${typed} is taken as ${taken}`;
}

export function parseCutOffset(text: string): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  if (!Number.isFinite(value)) return null;
  const within = Math.min(CUT_OFFSET_LIMIT_MM, Math.max(-CUT_OFFSET_LIMIT_MM, value));
  // Adding 0 turns a -0 from rounding into 0.
  return Math.round(within / CUT_OFFSET_INCREMENT_MM) * CUT_OFFSET_INCREMENT_MM + 0;
}

// The option is left out of the record while it is off, as it was before there was one.
function withStraightening(options: SplitOptions, on: boolean): SplitOptions {
  const { straightenPages: _, ...rest } = options;
  return on ? { ...rest, straightenPages: true } : rest;
}
