import { beforeAll, expect, test } from "vitest";

import { DEFAULT_SPLIT_OPTIONS } from "../model/split-options";
import { initDocumentLibrary } from "../pdf/library";
import { handlesLeftBy } from "../pdf/test-fixtures/handles";
import { sheetPdf } from "../pdf/test-fixtures/sheets";
import { DocumentEngine } from "./document-engine";

beforeAll(async () => {
  await initDocumentLibrary();
});

test("the engine opening, sizing, previewing, splitting, saving and releasing leaves no handle to the garbage collector", () => {
  const sourceBytes = sheetPdf([
    { mediaBox: [0, 0, 1190.55, 841.89], annotation: true },
    { mediaBox: [0, 0, 841.89, 1190.55], rotate: 90, userUnit: 1.5, resources: "inherited" },
    { mediaBox: [10, 20, 1200.55, 861.89], cropBox: [15, 25, 1195, 850], blank: true },
  ]);
  const left = handlesLeftBy(() => {
    const engine = new DocumentEngine();
    const opened = engine.open(sourceBytes);
    engine.render(opened.document, 1, 0.5);
    engine.pageSizes(opened.document, 1, 2);
    const split = engine.split(opened.document, DEFAULT_SPLIT_OPTIONS);
    engine.render(split.document, 1, 0.5);
    engine.save(split.document);
    engine.release(split.document);
    engine.release(opened.document);
  });
  expect(left).toBe(0);
});
