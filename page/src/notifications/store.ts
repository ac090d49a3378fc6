import type { Toast } from "./types";

/** The store never holds more; the oldest beyond this leave at once. */
export const TOAST_LIMIT = 20;
/** Time from dismissal to removal, long enough for the leaving animation. */
export const REMOVE_DELAY = 1000;
/**
 * The most notifications shown at once: more would stack down over the page
 * and its buttons, and nobody reads a dozen cards. A newer one makes the
 * oldest shown leave, except a loading one, which tells of work still going.
 */
export const SHOWN_LIMIT = 3;

export const ActionType = {
  add: 0,
  update: 1,
  upsert: 2,
  dismiss: 3,
  remove: 4,
  startPause: 5,
  endPause: 6,
} as const;

export type Action =
  | { type: typeof ActionType.add; toast: Toast }
  | { type: typeof ActionType.update; toast: Partial<Toast> & Pick<Toast, "id"> }
  | { type: typeof ActionType.upsert; toast: Toast }
  | { type: typeof ActionType.dismiss; toastId?: string }
  | { type: typeof ActionType.remove; toastId?: string }
  | { type: typeof ActionType.startPause; time: number }
  | { type: typeof ActionType.endPause; time: number };

export interface State {
  /** Newest first. */
  readonly toasts: readonly Toast[];
  /** When the current pause began, in ms since the epoch. */
  readonly pausedAt: number | undefined;
}

export const initialState: State = { toasts: [], pausedAt: undefined };

/** The store's transitions; pure, always returns a new state. */
export function reduce(state: State, action: Action): State {
  switch (action.type) {
    case ActionType.add:
      return {
        ...state,
        toasts: crowdOut([action.toast, ...withoutRepeatOf(action.toast, state.toasts)]).slice(0, TOAST_LIMIT),
      };

    case ActionType.update:
      return {
        ...state,
        toasts: state.toasts.map((t) => (t.id === action.toast.id ? { ...t, ...action.toast } : t)),
      };

    case ActionType.upsert:
      return state.toasts.some((t) => t.id === action.toast.id)
        ? reduce(state, { type: ActionType.update, toast: action.toast })
        : reduce(state, { type: ActionType.add, toast: action.toast });

    case ActionType.dismiss:
      return {
        ...state,
        toasts: state.toasts.map((t) =>
          action.toastId === undefined || t.id === action.toastId ? { ...t, visible: false } : t,
        ),
      };

    case ActionType.remove:
      return {
        ...state,
        toasts: action.toastId === undefined ? [] : state.toasts.filter((t) => t.id !== action.toastId),
      };

    case ActionType.startPause:
      return { ...state, pausedAt: action.time };

    case ActionType.endPause: {
      // Ending a pause that never started must not add "time since the epoch"
      // to every notification, which would keep them on screen for decades.
      if (state.pausedAt === undefined) return { ...state };
      const paused = action.time - state.pausedAt;
      return {
        pausedAt: undefined,
        toasts: state.toasts.map((t) => ({ ...t, pauseDuration: t.pauseDuration + paused })),
      };
    }
  }
}

/**
 * A timed notification that says again what one showing says (the same type
 * and text) takes its place, so that a stack of steps that each end the same
 * way shows one card; the one showing leaves at once, without animation.
 */
function withoutRepeatOf(incoming: Toast, toasts: readonly Toast[]): readonly Toast[] {
  if (incoming.type === "loading" || typeof incoming.message !== "string") return toasts;
  return toasts.filter((t) => !(t.visible && t.type === incoming.type && t.message === incoming.message));
}

/** Makes the visible notifications beyond the shown limit leave, oldest first; loading ones stay. */
function crowdOut(toasts: readonly Toast[]): readonly Toast[] {
  let shown = 0;
  return toasts.map((t) => {
    if (!t.visible) return t;
    shown += 1;
    return shown > SHOWN_LIMIT && t.type !== "loading" ? { ...t, visible: false } : t;
  });
}

export type Listener = (state: State) => void;

export interface NotificationStore {
  getState(): State;
  dispatch(action: Action): void;
  /** Listeners are called in subscription order after every dispatch. */
  subscribe(listener: Listener): () => void;
}

/**
 * The reducer plus the removal queue: a dismissed notification is taken out
 * REMOVE_DELAY ms after its dismissal.
 */
export function createNotificationStore(initial: State = initialState): NotificationStore {
  let state = initial;
  const listeners: Listener[] = [];
  const removalQueue = new Map<string, ReturnType<typeof setTimeout>>();

  function queueRemoval(id: string) {
    if (removalQueue.has(id)) return;
    const timer = setTimeout(() => {
      removalQueue.delete(id);
      dispatch({ type: ActionType.remove, toastId: id });
    }, REMOVE_DELAY);
    removalQueue.set(id, timer);
  }

  // A queued removal ends only when its notification is visible again (an
  // upsert raised it anew) or already gone. Any other update, such as the host
  // reporting a height after the dismissal, leaves it running; otherwise a
  // notification dismissed before it was measured would stay in the store,
  // hidden, until newer ones pushed it out.
  function settleRemovalQueue() {
    for (const [id, timer] of removalQueue) {
      const toast = state.toasts.find((t) => t.id === id);
      if (!toast || toast.visible) {
        clearTimeout(timer);
        removalQueue.delete(id);
      }
    }
  }

  function dispatch(action: Action) {
    if (action.type === ActionType.dismiss) {
      for (const t of state.toasts) {
        if (action.toastId === undefined || t.id === action.toastId) queueRemoval(t.id);
      }
    }
    const before = state;
    state = reduce(state, action);
    // Those that a newer one crowded out leave as if dismissed.
    for (const t of state.toasts) {
      if (!t.visible && before.toasts.some((b) => b.id === t.id && b.visible)) queueRemoval(t.id);
    }
    settleRemovalQueue();
    for (const listener of [...listeners]) listener(state);
  }

  return {
    getState: () => state,
    dispatch,
    subscribe(listener) {
      listeners.push(listener);
      return () => {
        const index = listeners.indexOf(listener);
        if (index >= 0) listeners.splice(index, 1);
      };
    },
  };
}

/** The page-wide store that `notify` raises into and the host shows. */
export const notificationStore = createNotificationStore();
