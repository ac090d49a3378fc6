import { expect, test, vi } from "vitest";
import { cutJpeg } from "./jpeg-cut";
import { writeJpeg } from "../pdf/test-fixtures/jpeg-writer";

// The module's first start fails, as a fetch of it may in a browser.
vi.mock("../../generated/jpeg-cut.wasm?init", async (importOriginal) => {
  const real = await importOriginal<{ default: (imports?: WebAssembly.Imports) => Promise<WebAssembly.Instance> }>();
  let starts = 0;
  return { default: (imports?: WebAssembly.Imports) => (++starts === 1 ? Promise.reject(new Error("module unreachable")) : real.default(imports)) };
});

test("a cut module that failed to start fails its cut and starts again for the next", async () => {
  const jpeg = writeJpeg({ width: 203, height: 141, sampling: [[2, 2], [1, 1], [1, 1]] });
  const half = { x0: 0, y0: 0, x1: 101, y1: 141 };
  await expect(cutJpeg(jpeg, half)).rejects.toThrow("module unreachable");
  expect((await cutJpeg(jpeg, half))?.kept).toEqual({ x0: 0, y0: 0, x1: 112, y1: 141 });
});
