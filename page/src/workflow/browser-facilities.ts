import { handedFileAddress, type HandedFile } from "../model/handed-file";
import { notify } from "../notifications/notify";
import type { Notifications, PageFacilities } from "./split-workflow";

/** Hands `url` to the browser as a download named `fileName`, through a link that is never in the page. */
export function startDownload(url: string, fileName: string): void {
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.click();
}

/**
 * Posts the update of a handed file's split to the desktop shell, which keeps
 * it; gives the address that downloads the file followed by it, named
 * `fileName` (the shell saves such a download itself, and never sees the
 * link's download attribute).
 */
export async function keepUpdate(
  file: HandedFile,
  update: ArrayBuffer,
  fileName: string,
  fetcher: typeof fetch = fetch,
): Promise<string> {
  const address = handedFileAddress(file);
  const response = await fetcher(`${address}/update`, { method: "POST", body: update, cache: "no-store" });
  const kept = response.ok ? ((await response.json()) as { download?: unknown }) : null;
  if (typeof kept?.download !== "string") {
    const reason = response.headers.get("X-File-Error");
    throw new Error(reason === null ? `the update was not kept (${response.status})` : decodeURIComponent(reason));
  }
  return `${address}/download/${encodeURIComponent(kept.download)}?name=${encodeURIComponent(fileName)}`;
}

export const browserFacilities: PageFacilities = {
  createObjectURL: (blob) => URL.createObjectURL(blob),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  startDownload,
  keepUpdate: (file, update, fileName) => keepUpdate(file, update, fileName),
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
