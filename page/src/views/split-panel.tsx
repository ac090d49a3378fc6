import { useEffect, useState } from "react";

import { cutPercent, isSinglePage } from "../document/cut-geometry";
import { EngineClient, createEngineWorker, type DocumentRef } from "../document/engine-client";
import { DEFAULT_SPLIT_OPTIONS, type SplitOptions } from "../document/split-options";
import { NotificationHost } from "../notifications/notification-host";
import { notify } from "../notifications/notify";
import { browserFacilities } from "./browser-facilities";
import { CutLine } from "./cut-line";
import { useFileDrop } from "./file-drop";
import { PreviewGrid } from "./preview-grid";
import type { PreviewSet } from "./preview-set";
import { SplitOptionsRow } from "./split-options";
import { SplitWorkflow, type DocumentEngine, type Notifications, type PageSize } from "./split-workflow";

// One engine for the page's life, started as soon as the panel first shows.
let sharedEngine: EngineClient | null = null;

function documentEngine(): DocumentEngine<DocumentRef> {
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

// The line over a sheet's preview where the cut will fall; none over a sheet
// that will stay whole.
function cutLineOver(page: PageSize, options: SplitOptions) {
  const box = [0, 0, page.width, page.height] as const;
  if (options.keepSinglePages && isSinglePage(box)) return null;
  return <CutLine atPercent={cutPercent(box, options.cutOffsetMm)} />;
}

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
  // One workflow for the panel's life. It holds the chosen file and the two
  // documents as plain values, so changing them renders nothing; what the
  // panel shows comes back through the setters.
  const [workflow] = useState(
    () =>
      new SplitWorkflow<DocumentRef>({
        engine: documentEngine(),
        notify: notifications,
        page: browserFacilities,
        view: { setSourcePreviews, setSplitPreviews, setDownloadBusy },
      }),
  );
  useEffect(() => {
    void workflow.start();
    return () => workflow.dispose();
  }, [workflow]);
  // A file dropped anywhere on the page opens as if chosen.
  useFileDrop((files) => void workflow.chooseFiles(files));

  const changeOptions = (next: SplitOptions) => {
    setOptions(next);
    workflow.setOptions(next);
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
      <SplitOptionsRow options={options} onChange={changeOptions} />
      <PreviewGrid
        previews={sourcePreviews}
        className="grid mx-4 md:grid-cols-2 gap-x-2 md:gap-x-4 gap-y-4 w-full md:mx-8"
        imageClassName="w-full"
        overlay={(_, page) => cutLineOver(page, options)}
      />
      {sourcePreviews !== null && sourcePreviews.pages.length > 0 && (
        <button type="button" className={ACTION_BUTTON_CLASS} onClick={() => void workflow.crop()}>
          Crop
        </button>
      )}
      <PreviewGrid
        previews={splitPreviews}
        className="grid mx-4 sm:grid-cols-2 md:grid-cols-4 md:mx-8 gap-x-2 md:gap-x-4 gap-y-4"
        imageClassName="h-[400px]"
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
