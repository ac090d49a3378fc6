import { describe, expect, it } from "vitest";

import { outputFileName } from "./output-name";

describe("outputFileName", () => {
  it.each([
    { name: "scan.pdf", expected: "scan_A4.pdf" },
    { name: "exam.2024.pdf", expected: "exam_A4.pdf" },
    { name: "notes", expected: "notes_A4.pdf" },
    { name: ".pdf", expected: "_A4.pdf" },
    { name: "Scan 12.PDF", expected: "Scan 12_A4.pdf" },
    { name: "", expected: "_A4.pdf" },
  ])("$name gives $expected", ({ name, expected }) => {
    expect(outputFileName(name)).toBe(expected);
  });
});
