// The stylesheet and the notification host as the page uses them, with
// `notify` reachable from the test driver. Tests add their own sample
// elements to #stage.
import { createRoot } from "react-dom/client";

import { NotificationHost } from "../src/notifications/notification-host";
import { notify } from "../src/notifications/notify";
import "../src/styles/index.css";

declare global {
  interface Window {
    notify: typeof notify;
  }
}

window.notify = notify;

createRoot(document.getElementById("root")!).render(
  <>
    <NotificationHost containerClassName="min-w-[250px]" />
    <div id="stage" style={{ position: "relative", width: 400, height: 200 }} />
  </>,
);
