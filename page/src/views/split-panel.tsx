import { useEffect, useMemo, useState } from "react";

import { cutPercent, isSinglePage, type Box } from "../pdf/cut-geometry";
import { EngineClient, createEngineWorker, type DocumentRef } from "../engine/engine-client";
import type { PageSize, SplitOptions } from "../engine/engine-protocol";
import { cutOffsetOfSheet, DEFAULT_SPLIT_OPTIONS } from "../pdf/split-options";
import { NotificationHost } from "../notifications/notification-host";
import { notify } from "../notifications/notify";
import { browserFacilities } from "../workflow/browser-facilities";
import { CutLine, type SheetStep } from "./cut-line";
import { useFileDrop } from "./file-drop";
import { PreviewGrid } from "./preview-grid";
import type { PreviewSet } from "../workflow/preview-set";
import { cutNote, findProgress, NO_SHEET_CUTS, sheetCutOffsets, withFoundCut, withMovedCut, type SheetCuts } from "../workflow/sheet-cuts";
import { SplitOptionsRow } from "./split-options-row";
import { SplitWorkflow, type DocumentService, type Notifications } from "../workflow/split-workflow";
import { useWindowSeen } from "./window-seen";

// One engine for the page's life, started as soon as the panel first shows.
let sharedEngine: EngineClient | null = null;

function documentService(): DocumentService<DocumentRef> {
  sharedEngine ??= new EngineClient(createEngineWorker);
  return sharedEngine;
}

const notifications: Notifications = {
  loading: notify.loading,
  info: (message) => notify(message),
  success: notify.success,
  error: notify.error,
  dismiss: notify.dismiss,
};

// The halves are as tall as this at most; narrower columns show them smaller, never squeezed.
const HALF_PREVIEW_HEIGHT = 400;

// The button of the step that comes next (Crop while only the sheets show,
// then Download) stays at the bottom of the window while the grid above it
// scrolls, and comes to rest in its place below the grid.
const NEXT_STEP_CLASS = "next-step";

const ACTION_BUTTON_CLASS =
  "font-semibold bg-gradient-to-r from-[#FD8F2F] to-[#FD4D07] text-white py-3 px-6 my-10 rounded-xl shadow-lg transition-all duration-300 ease-in-out hover:scale-105 hover:rotate-3";

/**
 * Where the one job is done: choose a PDF, see its pages, Crop, see the halves,
 * Download. Renders straight into its parent's flow, without a wrapper.
 */
