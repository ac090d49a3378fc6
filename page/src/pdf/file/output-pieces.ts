import { writeLatin1 } from "./latin1";

/** Takes a piece of the file; the piece's buffer is its own (offset 0, its whole length), so it can be moved. */
export type TakePiece = (piece: Uint8Array) => void | Promise<void>;

// The output as it is made: bytes fill a piece, and a full piece waits to be
// handed on, a fresh one taking its place.
export class Pieces {
  private piece: Uint8Array;
  private at = 0;
  private readonly full: Uint8Array[] = [];
  written = 0;

  constructor(private readonly size: number) {
    this.piece = new Uint8Array(size);
  }

  text(text: string): void {
    for (let i = 0; i < text.length; ) {
      const room = this.room();
      const end = Math.min(text.length, i + room);
      writeLatin1(text, i, end, this.piece, this.at);
      this.at += end - i;
      this.written += end - i;
      i = end;
    }
  }

  bytes(bytes: Uint8Array): void {
    for (let i = 0; i < bytes.byteLength; ) {
      const take = Math.min(this.room(), bytes.byteLength - i);
      this.piece.set(bytes.subarray(i, i + take), this.at);
      this.at += take;
      this.written += take;
      i += take;
    }
  }

  /** Ends the output: what is in the last piece waits to be handed on, in a buffer of its own length. */
  close(): void {
    if (this.at > 0) this.full.push(this.piece.slice(0, this.at));
    this.piece = new Uint8Array(0);
    this.at = 0;
  }

  /** Hands every full piece to `sink`, in order. */
  async hand(sink: TakePiece): Promise<void> {
    while (this.full.length > 0) await sink(this.full.shift()!);
  }

  // Room left in the piece being filled; a full one is set aside first.
  private room(): number {
    if (this.at === this.piece.byteLength) {
      this.full.push(this.piece);
      this.piece = new Uint8Array(this.size);
      this.at = 0;
    }
    return this.piece.byteLength - this.at;
  }
}
