// Decoding a scanned page's JPEG outside the library. The library decodes a
// picture in its one thread, whole or halved a few times, in WebAssembly; the
// application's native side decodes it with the DCT scaled down to the size a
// preview needs, on threads of its own, several at once. The page draws the
// small picture it gets back through the library, so that where it lands is
// exactly where the library would put it (see scanned-drawing.ts).
import type { JpegComponents } from "./scanned-page";

/** 1/scale of the picture's size, which the DCT can decode to directly. */
export type DctScale = 1 | 2 | 4 | 8;

export interface DecodedJpeg {
  width: number;
  height: number;
  components: JpegComponents;
  /** Rows top to bottom, no padding, in the JPEG's own components (CMYK as stored). */
  samples: Uint8Array;
}

/** Decodes a JPEG at 1/scale of its size; null when it cannot, and the library is to decode it instead. */
export type JpegDecoder = (jpeg: Uint8Array, scale: DctScale) => Promise<DecodedJpeg | null>;

/**
 * The native side's decoder, asked at the application's own origin. Where
 * there is none (the development server, a plain web server) or it does not
 * answer as it should, the first failure is remembered, so pages are not
 * asked about again for the rest of the session; a picture it refuses (a
 * JPEG it cannot decode, one too large) is left to the library alone.
 */
export function nativeJpegDecoder(address: string | URL): JpegDecoder {
  let available = true;
  const unavailable = () => {
    available = false;
    return null;
  };
  return async (jpeg, scale) => {
    if (!available) return null;
    let response: Response;
    try {
      response = await fetch(new URL(`?scale=${scale}`, address), {
        method: "POST",
        body: jpeg as Uint8Array<ArrayBuffer>,
        headers: { "Content-Type": "application/octet-stream" },
        cache: "no-store",
      });
    } catch {
      return unavailable();
    }
    if (response.status === 400 || response.status === 413) {
      await response.body?.cancel();
      return null;
    }
    const width = Number(response.headers.get("X-Image-Width"));
    const height = Number(response.headers.get("X-Image-Height"));
    const components = Number(response.headers.get("X-Image-Components"));
    if (!response.ok || !(width > 0) || !(height > 0) || (components !== 1 && components !== 3 && components !== 4)) {
      await response.body?.cancel();
      return unavailable();
    }
    let samples: Uint8Array;
    try {
      samples = new Uint8Array(await response.arrayBuffer());
    } catch {
      return null;
    }
    if (samples.length !== width * height * components) return null;
    return { width, height, components, samples };
  };
}
