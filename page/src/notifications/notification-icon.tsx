import type { CSSProperties } from "react";

import { CHECK_MARK_CLASS, ERROR_MARK_CLASS, ICON_IN_ANIMATION, SPINNER_CLASS } from "./animations";
import type { IconTheme, Toast } from "./types";

const indicatorStyle: CSSProperties = {
  position: "relative",
  display: "flex",
  justifyContent: "center",
  alignItems: "center",
  minWidth: 20,
  minHeight: 20,
};

const animatedTextIconStyle: CSSProperties = {
  position: "relative",
  transform: "scale(0.6)",
  opacity: 0.4,
  minWidth: 20,
  animation: ICON_IN_ANIMATION,
};

function themeVariables(theme: IconTheme | undefined): CSSProperties | undefined {
  if (!theme) return undefined;
  return {
    "--notification-primary": theme.primary,
    "--notification-secondary": theme.secondary,
  } as CSSProperties;
}

/**
 * The card's icon. The spinner keeps turning under the error or check mark
 * until the mark has grown over it, so a loading card turned success in place
 * does not flash empty.
 */
export function NotificationIcon({ toast }: { toast: Toast }) {
  const { icon, type, iconTheme } = toast;
  // An explicit null icon is how a caller asks for none at all.
  if (icon !== undefined) {
    return typeof icon === "string" ? <div style={animatedTextIconStyle}>{icon}</div> : icon;
  }
  if (type === "blank") return null;
  return (
    <div style={{ ...indicatorStyle, ...themeVariables(iconTheme) }}>
      <div className={SPINNER_CLASS} />
      {type !== "loading" && (
        <div style={{ position: "absolute" }}>
          <div className={type === "error" ? ERROR_MARK_CLASS : CHECK_MARK_CLASS} />
        </div>
      )}
    </div>
  );
}
