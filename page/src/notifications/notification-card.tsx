import type { CSSProperties } from "react";

import { cardAnimation } from "./animations";
import { NotificationIcon } from "./notification-icon";
import { prefersReducedMotion } from "./reduced-motion";
import { resolveValue, type Toast, type ToastPosition } from "./types";

const cardStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  background: "#fff",
  color: "#363636",
  lineHeight: 1.3,
  willChange: "transform",
  boxShadow: "0 3px 10px rgba(0, 0, 0, 0.1), 0 3px 3px rgba(0, 0, 0, 0.05)",
  maxWidth: 350,
  pointerEvents: "auto",
  padding: "8px 10px",
  borderRadius: 8,
};

const messageStyle: CSSProperties = {
  display: "flex",
  justifyContent: "center",
  margin: "4px 10px",
  color: "inherit",
  flex: "1 1 auto",
  whiteSpace: "pre-line",
};

/** The standard card: icon, then the message. */
export function NotificationCard({
  toast,
  position,
}: {
  toast: Toast;
  position: ToastPosition;
}) {
  // Until measured the card is invisible and still, so it does not animate in
  // at a place it is about to leave.
  const motion: CSSProperties = toast.height
    ? { animation: cardAnimation(toast.visible, position.includes("top"), prefersReducedMotion()) }
    : { opacity: 0 };
  return (
    <div className={toast.className} style={{ ...cardStyle, ...motion, ...toast.style }}>
      <NotificationIcon toast={toast} />
      <div style={messageStyle} {...toast.ariaProps}>
        {resolveValue(toast.message, toast)}
      </div>
    </div>
  );
}
