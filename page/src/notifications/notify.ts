import { ActionType, notificationStore } from "./store";
import {
  resolveValue,
  type DefaultToastOptions,
  type Renderable,
  type Toast,
  type ToastOptions,
  type ToastType,
  type ValueOrFunction,
} from "./types";

export type Message = ValueOrFunction<Renderable, Toast>;
type Raise = (message: Message, options?: ToastOptions) => string;

export interface PromiseMessages<T> {
  loading: Renderable;
  success: ValueOrFunction<Renderable, T>;
  error: ValueOrFunction<Renderable, unknown>;
}

export interface Notify extends Raise {
  loading: Raise;
  success: Raise;
  error: Raise;
  custom: Raise;
  /** Makes one notification, or all, leave; each is removed 1000 ms later. */
  dismiss(toastId?: string): void;
  /** Takes one notification, or all, out at once, without leaving animation. */
  remove(toastId?: string): void;
  /** A loading notification that turns into success or error, in place. */
  promise<T>(promise: Promise<T>, messages: PromiseMessages<T>, options?: DefaultToastOptions): Promise<T>;
}

let lastId = 0;
function nextId(): string {
  lastId += 1;
  return String(lastId);
}

function createToast(message: Message, type: ToastType, options?: ToastOptions): Toast {
  return {
    createdAt: Date.now(),
    visible: true,
    type,
    ariaProps: { role: "status", "aria-live": "polite" },
    message,
    pauseDuration: 0,
    ...options,
    id: options?.id || nextId(),
  };
}

function raiser(type: ToastType): Raise {
  return (message, options) => {
    const toast = createToast(message, type, options);
    notificationStore.dispatch({ type: ActionType.upsert, toast });
    return toast.id;
  };
}

function withoutPerTypeOptions(options: DefaultToastOptions | undefined): ToastOptions {
  const { loading: _loading, success: _success, error: _error, blank: _blank, custom: _custom, ...rest } = options ?? {};
  return rest;
}

export const notify: Notify = Object.assign(raiser("blank"), {
  loading: raiser("loading"),
  success: raiser("success"),
  error: raiser("error"),
  custom: raiser("custom"),
  dismiss(toastId?: string) {
    notificationStore.dispatch({ type: ActionType.dismiss, toastId });
  },
  remove(toastId?: string) {
    notificationStore.dispatch({ type: ActionType.remove, toastId });
  },
  promise<T>(promise: Promise<T>, messages: PromiseMessages<T>, options?: DefaultToastOptions): Promise<T> {
    const base = withoutPerTypeOptions(options);
    const id = notify.loading(messages.loading, { ...base, ...options?.loading });
    promise
      .then((value) => {
        notify.success(resolveValue(messages.success, value), { ...base, id, ...options?.success });
        return value;
      })
      .catch((error: unknown) => {
        notify.error(resolveValue(messages.error, error), { ...base, id, ...options?.error });
      });
    return promise;
  },
});
