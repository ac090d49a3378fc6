import { beforeAll, describe, expect, test } from "vitest";
import { initDocumentLibrary, mupdf } from "../library";
import { withHandle } from "../file/pdf-document";
import { explicitLineMoves } from "./line-moves";

beforeAll(async () => {
  await initDocumentLibrary();
});

const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const text = (bytes: Uint8Array) => String.fromCharCode(...bytes);

// Where every glyph of `content` lands on a page, as the library places it.
function glyphs(content: string): string[] {
  const document = new mupdf.PDFDocument();
  try {
    const font = document.addObject(document.newDictionary());
    font.put("Type", document.newName("Font"));
    font.put("Subtype", document.newName("Type1"));
    font.put("BaseFont", document.newName("Helvetica"));
    const fonts = document.newDictionary();
    fonts.put("F1", font);
    const resources = document.newDictionary();
    resources.put("Font", fonts);
    document.insertPage(-1, document.addPage([0, 0, 600, 800], 0, resources, latin1(content)));
    const placed: string[] = [];
    withHandle(document.loadPage(0), (page) =>
      withHandle(page.toStructuredText("preserve-whitespace"), (stext) =>
        stext.walk({
          onChar(rune: string, origin: mupdf.Point) {
            placed.push(`${rune}@${origin.map((v) => v.toFixed(3)).join(",")}`);
          },
        }),
      ),
    );
    return placed;
  } finally {
    document.destroy();
  }
}

describe("line moves made explicit draw the same", () => {
  test.each([
    ["T* after TL", "BT /F1 12 Tf 14 TL 72 700 Td (a) Tj T* (b) Tj T* (c) Tj ET", "0 -14 Td (b) Tj 0 -14 Td (c)"],
    ["' and \" take the leading", 'BT /F1 12 Tf 1 0 0 1 72 700 Tm 15.5 TL (a) Tj (b b) \' 3 1 (c c) " ET', '0 -15.5 Td (b b) Tj 3 Tw 1 Tc 0 -15.5 Td (c c) Tj'],
    ["TD sets the leading", "BT /F1 12 Tf 72 700 Td 0 -20 TD (a) Tj T* (b) Tj ET", "(a) Tj 0 -20 Td (b)"],
    ["the leading lasts across BT and is saved by q", "10 TL q 30 TL Q BT /F1 12 Tf 72 700 Td (a) Tj T* (b) Tj ET", "0 -10 Td (b)"],
    ["a leading that climbs", "BT /F1 12 Tf -12 TL 72 600 Td (a) ' T* (b) Tj ET", "0 12 Td (a) Tj 0 12 Td (b)"],
  ])("%s", (_, content, expected) => {
    const { content: rewritten } = explicitLineMoves(latin1(content));
    expect(rewritten).not.toBeNull();
    expect(text(rewritten!)).toContain(expected);
    expect(text(rewritten!)).not.toMatch(/T\*|'|"/);
    expect(glyphs(text(rewritten!))).toEqual(glyphs(content));
  });

  test("strings and inline pictures are kept byte for byte, and a stream without such moves is left alone", () => {
    const picture = "BI /W 4 /H 1 /BPC 8 /CS /G ID T*'\"\xff EI";
    const content = `BT /F1 12 Tf 14 TL 72 700 Td (\xe9\\)T*) ' ET q ${picture} Q`;
    const { content: rewritten } = explicitLineMoves(latin1(content));
    expect(text(rewritten!)).toBe(`BT /F1 12 Tf 14 TL 72 700 Td 0 -14 Td (\xe9\\)T*) Tj ET q ${picture} Q`);
    expect(explicitLineMoves(latin1(`BT /F1 12 Tf 72 700 Td (it's) Tj ET ${picture}`)).content).toBeNull();
  });

  test("the leading a stream ends with is where the next one starts", () => {
    const first = explicitLineMoves(latin1("BT /F1 12 Tf 72 700 Td 12.5 TL"));
    expect(first).toEqual({ content: null, end: { leading: 12.5 } });
    expect(text(explicitLineMoves(latin1("T* (a) Tj ET"), first.end).content!)).toBe("0 -12.5 Td (a) Tj ET");
  });
});
