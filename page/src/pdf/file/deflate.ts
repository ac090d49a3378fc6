// Flate, as the format's /FlateDecode reads it (zlib's framing), through the
// platform's compression streams, which every browser and Node have.

export async function deflate(data: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([data as Uint8Array<ArrayBuffer>]).stream().pipeThrough(new CompressionStream("deflate"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}
