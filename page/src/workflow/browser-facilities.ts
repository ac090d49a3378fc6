import { notify } from "../notifications/notify";
import { chosenFileId, downloadEnded, keepUpdate, startWrittenFile, tellSaveFailed } from "../shell/protocol";
import type { Notifications, PageFacilities } from "./dependencies";

// Chromium drops downloads started more often than about ten a second: of
// 40 started at once it took 10, at 30 ms apart 18, at 100 ms apart all. The
// desktop shell, whose page is on its own scheme, takes every download itself
// and needs no spacing (100 started at once all saved).
const DOWNLOAD_SPACING_MS = 110;
const shellTakesDownloads = () => globalThis.location?.protocol === "sheetcleave:";
let lastDownloadAt = -Infinity;

/** Resolves once the last download started is far enough behind for another. */
export function downloadTurn(): Promise<void> {
  if (shellTakesDownloads()) return Promise.resolve();
  const wait = lastDownloadAt + DOWNLOAD_SPACING_MS - performance.now();
  return wait > 0 ? new Promise((resolve) => window.setTimeout(resolve, wait)) : Promise.resolve();
}

/**
 * Hands `url` to the browser as a download named `fileName`, through a link
 * that is never in the page; in the window, the shell's word on where it went.
 */
export function startDownload(url: string, fileName: string): Promise<string | null> {
  lastDownloadAt = performance.now();
  // Heard by its full address, which is what the shell sees.
  const ended = shellTakesDownloads() ? downloadEnded(new URL(url, location.href).href) : Promise.resolve(null);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.click();
  return ended;
}

export const browserFacilities: PageFacilities = {
  createObjectURL: (blob) => URL.createObjectURL(blob),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  startDownload,
  downloadTurn,
  keepUpdate: (file, update, fileName) => keepUpdate(file, update, fileName),
  heldFileId: (file) => (shellTakesDownloads() ? chosenFileId(file, location.href) : Promise.resolve(null)),
  startWrittenFile: () => startWrittenFile(),
  tellSaveFailed: (fileName, reason) => tellSaveFailed(fileName, reason),
  later: (callback, ms) => {
    window.setTimeout(callback, ms);
  },
};

/** The page's notification store, as the workflow tells the user things. */
export const pageNotifications: Notifications = {
  loading: (message, id) => notify.loading(message, id === undefined ? undefined : { id }),
  info: (message) => notify(message),
  success: notify.success,
  error: notify.error,
  dismiss: notify.dismiss,
};
