import { readFileSync } from "node:fs";
import { initDocumentLibrary } from "../page/src/pdf/library";
import { openPdfDocument } from "../page/src/pdf/file/pdf-document";
import { bytesAccess } from "../page/src/pdf/file/byte-source";
import { planSplit } from "../page/src/pdf/split/split";
import { appendedSplit, saveModeOf } from "../page/src/pdf/split/split-save";
await initDocumentLibrary();
const file = readFileSync(process.argv[2]!);
const source = openPdfDocument(file as any);
const plan = planSplit(source);
const mode = saveModeOf(source, bytesAccess(file as any)) as any;
for (let i = 0; i < 5; i++) {
  const t = performance.now();
  const u = appendedSplit(source, file.byteLength, mode.appended, plan);
  console.log((performance.now() - t).toFixed(1), "ms", u.length);
}
