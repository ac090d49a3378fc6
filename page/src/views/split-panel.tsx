import { useEffect, useRef, useState, useSyncExternalStore, type ReactElement } from "react";

import { cutPercent, isSinglePage, type Box } from "../model/cut-geometry";
import type { PageSize } from "../model/page-size";
import { cutOffsetOfSheet, isKeptWhole } from "../model/split-options";
import { NotificationHost } from "../notifications/notification-host";
import type { SplitWorkflow } from "../workflow/split-workflow";
import { CutLine, type LineJump } from "./cut-line";
import { cutNote, findProgress, withThroughText } from "./cut-words";
import { BlankMark } from "./blank-mark";
import { AngleControl } from "./angle-control";
import { CropQuestion } from "./crop-question";
import { CutSummary } from "./cut-summary";
import { FileRows } from "./file-rows";
import { KeepWholeControl, useLastClickedSheet } from "./keep-whole-control";
import { useFileDrop } from "./file-drop";
import { useFocusOnArrival, useOpenShortcut } from "./keyboard-steps";
import { PreviewGrid } from "./preview-grid";
import { SplitOptionsRow } from "./split-options-row";
import { useWindowSeen } from "./window-seen";

// The halves are as tall as this at most; narrower columns show them smaller, never squeezed.
const HALF_PREVIEW_HEIGHT = 400;

// The button of the step that comes next (Crop while only the sheets show,
// then Download) stands in a band of its own across the bottom of the window,
// below the scrolling page (see the stylesheet), so it is always in reach and
// never stands over a control or a cut line.
const NEXT_BAND_CLASS = "next-band";

// Keyboard focus shows as on the options row's controls.
const FOCUS_CLASS =
  "focus-visible:outline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#FD4D07]";

const ACTION_BUTTON_CLASS = `font-semibold bg-gradient-to-r from-[#FD8F2F] to-[#FD4D07] text-white py-3 px-6 my-10 rounded-xl shadow-lg transition-all duration-300 ease-in-out hover:scale-105 hover:rotate-3 ${FOCUS_CLASS}`;

/**
 * Where the one job is done: choose a PDF, see its pages, Crop, see the halves,
 * Download. Renders straight into its parent's flow, without a wrapper.
 */
