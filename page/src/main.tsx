import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { LandingView } from "./views/landing-view";

// The view shows at once; the document library starts in its worker meanwhile
// (the split panel starts it), and a file chosen before it is ready waits for it.
const root = document.getElementById("root");
if (root) createRoot(root).render(<LandingView />);
