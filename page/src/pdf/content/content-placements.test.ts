import { describe, expect, test } from "vitest";
import { placementsIn } from "./content-placements";

const bytes = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

describe("where a content stream draws", () => {
  test("follows q, Q, cm and clips, and is not misled by strings, comments and inline data", () => {
    const content = [
      "% /Fake Do in a comment",
      "q 2 0 0 3 10 20 cm",
      "BT (a \\) /Fake Do \\( (nested) string) Tj <2F46616B65> Tj ET",
      "q 1 0 0 1 5 5 cm /Im#201 Do Q",
      "0 0 100 50 re W n /Sh0 sh",
      "BI /W 1 /H 1 /CS /G /BPC 8 ID \x00/Fake Do EI",
      "Q /Fm0 Do",
    ].join("\n");
    const placements = placementsIn(bytes(content));
    expect(placements.map(({ operator, name, matrix, clip }) => ({ operator, name, matrix, clip }))).toEqual([
      { operator: "Do", name: "Im 1", matrix: [2, 0, 0, 3, 20, 35], clip: null },
      { operator: "sh", name: "Sh0", matrix: [2, 0, 0, 3, 10, 20], clip: [10, 20, 210, 170] },
      { operator: "BI", name: "", matrix: [2, 0, 0, 3, 10, 20], clip: [10, 20, 210, 170] },
      { operator: "Do", name: "Fm0", matrix: [1, 0, 0, 1, 0, 0], clip: null },
    ]);
    // The bytes to rewrite: the name and its operator, the inline image whole.
    const [picture, , inline] = placements;
    expect(content.slice(picture!.start, picture!.end)).toBe("/Im#201 Do");
    expect(content.slice(inline!.start, inline!.end)).toBe("BI /W 1 /H 1 /CS /G /BPC 8 ID \x00/Fake Do EI");
  });
});
