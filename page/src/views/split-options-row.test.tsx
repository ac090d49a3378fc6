// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { DEFAULT_SPLIT_OPTIONS, type SplitOptions } from "../model/split-options";
import { parseCutOffset, SplitOptionsRow } from "./split-options-row";

afterEach(cleanup);

// The row as a caller uses it: the options held in state, every change recorded.
function renderRow(initial: SplitOptions = DEFAULT_SPLIT_OPTIONS, removeChanges: boolean[] = []) {
  const changes: SplitOptions[] = [];
  function Holder() {
    const [options, setOptions] = useState(initial);
    const [remove, setRemove] = useState(false);
    return (
      <SplitOptionsRow
        options={options}
        onChange={(next) => {
          changes.push(next);
          setOptions(next);
        }}
        findCuts={false}
        onFindCutsChange={() => {}}
        removeHiddenContent={remove}
        onRemoveHiddenContentChange={(on) => {
          removeChanges.push(on);
          setRemove(on);
        }}
      />
    );
  }
  render(<Holder />);
  return changes;
}

const readingOrder = () => screen.getByRole("combobox", { name: "Reading order" }) as HTMLSelectElement;
const keepSingles = () => screen.getByRole("checkbox", { name: "Keep single pages" }) as HTMLInputElement;
const booklet = () => screen.getByRole("checkbox", { name: "Booklet" }) as HTMLInputElement;
const cut = () => screen.getByRole("spinbutton", { name: "Cut position (mm)" }) as HTMLInputElement;
const straighten = () => screen.getByRole("checkbox", { name: "Straighten pages" }) as HTMLInputElement;
const removeHidden = () => screen.getByRole("checkbox", { name: "Remove hidden content" }) as HTMLInputElement;

describe("SplitOptionsRow", () => {
  it("shows every option as a labelled native control, at the defaults", () => {
    renderRow();
    const group = screen.getByRole("group", { name: "Split options" });
    expect([readingOrder(), keepSingles(), booklet(), cut(), removeHidden()].every((control) => group.contains(control))).toBe(true);
    expect(readingOrder().value).toBe("left-to-right");
    expect(screen.getAllByRole("option").map((option) => [option.textContent, (option as HTMLOptionElement).value])).toEqual([
      ["Left to right", "left-to-right"],
      ["Right to left", "right-to-left"],
    ]);
    expect([keepSingles().checked, booklet().checked, removeHidden().checked]).toEqual([false, false, false]);
    expect([cut().value, cut().min, cut().max, cut().step]).toEqual(["0", "-30", "30", "0.5"]);
    // Nothing taken out of the keyboard's reach.
    expect(group.querySelectorAll("[tabindex='-1'], :disabled")).toHaveLength(0);
  });

  it("shows options it is given", () => {
    renderRow({ readingOrder: "right-to-left", keepSinglePages: true, booklet: true, cutOffsetMm: -2.5, sheetCutOffsetsMm: {} });
    expect([readingOrder().value, keepSingles().checked, booklet().checked, cut().value]).toEqual([
      "right-to-left",
      true,
      true,
      "-2.5",
    ]);
  });

  const changes: [name: string, act: () => void, changed: Partial<SplitOptions>][] = [
    ["reading order", () => fireEvent.change(readingOrder(), { target: { value: "right-to-left" } }), { readingOrder: "right-to-left" }],
    ["keep single pages", () => fireEvent.click(keepSingles()), { keepSinglePages: true }],
    ["booklet", () => fireEvent.click(booklet()), { booklet: true }],
    ["cut position", () => fireEvent.change(cut(), { target: { value: "12.5" } }), { cutOffsetMm: 12.5 }],
    ["straighten pages", () => fireEvent.click(straighten()), { straightenPages: true }],
  ];
  it.each(changes)("a change of %s gives the whole record with that one value changed", (_, act, changed) => {
    const recorded = renderRow();
    act();
    expect(recorded).toEqual([{ ...DEFAULT_SPLIT_OPTIONS, ...changed }]);
  });

  it("Straighten pages switched off again leaves the record as it was, without the option", () => {
    const recorded = renderRow();
    fireEvent.click(straighten());
    fireEvent.click(straighten());
    expect(recorded.at(-1)).toStrictEqual(DEFAULT_SPLIT_OPTIONS);
  });

  it("Remove hidden content is its own setting, not an option of the split", () => {
    const removeChanges: boolean[] = [];
    const recorded = renderRow(DEFAULT_SPLIT_OPTIONS, removeChanges);
    fireEvent.click(removeHidden());
    fireEvent.click(removeHidden());
    expect(removeChanges).toEqual([true, false]);
    expect(recorded).toEqual([]);
  });

  it("takes the cut only once it is a number, within range and on a step, and shows the option after editing", () => {
    const recorded = renderRow();
    fireEvent.focus(cut());
    fireEvent.change(cut(), { target: { value: "" } });
    expect(recorded).toEqual([]);
    fireEvent.change(cut(), { target: { value: "45" } });
    expect(cut().value, "the field keeps what is typed while editing").toBe("45");
    // Taken at the range's end, and said so.
    expect(screen.getByRole("status").textContent).toBe("The cut goes from -30 to +30 mm: 45 is taken as 30");
    expect(cut().getAttribute("aria-describedby")).toBe(screen.getByRole("status").id);
    fireEvent.blur(cut());
    expect(cut().value).toBe("30");
    expect(recorded.map((options) => options.cutOffsetMm)).toEqual([30]);
    fireEvent.change(cut(), { target: { value: "-12" } });
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("leaves the cut as it was when the field is emptied and left", () => {
    const onChange = vi.fn();
    render(
      <SplitOptionsRow
        options={{ ...DEFAULT_SPLIT_OPTIONS, cutOffsetMm: 4 }}
        onChange={onChange}
        findCuts={false}
        onFindCutsChange={() => {}}
        removeHiddenContent={false}
        onRemoveHiddenContentChange={() => {}}
      />,
    );
    fireEvent.change(cut(), { target: { value: "" } });
    fireEvent.blur(cut());
    expect(onChange).not.toHaveBeenCalled();
    expect(cut().value).toBe("4");
  });
});

describe("parseCutOffset", () => {
  const cases: [text: string, offset: number | null][] = [
    ["0", 0],
    ["-30", -30],
    ["7.5", 7.5],
    ["1.2", 1],
    ["1.3", 1.5],
    ["-0.1", 0],
    ["31", 30],
    ["-1e9", -30],
    ["", null],
    [" ", null],
    ["-", null],
    ["abc", null],
    ["Infinity", null],
  ];
  it.each(cases)("%j gives %s", (text, offset) => {
    expect(Object.is(parseCutOffset(text), offset)).toBe(true);
  });
});
