import type { DefaultToastOptions, Toast, ToastOptions, ToastType } from "./types";

/** How long each type stays before it is dismissed, in ms. */
export const DISPLAY_TIMES: Readonly<Record<ToastType, number>> = {
  blank: 4000,
  error: 4000,
  success: 2000,
  loading: Infinity,
  custom: 4000,
};

const TYPES = Object.keys(DISPLAY_TIMES) as ToastType[];

function generalOptions(options: DefaultToastOptions): ToastOptions {
  const general: DefaultToastOptions = { ...options };
  for (const type of TYPES) delete general[type];
  return general;
}

/**
 * The notification as the host shows it: the host's general options, then
 * those for its type, then its own fields. The display time is the first set,
 * non-zero one of its own, its type's, the general one and the type default
 * (so an explicit 0 means "unset", not "gone at once"); styles are layered.
 */
export function withEffectiveOptions(toast: Toast, options: DefaultToastOptions = {}): Toast {
  const general = generalOptions(options);
  const forType = options[toast.type] ?? {};
  return {
    ...general,
    ...forType,
    ...toast,
    duration: toast.duration || forType.duration || general.duration || DISPLAY_TIMES[toast.type],
    style: { ...general.style, ...forType.style, ...toast.style },
  };
}
