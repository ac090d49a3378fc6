// The lossless JPEG cut in the page's worker: the shell's own copy of coded
// blocks (src/lib/imaging/jpeg_block_copy.cpp) compiled to WebAssembly by
// scripts/build-wasm.sh, so that a picture is cut the same way, byte for
// byte, whichever side cuts it. The module is started once per worker, on
// the first cut; it imports nothing.
//
// What it does not cut (progressive pictures, several scans, a DC table with
// no room for a cut's differences, arithmetic coding, damaged data) gives
// null, and the picture stays whole; the shell cuts the first three through
// libjpeg-turbo, which the page does not have.
import startModule from "../../generated/jpeg-cut.wasm?init";
import type { JpegCut, PixelRect } from "../model/jpeg-picture";

interface JpegCutModule {
  memory: WebAssembly.Memory;
  _initialize(): void;
  picture_room(length: number): number;
  cut(x0: number, y0: number, x1: number, y1: number): number;
  cut_bytes(): number;
  cut_length(): number;
  cut_kept(): number;
  release(): void;
}

let started: Promise<JpegCutModule> | undefined;

function jpegCutModule(): Promise<JpegCutModule> {
  started ??= startModule().then(
    (instance) => {
      const module = instance.exports as unknown as JpegCutModule;
      module._initialize();
      return module;
    },
    // The save that asked fails with the reason; the next one tries again.
    (failure: unknown) => {
      started = undefined;
      throw failure;
    },
  );
  return started;
}

// A JPEG's sides are at most 65535 pixels.
const MOST_PIXELS = 0xffff;

/** `jpeg` cut to the blocks that cover `wanted`; null when it cannot be cut losslessly here. */
export async function cutJpeg(jpeg: Uint8Array, wanted: PixelRect): Promise<JpegCut | null> {
  const edges = [wanted.x0, wanted.y0, wanted.x1, wanted.y1];
  if (!edges.every(Number.isFinite)) return null;
  const [x0, y0, x1, y1] = edges.map((edge, i) => Math.min(Math.max(i < 2 ? Math.floor(edge) : Math.ceil(edge), 0), MOST_PIXELS));
  const module = await jpegCutModule();
  let trapped = false;
  try {
    // Each view is made after the call before it: a call may grow the memory,
    // which leaves older views of it empty.
    const room = module.picture_room(jpeg.length);
    new Uint8Array(module.memory.buffer, room, jpeg.length).set(jpeg);
    if (module.cut(x0!, y0!, x1!, y1!) === 0) return null;
    const bytes = new Uint8Array(module.memory.buffer, module.cut_bytes(), module.cut_length()).slice();
    const [keptX0, keptY0, keptX1, keptY1] = new Uint32Array(module.memory.buffer, module.cut_kept(), 4);
    return { bytes, kept: { x0: keptX0!, y0: keptY0!, x1: keptX1!, y1: keptY1! } };
  } catch (failure) {
    // A trap (the module's memory exhausted) may leave it half way through a
    // change: the next cut starts a new one, and this picture stays whole.
    if (!(failure instanceof WebAssembly.RuntimeError)) throw failure;
    trapped = true;
    started = undefined;
    return null;
  } finally {
    if (!trapped) module.release();
  }
}
