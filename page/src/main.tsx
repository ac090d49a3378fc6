import { createRoot } from "react-dom/client";
import { initDocumentLibrary } from "./document/library";
import logoUrl from "./assets/logo.svg";

await initDocumentLibrary();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <h1>
      <img src={logoUrl} alt="logosidebar-logo-light.svg" height={48} />
      Cleavio
    </h1>,
  );
}
