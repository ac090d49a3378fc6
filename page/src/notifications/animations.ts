// The notifications' keyframes and the rules for their icon parts. They live in
// a style element of their own, added once when a host is first placed, so the
// page stylesheet holds only the classes the views use. Icon parts need real
// rules (not inline styles) because the marks are drawn with ::before/::after;
// their colours come in through the --notification-primary/-secondary
// properties so one rule serves every icon theme.

export const ACTIVE_WRAPPER_CLASS = "notification-active";
export const SPINNER_CLASS = "notification-spinner";
export const ERROR_MARK_CLASS = "notification-error-mark";
export const CHECK_MARK_CLASS = "notification-check-mark";
export const ICON_IN_ANIMATION = "notification-icon-in 0.3s 0.12s cubic-bezier(0.175, 0.885, 0.32, 1.275) forwards";

const ENTER_EASING = "cubic-bezier(.21,1.02,.73,1)";
const LEAVE_EASING = "cubic-bezier(.06,.71,.55,1)";
const MARK_EASING = "cubic-bezier(0.175, 0.885, 0.32, 1.275)";

export const WRAPPER_TRANSITION = `all 230ms ${ENTER_EASING}`;

/** The card's animation once measured. Top stacks drop in from above and leave upwards. */
export function cardAnimation(visible: boolean, atTop: boolean, reducedMotion: boolean): string {
  const name = reducedMotion
    ? visible
      ? "notification-fade-in"
      : "notification-fade-out"
    : `notification-${visible ? "enter" : "leave"}-${atTop ? "top" : "bottom"}`;
  return visible ? `${name} 0.35s ${ENTER_EASING} forwards` : `${name} 0.4s ${LEAVE_EASING} forwards`;
}

const SHEET = `
@keyframes notification-enter-top {
  0% { transform: translate3d(0, -200%, 0) scale(.6); opacity: .5; }
  100% { transform: translate3d(0, 0, 0) scale(1); opacity: 1; }
}
@keyframes notification-enter-bottom {
  0% { transform: translate3d(0, 200%, 0) scale(.6); opacity: .5; }
  100% { transform: translate3d(0, 0, 0) scale(1); opacity: 1; }
}
@keyframes notification-leave-top {
  0% { transform: translate3d(0, 0, -1px) scale(1); opacity: 1; }
  100% { transform: translate3d(0, -150%, -1px) scale(.6); opacity: 0; }
}
@keyframes notification-leave-bottom {
  0% { transform: translate3d(0, 0, -1px) scale(1); opacity: 1; }
  100% { transform: translate3d(0, 150%, -1px) scale(.6); opacity: 0; }
}
@keyframes notification-fade-in {
  0% { opacity: 0; }
  100% { opacity: 1; }
}
@keyframes notification-fade-out {
  0% { opacity: 1; }
  100% { opacity: 0; }
}
@keyframes notification-spin {
  from { transform: rotate(0deg); }
  to { transform: rotate(360deg); }
}
@keyframes notification-mark-in {
  from { transform: scale(0) rotate(45deg); opacity: 0; }
  to { transform: scale(1) rotate(45deg); opacity: 1; }
}
@keyframes notification-bar-in {
  from { transform: scale(0); opacity: 0; }
  to { transform: scale(1); opacity: 1; }
}
@keyframes notification-bar-in-turned {
  from { transform: scale(0) rotate(90deg); opacity: 0; }
  to { transform: scale(1) rotate(90deg); opacity: 1; }
}
@keyframes notification-tick {
  0% { height: 0; width: 0; opacity: 0; }
  40% { height: 0; width: 6px; opacity: 1; }
  100% { opacity: 1; height: 10px; }
}
@keyframes notification-icon-in {
  from { transform: scale(.6); opacity: .4; }
  to { transform: scale(1); opacity: 1; }
}
.${ACTIVE_WRAPPER_CLASS} > * {
  pointer-events: auto;
}
.${SPINNER_CLASS} {
  width: 12px;
  height: 12px;
  box-sizing: border-box;
  border: 2px solid;
  border-radius: 100%;
  border-color: var(--notification-secondary, #e0e0e0);
  border-right-color: var(--notification-primary, #616161);
  animation: notification-spin 1s linear infinite;
}
.${ERROR_MARK_CLASS},
.${CHECK_MARK_CLASS} {
  position: relative;
  width: 20px;
  height: 20px;
  border-radius: 10px;
  opacity: 0;
  transform: rotate(45deg);
  animation: notification-mark-in .3s ${MARK_EASING} 100ms forwards;
}
.${ERROR_MARK_CLASS} {
  background: var(--notification-primary, #ff4b4b);
}
.${ERROR_MARK_CLASS}::after,
.${ERROR_MARK_CLASS}::before {
  content: "";
  position: absolute;
  bottom: 9px;
  left: 4px;
  width: 12px;
  height: 2px;
  border-radius: 3px;
  opacity: 0;
  background: var(--notification-secondary, #fff);
  animation: notification-bar-in .15s ease-out 150ms forwards;
}
.${ERROR_MARK_CLASS}::before {
  transform: rotate(90deg);
  animation: notification-bar-in-turned .15s ease-out 180ms forwards;
}
.${CHECK_MARK_CLASS} {
  background: var(--notification-primary, #61d345);
}
.${CHECK_MARK_CLASS}::after {
  content: "";
  box-sizing: border-box;
  position: absolute;
  bottom: 6px;
  left: 6px;
  width: 6px;
  height: 10px;
  opacity: 0;
  border-style: solid;
  border-width: 0 2px 2px 0;
  border-color: var(--notification-secondary, #fff);
  animation: notification-tick .2s ease-out 200ms forwards;
}
`;

const SHEET_ID = "notification-styles";

/** Adds the notification rules to the document, once. */
export function installNotificationStyles(doc: Document = document): void {
  if (doc.getElementById(SHEET_ID)) return;
  const style = doc.createElement("style");
  style.id = SHEET_ID;
  style.textContent = SHEET;
  doc.head.appendChild(style);
}
