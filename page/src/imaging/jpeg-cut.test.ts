import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { beforeAll, describe, expect, test } from "vitest";
import { cutJpeg } from "./jpeg-cut";
import type { PixelRect } from "../model/jpeg-picture";
import { initDocumentLibrary, mupdf } from "../pdf/library";
import { withHandle } from "../pdf/file/pdf-document";
import { writeJpeg } from "../pdf/test-fixtures/jpeg-writer";
import { writeScratch } from "../pdf/test-fixtures/read-back";

interface Decoded {
  width: number;
  height: number;
  n: number;
  samples: Uint8Array;
}

function decode(jpeg: Uint8Array): Decoded {
  return withHandle(new mupdf.Image(jpeg), (image) =>
    withHandle(image.toPixmap(), (pixmap) => {
      const [width, height, n, stride] = [pixmap.getWidth(), pixmap.getHeight(), pixmap.getNumberOfComponents(), pixmap.getStride()];
      const pixels = pixmap.getPixels();
      const samples = new Uint8Array(width * height * n);
      for (let y = 0; y < height; y++) samples.set(pixels.subarray(y * stride, y * stride + width * n), y * width * n);
      return { width, height, n, samples };
    }),
  );
}

/** The rows of `rect` of a decoded picture, each as one string of samples, so a mismatch names its row. */
function rowsOf(picture: Decoded, rect: PixelRect): string[] {
  const rows = [];
  for (let y = rect.y0; y < rect.y1; y++) {
    const from = (y * picture.width + rect.x0) * picture.n;
    rows.push(Array.from(picture.samples.subarray(from, from + (rect.x1 - rect.x0) * picture.n)).join(","));
  }
  return rows;
}

// Pictures as a libjpeg-based encoder writes them (optimised Huffman tables at
// this size), made once with ImageMagick.
function magickJpeg(name: string, ...options: string[]): Uint8Array {
  const path = writeScratch(new Uint8Array(), name);
  execFileSync("convert", ["-seed", "7", "-size", "203x141", "plasma:fractal", ...options, "-quality", "80", path]);
  return new Uint8Array(readFileSync(path));
}

// mcu: its size in pixels; between: whether colour is sampled more coarsely across and down than grey.
const pictures: Record<string, { mcu: [number, number]; between: [boolean, boolean]; make: () => Uint8Array }> = {
  "colour 4:2:0": { mcu: [16, 16], between: [true, true], make: () => magickJpeg("420.jpg") },
  "colour 4:4:4": { mcu: [8, 8], between: [false, false], make: () => magickJpeg("444.jpg", "-sampling-factor", "1x1") },
  grey: { mcu: [8, 8], between: [false, false], make: () => magickJpeg("grey.jpg", "-colorspace", "Gray") },
  "CMYK, Adobe": { mcu: [16, 16], between: [true, true], make: () => magickJpeg("cmyk.jpg", "-colorspace", "CMYK") },
  "4:2:0, a restart every 5 MCUs": {
    mcu: [16, 16],
    between: [true, true],
    make: () => writeJpeg({ width: 203, height: 141, sampling: [[2, 2], [1, 1], [1, 1]], restartInterval: 5 }),
  },
  "grey, a restart every 7 blocks": {
    mcu: [8, 8],
    between: [false, false],
    make: () => writeJpeg({ width: 203, height: 141, sampling: [[1, 1]], restartInterval: 7 }),
  },
  "CMYK 4:2:2, a restart every row": {
    mcu: [16, 8],
    between: [true, false],
    make: () => writeJpeg({ width: 203, height: 141, sampling: [[2, 1], [1, 1], [1, 1], [2, 1]], restartInterval: 13 }),
  },
};

// The picture is 203 x 141: neither side is a whole number of MCUs.
const cuts: Record<string, PixelRect> = {
  "left half": { x0: 0, y0: 0, x1: 101, y1: 141 },
  "right half": { x0: 101, y0: 0, x1: 203, y1: 141 },
  "top": { x0: 0, y0: 0, x1: 203, y1: 70 },
  "bottom": { x0: 0, y0: 71, x1: 203, y1: 141 },
  "a middle rectangle": { x0: 37, y0: 29, x1: 150, y1: 100 },
  "a rectangle on MCU edges": { x0: 32, y0: 48, x1: 96, y1: 112 },
};

/** `wanted` widened to MCUs, and by one more where colour is sampled between pixels and an inner edge falls on an MCU's. */
function keptOf(wanted: PixelRect, [mcuWidth, mcuHeight]: [number, number], [across, down]: [boolean, boolean]): PixelRect {
  const widen = (from: number, to: number, mcu: number, size: number, between: boolean) => {
    let start = Math.floor(from / mcu) * mcu;
    let end = Math.ceil(to / mcu) * mcu;
    if (between && start === from && start > 0) start -= mcu;
    if (between && end === to && end < size) end += mcu;
    return [start, Math.min(end, size)];
  };
  const [x0, x1] = widen(wanted.x0, wanted.x1, mcuWidth, 203, across);
  const [y0, y1] = widen(wanted.y0, wanted.y1, mcuHeight, 141, down);
  return { x0: x0!, y0: y0!, x1: x1!, y1: y1! };
}

beforeAll(async () => {
  await initDocumentLibrary();
});

