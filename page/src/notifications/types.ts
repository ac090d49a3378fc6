import type { CSSProperties, ReactElement } from "react";

export type ToastType = "blank" | "error" | "success" | "loading" | "custom";

export type ToastPosition =
  | "top-left"
  | "top-center"
  | "top-right"
  | "bottom-left"
  | "bottom-center"
  | "bottom-right";

export type Renderable = ReactElement | string | null;

export type ValueFunction<TValue, TArg> = (arg: TArg) => TValue;
export type ValueOrFunction<TValue, TArg> = TValue | ValueFunction<TValue, TArg>;

export function resolveValue<TValue, TArg>(value: ValueOrFunction<TValue, TArg>, arg: TArg): TValue {
  return typeof value === "function" ? (value as ValueFunction<TValue, TArg>)(arg) : value;
}

export interface IconTheme {
  primary: string;
  secondary: string;
}

export interface AriaProps {
  role: "status" | "alert";
  "aria-live": "assertive" | "off" | "polite";
}

/** One notification as the store holds it. */
export interface Toast {
  id: string;
  type: ToastType;
  message: ValueOrFunction<Renderable, Toast>;
  /** Milliseconds since the epoch. */
  createdAt: number;
  visible: boolean;
  /** Time the store spent paused during this notification's life, in ms. */
  pauseDuration: number;
  ariaProps: AriaProps;
  /** Measured height in pixels; absent (or 0) until the host has measured it. */
  height?: number;
  /** Own display time in ms; 0 or absent falls back to the type's. */
  duration?: number;
  position?: ToastPosition;
  style?: CSSProperties;
  className?: string;
  icon?: Renderable;
  iconTheme?: IconTheme;
}

export type ToastOptions = Partial<
  Pick<Toast, "id" | "icon" | "duration" | "ariaProps" | "className" | "style" | "position" | "iconTheme">
>;

/** Options for every notification, and per type under the type's name. */
export type DefaultToastOptions = ToastOptions & { [type in ToastType]?: ToastOptions };
