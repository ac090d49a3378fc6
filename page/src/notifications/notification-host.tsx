import {
  useCallback,
  useEffect,
  useInsertionEffect,
  useState,
  useSyncExternalStore,
  type CSSProperties,
  type ReactElement,
  type ReactNode,
} from "react";

import { ACTIVE_WRAPPER_CLASS, installNotificationStyles, WRAPPER_TRANSITION } from "./animations";
import { withEffectiveOptions } from "./effective-options";
import { NotificationCard } from "./notification-card";
import { calculateOffset, DEFAULT_GUTTER, DEFAULT_POSITION } from "./offset";
import { prefersReducedMotion } from "./reduced-motion";
import { ActionType, notificationStore } from "./store";
import { resolveValue, type DefaultToastOptions, type Toast, type ToastPosition } from "./types";

export interface NotificationHostProps {
  position?: ToastPosition;
  reverseOrder?: boolean;
  gutter?: number;
  toastOptions?: DefaultToastOptions;
  containerStyle?: CSSProperties;
  containerClassName?: string;
  /** True while the window is out of the user's sight: display times wait, as under the pointer. */
  held?: boolean;
  /** Draws a notification in place of the standard card. */
  children?: (toast: Toast) => ReactElement;
}

const CONTAINER_INSET = 16;

/**
 * The page keeps the strip at the bottom of the window that holds its next
 * step's button out of the notifications' region by setting this property to
 * the strip's height; the cards never stand over it.
 */
export const RESERVED_BOTTOM_PROPERTY = "--notifications-reserved-bottom";

const containerBaseStyle: CSSProperties = {
  position: "fixed",
  zIndex: 9999,
  top: CONTAINER_INSET,
  left: CONTAINER_INSET,
  right: CONTAINER_INSET,
  bottom: `calc(${CONTAINER_INSET}px + var(${RESERVED_BOTTOM_PROPERTY}, 0px))`,
  pointerEvents: "none",
};

