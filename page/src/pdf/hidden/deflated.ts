import type { mupdf } from "../library";

// Streams written anew are deflated: content the library or this module
// rewrites would otherwise come out several times larger.

export async function deflate(data: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([data as Uint8Array<ArrayBuffer>]).stream().pipeThrough(new CompressionStream("deflate"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

/** Replaces the data of `stream` by `data`, deflated. */
export async function writeDeflated(stream: mupdf.PDFObject, data: Uint8Array): Promise<void> {
  const deflated = await deflate(data);
  stream.writeRawStream(deflated);
  stream.put("Filter", "FlateDecode").destroy();
  stream.delete("DecodeParms");
}
