import { useSyncExternalStore } from "react";

// Whether the user can be looking at the page: its window has the focus and
// is not minimised, hidden or covered. What moves only for the eye (the
// landing view's bouncing square) and what counts time on screen (the
// notifications' display time) wait while it is not, so that a window left
// in the background costs nothing and misses nothing.
//
// The page learns it from the web view's own focus and visibility, and from
// the desktop shell, which sees what the web view does not (the window fully
// covered by another): it sets WINDOW_COVERED_CLASS on the root element and
// dispatches WINDOW_SEEN_EVENT on the window after each change.

/** Dispatched on the window by the desktop shell when the window's state changed. */
export const WINDOW_SEEN_EVENT = "sheetcleave-window-seen";
/** On the root element while the desktop shell finds the window covered. */
export const WINDOW_COVERED_CLASS = "window-covered";

export function isWindowSeen(doc: Document = document): boolean {
  return doc.visibilityState === "visible" && doc.hasFocus() && !doc.documentElement.classList.contains(WINDOW_COVERED_CLASS);
}

function subscribe(listener: () => void): () => void {
  const windowEvents = ["focus", "blur", WINDOW_SEEN_EVENT];
  for (const name of windowEvents) window.addEventListener(name, listener);
  document.addEventListener("visibilitychange", listener);
  return () => {
    for (const name of windowEvents) window.removeEventListener(name, listener);
    document.removeEventListener("visibilitychange", listener);
  };
}

/** Whether the user can be looking at the page now; renders again when that changes. */
export function useWindowSeen(): boolean {
  return useSyncExternalStore(subscribe, () => isWindowSeen());
}
