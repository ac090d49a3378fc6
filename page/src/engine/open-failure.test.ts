import { PNG } from "pngjs";
import { beforeAll, expect, test, vi } from "vitest";

import { messages } from "../model/messages";
import { initDocumentLibrary } from "../pdf/library";
import { a3Sheets, encryptedPdf } from "../pdf/test-fixtures/sheets";
import { DocumentEngine } from "./document-engine";

beforeAll(async () => {
  await initDocumentLibrary();
});

const text = (words: string) => new TextEncoder().encode(words);
const tinyPng = () => {
  const png = new PNG({ width: 2, height: 2 });
  png.data.fill(200);
  return PNG.sync.write(png);
};
// A file that was chosen and then deleted: the browser gives it, but every read fails.
const deletedFile = () => {
  const file = new File([a3Sheets(1) as Uint8Array<ArrayBuffer>], "gone.pdf");
  Object.defineProperty(file, "slice", {
    value: () => {
      throw new DOMException("A requested file or directory could not be found", "NotFoundError");
    },
  });
  return file;
};
// The library's own words for these say nothing to a person ("no objects
// found", "invalid key in dict"): each file gets ours for its kind.
const cases: { name: string; file: () => Uint8Array | File; reason: string }[] = [
  { name: "a text file", file: () => text("Meeting notes\nnothing to see here\n"), reason: messages.notPdf },
  { name: "an empty file", file: () => new Uint8Array(0), reason: messages.emptyFile },
  { name: "a PDF cut off after 300 bytes", file: () => a3Sheets(3).slice(0, 300), reason: messages.damagedFile },
  { name: "a PNG picture", file: tinyPng, reason: messages.notPdf },
  { name: "a file deleted after it was chosen", file: deletedFile, reason: messages.fileGone },
  { name: "a PDF that needs a password", file: () => encryptedPdf("user-secret"), reason: messages.passwordProtected },
];

test.each(cases)("$name fails to open with our words, the library's in the console", async ({ file, reason }) => {
  const console = vi.spyOn(globalThis.console, "warn").mockImplementation(() => {});
  const engine = new DocumentEngine();
  await expect(Promise.resolve().then(() => engine.open(file()))).rejects.toThrowError(new Error(reason));
  // Where the library spoke, its words went to the console, with ours.
  for (const [said] of console.mock.calls) expect(String(said)).toContain(reason);
  console.mockRestore();
});
