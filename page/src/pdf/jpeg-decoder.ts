// Decoding a scanned page's JPEG outside the library. The library decodes a
// picture in its one thread, whole or halved a few times, in WebAssembly; the
// desktop shell decodes it with the DCT scaled down to the size a picture
// needs, on threads of its own, several at once. It is asked by reference,
// which file and where in it, so that the picture's bytes never cross to the
// page, and answers the small picture alone, in grey where that is all the
// caller needs. The page draws what it gets back through the library, so that
// where it lands is exactly where the library would put it (see
// scanned-drawing.ts).
import { handedFileAddress, type HandedFile } from "../model/handed-file";

/** Grey, RGB or CMYK. */
export type JpegComponents = 1 | 3 | 4;

/** 1/scale of the picture's size, which the DCT can decode to directly. */
export type DctScale = 1 | 2 | 4 | 8;

/** Where a picture's JPEG lies in the file: its object's offset and number, and its stream's /Length. */
export interface JpegReference {
  at: number;
  object: number;
  length: number;
}

/** The picture's own components, or one grey component. */
export type DecodedSamples = "own" | "grey";

export interface DecodedJpeg {
  width: number;
  height: number;
  components: JpegComponents;
  /** Rows top to bottom, no padding, in the JPEG's own components (CMYK as stored) or grey. */
  samples: Uint8Array;
}

/** Decodes a JPEG at 1/scale of its size; null when it cannot, and the library is to decode it instead. */
export type JpegDecoder = (jpeg: JpegReference, scale: DctScale, samples: DecodedSamples) => Promise<DecodedJpeg | null>;

/**
 * The shell's decoder for pictures in `file`, asked on the application's
 * own origin (`base`). Where there is none (the development server, a plain
 * web server) or it does not answer as it should, the first failure is
 * remembered, so pictures are not asked about again for the rest of the
 * session; a picture it refuses (one it cannot find or decode, one too large)
 * is left to the library alone.
 */
export function handedJpegDecoder(file: Pick<HandedFile, "id">, base: string | URL): JpegDecoder {
  const address = new URL(`${handedFileAddress(file)}/picture`, base);
  let available = true;
  const unavailable = () => {
    available = false;
    return null;
  };
  return async ({ at, object, length }, scale, samples) => {
    if (!available) return null;
    const query = new URLSearchParams({ at: String(at), object: String(object), length: String(length), scale: String(scale) });
    if (samples === "grey") query.set("grey", "1");
    let response: Response;
    try {
      response = await fetch(`${address.href}?${query}`, { cache: "no-store" });
    } catch {
      return unavailable();
    }
    if (response.status === 400 || response.status === 409 || response.status === 413) {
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
    let decoded: Uint8Array;
    try {
      decoded = new Uint8Array(await response.arrayBuffer());
    } catch {
      return null;
    }
    if (decoded.length !== width * height * components) return null;
    return { width, height, components, samples: decoded };
  };
}

/**
 * The shell's decoder for pictures in a file chosen in the page, which the
 * shell knows of when it showed the chooser itself: the file's id, asked for
 * by the name, size and time the page sees. Null where the shell does not
 * know the file (a browser, files given by the test driver, two chosen files
 * alike): its pictures are left to the library.
 */
export async function chosenJpegDecoder(file: Pick<File, "name" | "size" | "lastModified">, base: string | URL): Promise<JpegDecoder | null> {
  const query = `name=${encodeURIComponent(file.name)}&size=${file.size}&lastModified=${file.lastModified}`;
  try {
    const response = await fetch(new URL(`${CHOSEN_FILE_ROUTE}?${query}`, base), { cache: "no-store" });
    if (!response.ok) {
      await response.body?.cancel();
      return null;
    }
    const { id } = (await response.json()) as { id?: unknown };
    return typeof id === "string" && id !== "" ? handedJpegDecoder({ id }, base) : null;
  } catch {
    return null;
  }
}

const CHOSEN_FILE_ROUTE = "/chosen-file";
