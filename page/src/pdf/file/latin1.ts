// The file's structure is text of one byte a character (what is not, in
// strings and streams, the writers pass as bytes or in hexadecimal).

/** Bytes as text, one character a byte. */
export function latin1(bytes: Uint8Array): string {
  let text = "";
  for (let at = 0; at < bytes.length; at += 0x2000) text += String.fromCharCode(...bytes.subarray(at, at + 0x2000));
  return text;
}

/** Writes `text` from `start` to `end` into `into` at `at`, a byte a character; text that is not bytes is refused. */
export function writeLatin1(text: string, start: number, end: number, into: Uint8Array, at: number): void {
  for (let i = start; i < end; i++) {
    const code = text.charCodeAt(i);
    if (code > 0xff) throw new Error("an object's text is not bytes");
    into[at++] = code;
  }
}
