import type { PageFacilities } from "./split-workflow";

/** Reads the whole file into memory. */
export function readWholeFile(file: File): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error ?? new Error("the file could not be read"));
    reader.readAsArrayBuffer(file);
  });
}

/** Hands `url` to the browser as a download named `fileName`, through a link that is never in the page. */
export function startDownload(url: string, fileName: string): void {
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.click();
}

export const browserFacilities: PageFacilities = {
  readFile: readWholeFile,
  createObjectURL: (blob) => URL.createObjectURL(blob),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  startDownload,
  later: (callback, ms) => {
    window.setTimeout(callback, ms);
  },
};
