import { notify } from "../notifications/notify";
import type { Notifications, PageFacilities } from "./split-workflow";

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

/** The page's notification store, as the workflow tells the user things. */
export const pageNotifications: Notifications = {
  loading: notify.loading,
  info: (message) => notify(message),
  success: notify.success,
  error: notify.error,
  dismiss: notify.dismiss,
};
