import { useEffect, useSyncExternalStore } from "react";

import { cutPercent, isSinglePage, type Box } from "../model/cut-geometry";
import type { PageSize } from "../model/page-size";
import { cutOffsetOfSheet } from "../model/split-options";
import { NotificationHost } from "../notifications/notification-host";
import { cutNote, findProgress } from "../workflow/sheet-cuts";
import type { SplitWorkflow } from "../workflow/split-workflow";
import { CutLine } from "./cut-line";
import { useFileDrop } from "./file-drop";
import { PreviewGrid } from "./preview-grid";
import { SplitOptionsRow } from "./split-options-row";

// The halves are as tall as this at most; narrower columns show them smaller, never squeezed.
const HALF_PREVIEW_HEIGHT = 400;

const ACTION_BUTTON_CLASS =
  "font-semibold bg-gradient-to-r from-[#FD8F2F] to-[#FD4D07] text-white py-3 px-6 my-10 rounded-xl shadow-lg transition-all duration-300 ease-in-out hover:scale-105 hover:rotate-3";

/**
 * Where the one job is done: choose a PDF, see its pages, Crop, see the halves,
 * Download. Renders straight into its parent's flow, without a wrapper.
 */
export function SplitPanel({ workflow }: { workflow: SplitWorkflow }) {
  const { sourcePreviews, splitPreviews, downloadBusy, options, findCuts, cuts } = useSyncExternalStore(
    workflow.subscribe,
    () => workflow.state,
  );
  useEffect(() => {
    void workflow.start();
    return () => workflow.dispose();
  }, [workflow]);
  // A file dropped anywhere on the page opens as if chosen.
  useFileDrop((files) => void workflow.chooseFiles(files));

  // The line over a sheet's preview where the cut will fall, which moves
  // that sheet's cut; none over a sheet that will stay whole.
  const cutLineOver = (sheet: number, page: PageSize) => {
    const box: Box = [0, 0, page.width, page.height];
    if (options.keepSinglePages && isSinglePage(box)) return null;
    const offsetMm = cutOffsetOfSheet(options, sheet);
    return (
      <CutLine
        sheet={sheet}
        box={box}
        atPercent={cutPercent(box, offsetMm)}
        offsetMm={offsetMm}
        note={cutNote(sheet, options.sheetCutOffsetsMm, cuts, findCuts, options.cutOffsetMm)}
        onMove={(offset) => workflow.moveCut(sheet, offset)}
        onReset={() => workflow.moveCut(sheet, null)}
      />
    );
  };

  return (
    <>
      <NotificationHost containerClassName="min-w-[250px]" />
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
        onChange={(changed) => workflow.setOptions(changed)}
        findCuts={findCuts}
        onFindCutsChange={(on) => workflow.setFindCuts(on)}
        findProgress={findCuts && sourcePreviews !== null ? findProgress(cuts, sourcePreviews.pages.length) : null}
      />
      <PreviewGrid
        previews={sourcePreviews}
        label="Pages of the chosen file"
        className="grid mx-4 md:grid-cols-2 gap-x-2 md:gap-x-4 gap-y-4 w-full md:mx-8"
        imageClassName="w-full"
        overlay={cutLineOver}
      />
      {sourcePreviews !== null && sourcePreviews.pages.length > 0 && (
        <button type="button" className={ACTION_BUTTON_CLASS} onClick={() => void workflow.crop()}>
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
      {splitPreviews !== null && splitPreviews.pages.length > 0 && (
        <button
          type="button"
          className={downloadBusy ? `${ACTION_BUTTON_CLASS} cursor-wait opacity-70` : ACTION_BUTTON_CLASS}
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
