import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { createEngineWorker, EngineClient } from "./engine/engine-client";
import { LandingView } from "./views/landing-view";
import { lastingFailure } from "./views/lasting-failure";
import { browserFacilities, pageNotifications } from "./workflow/browser-facilities";
import { SplitWorkflow } from "./workflow/split-workflow";

// The root's first family is the page's own web font (see the stylesheet).
// Both of its faces are ready before the first render, so the landing view never
// shows in a fallback font first and then jumps; the files are embedded, so the
// wait is a few milliseconds. A face that cannot load leaves the fallback font,
// which is still better than no view.
await Promise.allSettled(["400", "700"].map((weight) => document.fonts.load(`${weight} 1em "Comic Sans MS"`)));

// One engine and one workflow for the page's life. The view shows at once;
// the document library starts in its worker meanwhile (the split panel starts
// it), and a file chosen before it is ready waits for it.
const workflow = new SplitWorkflow({
  engine: new EngineClient(createEngineWorker),
  notify: { ...pageNotifications, failure: lastingFailure },
  page: browserFacilities,
});
const root = document.getElementById("root");
if (root) createRoot(root).render(<LandingView workflow={workflow} />);
