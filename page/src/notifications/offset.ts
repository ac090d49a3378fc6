import type { Toast, ToastPosition } from "./types";

export const DEFAULT_POSITION: ToastPosition = "top-center";
export const DEFAULT_GUTTER = 8;

export interface OffsetOptions {
  reverseOrder?: boolean;
  gutter?: number;
  defaultPosition?: ToastPosition;
}

/**
 * How far a notification sits from its stack's edge, in pixels: the heights
 * (plus gutter) of the visible, measured notifications at the same position
 * that stand before it: the newer ones, or with `reverseOrder` the older ones.
 * `toasts` is the store's list, newest first.
 *
 * A notification not yet measured counts as the newest, so it lands where it
 * will stay once measured. A leaving one keeps its place; it is not skipped
 * over by the others.
 */
export function calculateOffset(
  toasts: readonly Toast[],
  toast: Toast,
  { reverseOrder = false, gutter = DEFAULT_GUTTER, defaultPosition = DEFAULT_POSITION }: OffsetOptions = {},
): number {
  const position = toast.position || defaultPosition;
  const stack = toasts.filter((t) => (t.position || defaultPosition) === position && t.height);
  const index = stack.findIndex((t) => t.id === toast.id);
  return stack
    .filter((t, i) => t.visible && (reverseOrder ? i > index : i < index))
    .reduce((sum, t) => sum + (t.height ?? 0) + gutter, 0);
}
