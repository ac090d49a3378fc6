import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";

/**
 * Control+O anywhere opens the file chooser, as in other programs that open
 * files; `open` clicks the page's file input (a key press lets a page do so).
 */
export function useOpenShortcut(open: () => void): void {
  const latest = useRef(open);
  useEffect(() => {
    latest.current = open;
  });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isOpenShortcut(event)) return;
      event.preventDefault();
      latest.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

export function isOpenShortcut(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "o";
}

/**
 * When `arrived` turns true (a step has ended and its next button shows),
 * focus goes to `target`, so that the keyboard's next press is the next step.
 * Only while the user has not put focus elsewhere since: focus on nothing, on
 * a control that is gone, or on one of `from` (the control that started the
 * step) moves; focus on anything else stays where the user put it. Moved
 * before the button is painted, so that no key pressed once it shows goes elsewhere.
 */
export function useFocusOnArrival(
  target: RefObject<HTMLElement | null>,
  arrived: boolean,
  from: readonly RefObject<HTMLElement | null>[],
): void {
  const before = useRef(arrived);
  useLayoutEffect(() => {
    const turnedTrue = arrived && !before.current;
    before.current = arrived;
    if (!turnedTrue || !target.current) return;
    const focused = document.activeElement;
    const free =
      focused === null ||
      focused === document.body ||
      !focused.isConnected ||
      from.some((ref) => ref.current !== null && ref.current === focused);
    if (free) target.current.focus();
  });
}
