import { useEffect, useState } from "react";

import { countPages, openPdfDocument, releaseDocument, saveToBlob, type PdfDocument } from "../document/pdf-document";
import { renderPagePreview } from "../document/preview";
import { splitToA4 } from "../document/split";
import { NotificationHost } from "../notifications/notification-host";
import { notify } from "../notifications/notify";
import { browserFacilities } from "./browser-facilities";
import { SplitWorkflow, type DocumentOperations } from "./split-workflow";

const pdfOperations: DocumentOperations<PdfDocument> = {
  open: openPdfDocument,
  countPages,
  renderPreview: renderPagePreview,
  split: splitToA4,
  save: (document) => saveToBlob(document, "application/pdf"),
  release: releaseDocument,
};

const ACTION_BUTTON_CLASS =
  "font-semibold bg-gradient-to-r from-[#FD8F2F] to-[#FD4D07] text-white py-3 px-6 my-10 rounded-xl shadow-lg transition-all duration-300 ease-in-out hover:scale-105 hover:rotate-3";

/**
 * Where the one job is done: choose a PDF, see its pages, Crop, see the halves,
 * Download. Renders straight into its parent's flow, without a wrapper.
 */
export function SplitPanel() {
  const [sourcePreviews, setSourcePreviews] = useState<readonly string[]>([]);
  const [splitPreviews, setSplitPreviews] = useState<readonly string[]>([]);
  // One workflow for the panel's life. It holds the chosen file and the two
  // documents as plain values, so changing them renders nothing; the previews
  // come back through the two setters.
  const [workflow] = useState(
    () =>
      new SplitWorkflow<PdfDocument>({
        documents: pdfOperations,
        notify,
        page: browserFacilities,
        previews: { setSourcePreviews, setSplitPreviews },
      }),
  );
  useEffect(() => () => workflow.dispose(), [workflow]);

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
      <div className="grid mx-4 md:grid-cols-2 gap-x-2 md:gap-x-4 gap-y-4 w-full md:mx-8">
        {sourcePreviews.map((url, index) => (
          <img key={index} src={url} alt={`Page ${index + 1}`} />
        ))}
      </div>
      {sourcePreviews.length > 0 && (
        <button type="button" className={ACTION_BUTTON_CLASS} onClick={() => workflow.crop()}>
          Crop
        </button>
      )}
      <div className="grid mx-4 sm:grid-cols-2 md:grid-cols-4 md:mx-8 gap-x-2 md:gap-x-4 gap-y-4">
        {splitPreviews.map((url, index) => (
          <img key={index} src={url} alt={`Page ${index + 1}`} className="h-[400px]" />
        ))}
      </div>
      {splitPreviews.length > 0 && (
        <button type="button" className={ACTION_BUTTON_CLASS} onClick={() => workflow.download()}>
          Download
        </button>
      )}
    </>
  );
}
