import type { PageFacilities } from "./split-workflow";

/** Hands `url` to the browser as a download named `fileName`, through a link that is never in the page. */
export function startDownload(url: string, fileName: string): void {
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.click();
}

export const browserFacilities: PageFacilities = {
  createObjectURL: (blob) => URL.createObjectURL(blob),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  startDownload,
  later: (callback, ms) => {
    window.setTimeout(callback, ms);
  },
};