describe.each(Object.entries(pictures))("cutJpeg of a picture, %s", (_, { mcu, between, make }) => {
  let jpeg: Uint8Array;
  let whole: Decoded;
  beforeAll(() => {
    jpeg = make();
    whole = decode(jpeg);
  });

  test.each(Object.entries(cuts))("keeps the blocks over the %s, their pixels as they were", async (_, wanted) => {
    const cut = await cutJpeg(jpeg, wanted);
    expect(cut).not.toBeNull();
    const { kept, bytes } = cut!;
    expect(kept).toEqual(keptOf(wanted, mcu, between));
    const part = decode(bytes);
    expect([part.width, part.height, part.n]).toEqual([kept.x1 - kept.x0, kept.y1 - kept.y0, whole.n]);
    expect(rowsOf(part, { x0: 0, y0: 0, x1: part.width, y1: part.height })).toEqual(rowsOf(whole, kept));
  });
});

describe("cutJpeg with a DC table that lacks the differences a cut brings", () => {
  // Across a row the DC climbs to the middle and falls back, 20 a block: the
  // picture's own differences all lie in categories up to 5, but the left
  // half's rows begin 240 below where the row before ended.
  const layout = { width: 203, height: 141, sampling: [[1, 1]] as [number, number][], dc: (_: number, x: number) => 20 * Math.min(x, 25 - x) };
  const left = { x0: 0, y0: 0, x1: 101, y1: 141 };

  test("gives the table codes for them in the room it leaves, and the cut's pixels are the picture's", async () => {
    const jpeg = writeJpeg({ ...layout, dcLengths: [2, 2, 5, 5, 5, 5] });
    const cut = await cutJpeg(jpeg, left);
    expect(cut).not.toBeNull();
    const part = decode(cut!.bytes);
    expect(rowsOf(part, { x0: 0, y0: 0, x1: part.width, y1: part.height })).toEqual(rowsOf(decode(jpeg), cut!.kept));
  });

  test("refuses the cut when its codes fill the whole code space", async () => {
    const jpeg = writeJpeg({ ...layout, dcLengths: [2, 2, 3, 3, 3, 3] });
    expect(await cutJpeg(jpeg, left)).toBeNull();
    expect(await cutJpeg(jpeg, { x0: 0, y0: 64, x1: 203, y1: 141 })).not.toBeNull();
  });
});

describe("cutJpeg of what it does not cut", () => {
  const half = { x0: 0, y0: 0, x1: 101, y1: 141 };
  const baseline = () => writeJpeg({ width: 203, height: 141, sampling: [[2, 2], [1, 1], [1, 1]] });
  const withFrame = (change: (sof: Uint8Array, at: number) => void) => {
    const jpeg = baseline();
    const at = jpeg.findIndex((byte, i) => byte === 0xff && jpeg[i + 1] === 0xc0);
    change(jpeg, at);
    return jpeg;
  };

  test.each<[string, () => Uint8Array]>([
    ["progressive", () => withHandle(new mupdf.Pixmap(mupdf.ColorSpace.DeviceRGB, [0, 0, 203, 141], false), (pixmap) => {
      pixmap.clear(200);
      return pixmap.asJPEG(80);
    })],
    ["arithmetic-coded", () => withFrame((jpeg, at) => (jpeg[at + 1] = 0xc9))],
    ["lossless", () => withFrame((jpeg, at) => (jpeg[at + 1] = 0xc3))],
    ["12-bit", () => withFrame((jpeg, at) => (jpeg[at + 4] = 12))],
    ["cut short", () => {
      const jpeg = baseline();
      return Uint8Array.from([...jpeg.subarray(0, jpeg.length / 2), 0xff, 0xd9]);
    }],
    ["not a JPEG", () => new TextEncoder().encode("%PDF-1.7 not a picture")],
  ])("gives null for a picture that is %s", async (_, make) => {
    expect(await cutJpeg(make(), half)).toBeNull();
  });

  test("gives the picture as it is when the blocks wanted are all of it, and null when none are", async () => {
    const jpeg = baseline();
    expect(await cutJpeg(jpeg, { x0: 3, y0: 0, x1: 200, y1: 140 })).toEqual({ bytes: jpeg, kept: { x0: 0, y0: 0, x1: 203, y1: 141 } });
    expect(await cutJpeg(jpeg, { x0: 203, y0: 0, x1: 300, y1: 141 })).toBeNull();
    expect(await cutJpeg(jpeg, { x0: 0, y0: 0, x1: Number.NaN, y1: 141 })).toBeNull();
  });
});

test("cutJpeg cuts a 300-dpi sheet in halves whose pixels are the sheet's and which together weigh what it does", async () => {
  const path = writeScratch(new Uint8Array(), "sheet.jpg");
  execFileSync("convert", ["-size", "4961x3508", "gradient:white-gray60", "-fill", "black", "-pointsize", "300",
    "-draw", "text 600,1800 'LEFT'", "-draw", "text 3100,1800 'RIGHT'", "-colorspace", "Gray", "-quality", "80", path]);
  const jpeg = new Uint8Array(readFileSync(path));
  const sheet = decode(jpeg);
  const halves = [];
  for (const wanted of [
    { x0: 0, y0: 0, x1: 2480, y1: 3508 },
    { x0: 2480, y0: 0, x1: 4961, y1: 3508 },
  ]) halves.push((await cutJpeg(jpeg, wanted))!);
  expect(halves.map((half) => half.kept.x1)).toEqual([2480, 4961]);
  for (const { bytes, kept } of halves) {
    const part = decode(bytes);
    expect([part.width, part.height]).toEqual([kept.x1 - kept.x0, 3508]);
    const differing = Array.from({ length: 3508 }, (_, y) => y).filter(
      (y) => Buffer.compare(part.samples.subarray(y * part.width, (y + 1) * part.width), sheet.samples.subarray(y * 4961 + kept.x0, y * 4961 + kept.x1)) !== 0,
    );
    expect(differing).toEqual([]);
  }
  expect((halves[0]!.bytes.length + halves[1]!.bytes.length) / jpeg.length).toBeLessThan(1.01);
});
