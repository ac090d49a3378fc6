import type { mupdf } from "../library";
import { deflate } from "../file/deflate";

// Streams written anew are deflated: content the library or this module
// rewrites would otherwise come out several times larger.

/** Replaces the data of `stream` by `data`, deflated. */
export async function writeDeflated(stream: mupdf.PDFObject, data: Uint8Array): Promise<void> {
  const deflated = await deflate(data);
  stream.writeRawStream(deflated);
  stream.put("Filter", "FlateDecode").destroy();
  stream.delete("DecodeParms");
}