export function SplitPanel() {
  const [sourcePreviews, setSourcePreviews] = useState<PreviewSet | null>(null);
  const [splitPreviews, setSplitPreviews] = useState<PreviewSet | null>(null);
  const [downloadBusy, setDownloadBusy] = useState(false);
  const [options, setOptions] = useState<SplitOptions>(DEFAULT_SPLIT_OPTIONS);
  const [findCuts, setFindCuts] = useState(false);
  // The cuts of the chosen file's sheets; a new file starts without any.
  const [sheetCuts, setSheetCuts] = useState<SheetCuts>(NO_SHEET_CUTS);
  // The sheet whose cut line is the row's one tab stop: the one focused last.
  const [cutTabStop, setCutTabStop] = useState(0);
  // A notification shown while nobody can see it waits for the user's return.
  const windowSeen = useWindowSeen();
  // One workflow for the panel's life. It holds the chosen file and the two
  // documents as plain values, so changing them renders nothing; what the
  // panel shows comes back through the setters.
  const [workflow] = useState(
    () =>
      new SplitWorkflow<DocumentRef>({
        engine: documentService(),
        notify: notifications,
        page: browserFacilities,
        view: {
          setSourcePreviews: (previews) => {
            setSheetCuts(NO_SHEET_CUTS);
            setCutTabStop(0);
            setSourcePreviews(previews);
          },
          setSplitPreviews,
          setDownloadBusy,
          setFoundCut: (sheet, offsetMm) => setSheetCuts((cuts) => withFoundCut(cuts, sheet, offsetMm)),
        },
      }),
  );
  useEffect(() => {
    void workflow.start();
    return () => workflow.dispose();
  }, [workflow]);
  // A file dropped anywhere on the page opens as if chosen.
  useFileDrop((files) => void workflow.chooseFiles(files));

  // The options as the split takes them: the row's, with each sheet's own cut.
  const splitOptions = useMemo(
    () => ({ ...options, sheetCutOffsetsMm: sheetCutOffsets(sheetCuts, findCuts) }),
    [options, sheetCuts, findCuts],
  );
  useEffect(() => workflow.setOptions(splitOptions), [workflow, splitOptions]);
  const changeFindCuts = (on: boolean) => {
    setFindCuts(on);
    workflow.setFindCuts(on);
  };

  // The line over a sheet's preview where the cut will fall, which moves
  // that sheet's cut; none over a sheet that will stay whole.
  const hasCutLine = (page: PageSize) => !(options.keepSinglePages && isSinglePage([0, 0, page.width, page.height]));
  // The tab stop stays on a sheet with a line: the first one when the last focused has none.
  const pages = sourcePreviews?.pages ?? [];
  const tabStopSheet = pages[cutTabStop] && hasCutLine(pages[cutTabStop]) ? cutTabStop : pages.findIndex(hasCutLine);
  const stepToSheet = (from: number, step: SheetStep) => {
    const lines = [...document.querySelectorAll<HTMLElement>("[data-cut-line]")];
    const at = lines.findIndex((line) => line.dataset.sheet === String(from));
    const target = { next: lines[at + 1], previous: lines[at - 1], first: lines[0], last: lines.at(-1) }[step];
    target?.focus();
  };
  const cutLineOver = (sheet: number, page: PageSize) => {
    const box: Box = [0, 0, page.width, page.height];
    if (!hasCutLine(page)) return null;
    const offsetMm = cutOffsetOfSheet(splitOptions, sheet);
    return (
      <CutLine
        sheet={sheet}
        box={box}
        atPercent={cutPercent(box, offsetMm)}
        offsetMm={offsetMm}
        note={cutNote(sheet, splitOptions.sheetCutOffsetsMm, sheetCuts, findCuts, options.cutOffsetMm)}
        onMove={(offset) => setSheetCuts((cuts) => withMovedCut(cuts, sheet, offset))}
        onReset={() => setSheetCuts((cuts) => withMovedCut(cuts, sheet, null))}
        tabStop={sheet === tabStopSheet}
        onStep={(step) => stepToSheet(sheet, step)}
        onFocus={() => setCutTabStop(sheet)}
      />
    );
  };

  const haveHalves = splitPreviews !== null && splitPreviews.pages.length > 0;

  return (
    <>
      <NotificationHost containerClassName="min-w-[250px]" held={!windowSeen} />
      <div className="mb-8 hover:scale-105 hover:rotate-3 transition-all duration-300 ease-in-out">
        <label
          htmlFor="upload"
          className="cursor-pointer font-semibold bg-gradient-to-r from-[#FD8F2F] to-[#FD4D07] text-white py-3 px-6 my-10 rounded-xl shadow-lg"
        >
          Upload PDF File
        </label>
        <input
          id="upload"
          type="file"
          className="hidden"
          accept=".pdf"
          onChange={(event) => void workflow.chooseFiles(event.currentTarget.files)}
        />
      </div>
      <SplitOptionsRow
        options={options}
        onChange={setOptions}
        findCuts={findCuts}
        onFindCutsChange={changeFindCuts}
        findProgress={findCuts && sourcePreviews !== null ? findProgress(sheetCuts, sourcePreviews.pages.length) : null}
      />
      <PreviewGrid
        previews={sourcePreviews}
        label="Pages of the chosen file"
        className="grid mx-4 md:grid-cols-2 gap-x-2 md:gap-x-4 gap-y-4 w-full md:mx-8"
        imageClassName="w-full"
        overlay={cutLineOver}
      />
      {sourcePreviews !== null && sourcePreviews.pages.length > 0 && (
        <button
          type="button"
          className={haveHalves ? ACTION_BUTTON_CLASS : `${ACTION_BUTTON_CLASS} ${NEXT_STEP_CLASS}`}
          onClick={() => void workflow.crop()}
        >
          Crop
        </button>
      )}
      <PreviewGrid
        previews={splitPreviews}
        label="Pages after Crop"
        className="grid w-full mx-4 sm:grid-cols-2 md:grid-cols-4 md:mx-8 gap-x-2 md:gap-x-4 gap-y-4"
        imageClassName="half-preview"
        maxHeight={HALF_PREVIEW_HEIGHT}
      />
      {haveHalves && (
        <button
          type="button"
          className={`${ACTION_BUTTON_CLASS} ${NEXT_STEP_CLASS}${downloadBusy ? " cursor-wait opacity-70" : ""}`}
          aria-busy={downloadBusy}
          aria-disabled={downloadBusy}
          onClick={() => void workflow.download()}
        >
          {downloadBusy && <span className="spinner mr-2" aria-hidden="true" />}
          Download
        </button>
      )}
    </>
  );
}
