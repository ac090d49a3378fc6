import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { initDocumentLibrary } from "./document/library";
import { LandingView } from "./views/landing-view";

// Nothing is shown until the document library is ready; if it cannot start,
// the root stays empty.
await initDocumentLibrary();

const root = document.getElementById("root");
if (root) createRoot(root).render(<LandingView />);