export function SplitPanel({ workflow }: { workflow: SplitWorkflow }) {
  const state = useSyncExternalStore(workflow.subscribe, () => workflow.state);
  const {
    sheetPreviews, halfPreviews, saving, options, findCuts, removeHiddenContent, cuts, stack, shownName, canCrop, canDownload, next,
  } = state;
  const { leaveOutBlankPages, blankHalves, halfAngles } = state;
  const { throughText, noGap, confirming } = state;
  const crossed = new Set(throughText);
  // The sheet whose cut line is the row's one tab stop: the one focused last.
  const [cutTabStop, setCutTabStop] = useState(0);
  // A new file starts with the tab stop on its first sheet.
  useEffect(() => setCutTabStop(0), [sheetPreviews]);
  // A notification shown while nobody can see it waits for the user's return.
  const windowSeen = useWindowSeen();
  useEffect(() => {
    void workflow.start();
    return () => workflow.dispose();
  }, [workflow]);
  // A file dropped anywhere on the page opens as if chosen.
  useFileDrop((files) => void workflow.chooseFiles(files));
  // The keyboard's road: the choose button (or Control+O anywhere), and once
  // a file is loaded Crop, once cropped Download, each focused in its turn.
  const input = useRef<HTMLInputElement>(null);
  const choose = useRef<HTMLButtonElement>(null);
  const cropButton = useRef<HTMLButtonElement>(null);
  const downloadButton = useRef<HTMLButtonElement>(null);
  useOpenShortcut(() => input.current?.click());
  useFocusOnArrival(cropButton, canCrop, [choose]);
  useFocusOnArrival(downloadButton, canDownload, [cropButton]);

  const lastKeptWhole = useLastClickedSheet();
  // The line over a sheet's preview where the cut will fall, which moves
  // that sheet's cut; none over a sheet that will stay whole.
  const hasCutLine = (page: PageSize, sheet: number) =>
    !isKeptWhole(options, sheet) && !(options.keepSinglePages && isSinglePage([0, 0, page.width, page.height]));
  // The tab stop stays on a sheet with a line: the first one when the last focused has none.
  const pages = sheetPreviews?.pages ?? [];
  const tabStopSheet = pages[cutTabStop] && hasCutLine(pages[cutTabStop], cutTabStop) ? cutTabStop : pages.findIndex(hasCutLine);
  const jumpFromSheet = (from: number, jump: LineJump) => {
    const lines = [...document.querySelectorAll<HTMLElement>("[data-cut-line]")];
    const at = lines.findIndex((line) => line.dataset.sheet === String(from));
    const target = { next: lines[at + 1], previous: lines[at - 1], first: lines[0], last: lines.at(-1) }[jump];
    target?.focus();
  };
  const overSheet = (sheet: number, page: PageSize) => (
    <>
      {cutLineOver(sheet, page)}
      <KeepWholeControl
        sheet={sheet}
        kept={isKeptWhole(options, sheet)}
        byOption={options.keepSinglePages && isSinglePage([0, 0, page.width, page.height])}
        lastClicked={lastKeptWhole}
        tabStop={sheet === (pages[cutTabStop] ? cutTabStop : 0)}
        onFocus={() => setCutTabStop(sheet)}
        onChange={(sheets, on) => workflow.keepWhole(sheets, on)}
      />
    </>
  );

  // A sheet named in the summary: its line comes into view, focused.
  const showSheet = (sheet: number) => {
    const line = document.querySelector<HTMLElement>(`[data-cut-line][data-sheet="${sheet}"]`);
    line?.parentElement?.scrollIntoView?.({ block: "center" });
    line?.focus({ preventScroll: true });
  };
  const cutLineOver = (sheet: number, page: PageSize) => {
    const box: Box = [0, 0, page.width, page.height];
    if (!hasCutLine(page, sheet)) return null;
    const offsetMm = cutOffsetOfSheet(options, sheet);
    return (
      <CutLine
        sheet={sheet}
        box={box}
        atPercent={cutPercent(box, offsetMm)}
        offsetMm={offsetMm}
        note={withThroughText(cutNote(sheet, options.sheetCutOffsetsMm, cuts, findCuts, options.cutOffsetMm), crossed.has(sheet))}
        warning={crossed.has(sheet)}
        onMove={(offset) => workflow.moveCut(sheet, offset)}
        onReset={() => workflow.moveCut(sheet, null)}
        tabStop={sheet === tabStopSheet}
        onJump={(jump) => jumpFromSheet(sheet, jump)}
        onFocus={() => setCutTabStop(sheet)}
      />
    );
  };
  // The next step's button stands in its band; the other in its place. The
  // wrapper stays either way, so that the button (and its focus) stays too.
  const inBand = (step: "crop" | "download", button: ReactElement) => (
    <div className={next === step ? NEXT_BAND_CLASS : "step-place"}>{button}</div>
  );

  return (
    <>
      <NotificationHost containerClassName="min-w-[250px]" held={!windowSeen} />
      <div className="mb-8 hover:scale-105 hover:rotate-3 transition-all duration-300 ease-in-out">
        {/* A button, not the input's label: a label takes no focus, so the keyboard could not choose. */}
        <button
          ref={choose}
          type="button"
          aria-keyshortcuts="Control+O"
          className={`choose-button cursor-pointer font-semibold bg-gradient-to-r from-[#FD8F2F] to-[#FD4D07] text-white py-3 px-6 rounded-xl shadow-lg ${FOCUS_CLASS}`}
          onClick={() => input.current?.click()}
        >
          Upload PDF File
        </button>
        <input
          ref={input}
          id="upload"
          type="file"
          aria-label="Upload PDF File"
          tabIndex={-1}
          className="hidden"
          accept=".pdf"
          multiple
          onChange={(event) => {
            const input = event.currentTarget;
            const files = input.files === null ? null : Array.from(input.files);
            // Emptied, so that the next choice replaces this one (a driver
            // adds to a selection it finds) and the same file can be chosen again.
            if (files !== null && files.length > 0) input.value = "";
            void workflow.chooseFiles(files);
          }}
        />
      </div>
      {/* A single file is named as each row of several is. */}
      {stack === null && shownName !== null && <p className="chosen-name">{shownName}</p>}
      {stack !== null && <FileRows stack={stack} onShow={(index) => workflow.showFile(index)} />}
      <SplitOptionsRow
        options={options}
        onChange={(changed) => workflow.setOptions(changed)}
        findCuts={findCuts}
        onFindCutsChange={(on) => workflow.setFindCuts(on)}
        findProgress={findCuts && sheetPreviews !== null ? findProgress(cuts, sheetPreviews.pages.length) : null}
        removeHiddenContent={removeHiddenContent}
        onRemoveHiddenContentChange={(on) => workflow.setRemoveHiddenContent(on)}
        leaveOutBlankPages={leaveOutBlankPages}
        onLeaveOutBlankPagesChange={(on) => workflow.setLeaveOutBlankPages(on)}
      />
      {sheetPreviews !== null && <CutSummary throughText={throughText} noGap={noGap} onShowSheet={showSheet} />}
      <PreviewGrid
        previews={sheetPreviews}
        label="Pages of the chosen file"
        className="grid mx-4 md:grid-cols-2 gap-x-2 md:gap-x-4 gap-y-6 w-full md:mx-8"
        imageClassName="w-full"
        overlay={overSheet}
      />
      {canCrop &&
        inBand(
          "crop",
          <button ref={cropButton} type="button" className={ACTION_BUTTON_CLASS} onClick={() => void workflow.crop()}>
            Crop
          </button>,
        )}
      <PreviewGrid
        previews={halfPreviews}
        label="Pages after Crop"
        className="grid w-full mx-4 sm:grid-cols-2 md:grid-cols-4 md:mx-8 gap-x-2 md:gap-x-4 gap-y-4"
        imageClassName="half-preview"
        maxHeight={HALF_PREVIEW_HEIGHT}
        overlay={
          blankHalves === null && halfAngles === null
            ? undefined
            : (page) => (
                <>
                  {blankHalves && <BlankMark page={page} state={blankHalves[page] ?? "judging"} onKeep={(kept) => workflow.keepBlankHalf(page, kept)} />}
                  {halfAngles?.[page] && <AngleControl page={page} state={halfAngles[page]} onSet={(degrees) => workflow.setHalfAngle(page, degrees)} />}
                </>
              )
        }
      />
      {confirming !== null && <CropQuestion sheets={confirming.sheets} file={confirming.file} onAnswer={(go) => workflow.answerCrop(go)} />}
      {canDownload &&
        inBand(
          "download",
          <button
            ref={downloadButton}
            type="button"
            className={`${ACTION_BUTTON_CLASS}${saving ? " cursor-wait opacity-70" : ""}`}
            aria-busy={saving}
            aria-disabled={saving}
            onClick={() => void workflow.download()}
          >
            {saving && <span className="spinner mr-2" aria-hidden="true" />}
            Download
          </button>,
        )}
    </>
  );
}
