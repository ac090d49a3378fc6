// A few lines of PDF syntax are the clearest way to show the page structures the
// document module has to cope with (inherited resources, offset boxes, rotation),
// so fixtures are written as object lists and serialised here with a correct
// cross-reference table. Object n of the file is entry n - 1 of the list.

export interface StreamObject {
  // Dictionary entries without the surrounding << >> and without /Length.
  dict: string;
  data: Uint8Array | string;
}

export type PdfObjectSource = string | StreamObject;

export function stream(dict: string, data: Uint8Array | string): StreamObject {
  return { dict, data };
}

const latin1 = (text: string): Uint8Array => Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff);

// Writes a complete PDF 1.7 file whose catalog is object `root`.
export function writePdf(objects: PdfObjectSource[], root = 1, trailerExtra = ""): Uint8Array {
  const chunks: Uint8Array[] = [];
  let length = 0;
  const push = (chunk: Uint8Array | string) => {
    const bytes = typeof chunk === "string" ? latin1(chunk) : chunk;
    chunks.push(bytes);
    length += bytes.length;
  };

  push("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
  const offsets: number[] = [];
  objects.forEach((object, index) => {
    offsets.push(length);
    push(`${index + 1} 0 obj\n`);
    if (typeof object === "string") {
      push(`${object}\n`);
    } else {
      const data = typeof object.data === "string" ? latin1(object.data) : object.data;
      push(`<< ${object.dict} /Length ${data.length} >>\nstream\n`);
      push(data);
      push("\nendstream\n");
    }
    push("endobj\n");
  });

  const xref = length;
  push(`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`);
  for (const offset of offsets) push(`${String(offset).padStart(10, "0")} 00000 n \n`);
  push(`trailer\n<< /Size ${objects.length + 1} /Root ${root} 0 R ${trailerExtra}>>\nstartxref\n${xref}\n%%EOF\n`);

  const file = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    file.set(chunk, at);
    at += chunk.length;
  }
  return file;
}
