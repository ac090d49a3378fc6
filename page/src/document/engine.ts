import type { EngineOperations, OpenedDocument } from "./engine-protocol";
import type { PdfSource } from "./byte-source";
import { initDocumentLibrary } from "./library";
import { countPages, openPdfDocument, releaseDocument, saveToBytes, type PdfDocument } from "./pdf-document";
import { pageSize, renderPage } from "./preview";
import { findSheetGap } from "./sheet-picture";
import { splitToA4 } from "./split";
import type { SplitOptions } from "./split-options";

// The document operations behind numbers, so that the page can hold documents
// that live in the worker. The worker adapter calls these one at a time.
export class DocumentEngine implements EngineOperations {
  private readonly documents = new Map<number, PdfDocument>();
  private lastId = 0;

  start(): void {}

  open(file: PdfSource): OpenedDocument {
    return this.keep(openPdfDocument(file));
  }

  split(file: PdfSource, options: SplitOptions): OpenedDocument {
    return this.keep(splitToA4(file, options));
  }

  render(id: number, index: number, scale: number): Blob {
    const bytes = renderPage(index, this.document(id), scale, "jpeg");
    return new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/jpeg" });
  }

  save(id: number): ArrayBuffer {
    // A copy of exactly the file's size, out of the library's heap.
    return saveToBytes(this.document(id)).buffer as ArrayBuffer;
  }

  release(id: number): void {
    const document = this.documents.get(id);
    this.documents.delete(id);
    releaseDocument(document);
  }

  findGap(id: number, index: number): number | null {
    return findSheetGap(index, this.document(id));
  }

  private keep(document: PdfDocument): OpenedDocument {
    try {
      const count = countPages(document);
      const pages = Array.from({ length: count }, (_, index) => pageSize(index, document));
      const id = ++this.lastId;
      this.documents.set(id, document);
      return { id, pages };
    } catch (error) {
      releaseDocument(document);
      throw error;
    }
  }

  private document(id: number): PdfDocument {
    const document = this.documents.get(id);
    if (!document) throw new Error("the document is no longer open");
    return document;
  }
}

export async function startEngine(): Promise<DocumentEngine> {
  await initDocumentLibrary();
  return new DocumentEngine();
}