/** The container's height, followed as the window and the reserved strip change; undefined until known. */
function useRegionHeight(): [number | undefined, (element: HTMLDivElement | null) => void] {
  const [height, setHeight] = useState<number | undefined>(undefined);
  const follow = useCallback((element: HTMLDivElement | null) => {
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setHeight(element.clientHeight));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return [height, follow];
}

function updateHeight(toastId: string, height: number) {
  // Re-measuring after every change inside a card mostly finds the same
  // height; reporting it would only cause another render.
  const current = notificationStore.getState().toasts.find((t) => t.id === toastId);
  if (!current || current.height === height) return;
  notificationStore.dispatch({ type: ActionType.update, toast: { id: toastId, height } });
}

// Why the display times wait: the pointer rests on a notification, or the
// window is out of the user's sight. Time runs again once neither holds.
type PauseReason = "pointer" | "window";
const pauseReasons = new Set<PauseReason>();

function startPause(reason: PauseReason) {
  if (pauseReasons.has(reason)) return;
  pauseReasons.add(reason);
  if (pauseReasons.size === 1) notificationStore.dispatch({ type: ActionType.startPause, time: Date.now() });
}

function endPause(reason: PauseReason) {
  if (!pauseReasons.delete(reason) || pauseReasons.size > 0) return;
  if (notificationStore.getState().pausedAt === undefined) return;
  notificationStore.dispatch({ type: ActionType.endPause, time: Date.now() });
}

/**
 * After every render: drop the previous dismissal timers and, unless paused,
 * set one per visible notification with a limited display time. Time spent
 * paused is added back through each notification's pauseDuration.
 */
function useDismissTimers(toasts: readonly Toast[], pausedAt: number | undefined) {
  useEffect(() => {
    if (pausedAt !== undefined) return;
    const now = Date.now();
    const timers: ReturnType<typeof setTimeout>[] = [];
    for (const toast of toasts) {
      if (!toast.visible || toast.duration === undefined || toast.duration === Infinity) continue;
      const left = toast.duration + toast.pauseDuration - (now - toast.createdAt);
      if (left < 0) {
        notificationStore.dispatch({ type: ActionType.dismiss, toastId: toast.id });
      } else {
        timers.push(
          setTimeout(() => notificationStore.dispatch({ type: ActionType.dismiss, toastId: toast.id }), left),
        );
      }
    }
    return () => timers.forEach(clearTimeout);
  });
}

function wrapperStyle(position: ToastPosition, offset: number, visible: boolean, fits: boolean): CSSProperties {
  const atTop = position.includes("top");
  const justifyContent = position.includes("center")
    ? "center"
    : position.includes("right")
      ? "flex-end"
      : undefined;
  return {
    position: "absolute",
    left: 0,
    right: 0,
    display: "flex",
    ...(atTop ? { top: 0 } : { bottom: 0 }),
    justifyContent,
    transform: `translateY(${offset * (atTop ? 1 : -1)}px)`,
    transition: prefersReducedMotion() ? undefined : WRAPPER_TRANSITION,
    zIndex: visible ? 9999 : undefined,
    // A card that would reach past the region's end waits out of sight until
    // the ones above it leave; it never lies over the bottom strip.
    visibility: fits ? undefined : "hidden",
  };
}

function NotificationWrapper({
  id,
  visible,
  style,
  children,
}: {
  id: string;
  visible: boolean;
  style: CSSProperties;
  children: ReactNode;
}) {
  // Measure when placed and again after any change inside, at any depth.
  const measure = useCallback(
    (element: HTMLDivElement | null) => {
      if (!element) return;
      const report = () => updateHeight(id, element.getBoundingClientRect().height);
      report();
      const observer = new MutationObserver(report);
      observer.observe(element, { subtree: true, childList: true, characterData: true });
      return () => observer.disconnect();
    },
    [id],
  );
  return (
    <div ref={measure} className={visible ? ACTIVE_WRAPPER_CLASS : undefined} style={style}>
      {children}
    </div>
  );
}

/** Shows the page's notifications, stacked, and dismisses them on time. */
export function NotificationHost({
  position = DEFAULT_POSITION,
  reverseOrder = false,
  gutter = DEFAULT_GUTTER,
  toastOptions,
  containerStyle,
  containerClassName,
  held = false,
  children,
}: NotificationHostProps) {
  useInsertionEffect(() => installNotificationStyles(), []);
  const { toasts: stored, pausedAt } = useSyncExternalStore(notificationStore.subscribe, notificationStore.getState);
  const toasts = stored.map((t) => withEffectiveOptions(t, toastOptions));
  useDismissTimers(toasts, pausedAt);
  const [regionHeight, followRegion] = useRegionHeight();
  useEffect(() => {
    if (!held) return;
    startPause("window");
    return () => endPause("window");
  }, [held]);

  return (
    <div
      ref={followRegion}
      style={{ ...containerBaseStyle, ...containerStyle }}
      className={containerClassName}
      onMouseEnter={() => startPause("pointer")}
      onMouseLeave={() => endPause("pointer")}
    >
      {toasts.map((toast) => {
        const toastPosition = toast.position || position;
        const offset = calculateOffset(toasts, toast, { reverseOrder, gutter, defaultPosition: position });
        const fits = offset === 0 || regionHeight === undefined || offset + (toast.height ?? 0) <= regionHeight;
        return (
          <NotificationWrapper
            key={toast.id}
            id={toast.id}
            visible={toast.visible}
            style={wrapperStyle(toastPosition, offset, toast.visible, fits)}
          >
            {toast.type === "custom" ? (
              resolveValue(toast.message, toast)
            ) : children ? (
              children(toast)
            ) : (
              <NotificationCard toast={toast} position={toastPosition} />
            )}
          </NotificationWrapper>
        );
      })}
    </div>
  );
}
