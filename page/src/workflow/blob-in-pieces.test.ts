import { describe, expect, it, vi } from "vitest";

import { PIECE_BYTES } from "../model/pieces";
import { blobInPieces, savedBlob } from "./blob-in-pieces";

describe("blobInPieces", () => {
  it.each([
    ["nothing", 0, 0],
    ["less than a piece", 1000, 0],
    ["exactly two pieces", 2 * PIECE_BYTES, 1],
    ["two pieces and a bit", 2 * PIECE_BYTES + 3, 2],
  ])("holds %s byte for byte, pausing between pieces", async (_, size, pauses) => {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i++) bytes[i] = (i * 7 + (i >> 12)) & 255;
    const pause = vi.fn(async () => {});
    const blob = await blobInPieces(bytes.slice().buffer, "application/pdf", pause);
    expect(blob.type).toBe("application/pdf");
    // Compared whole: an element-wise comparison of megabytes takes minutes.
    expect(Buffer.from(await blob.arrayBuffer()).equals(Buffer.from(bytes))).toBe(true);
    expect(blob.size).toBe(size);
    expect(pause).toHaveBeenCalledTimes(pauses);
  });
});

describe("savedBlob", () => {
  it.each([
    ["an appended update goes after the file itself", { appended: "\nupdate" }, "%PDF-1.7 chosen\nupdate"],
    ["a file written whole is the file", { whole: "%PDF-1.7 saved" }, "%PDF-1.7 saved"],
  ])("makes the saved split into a PDF Blob: %s", async (_, answer, expected) => {
    const bytes = (text: string) => new TextEncoder().encode(text).buffer;
    const saved = "appended" in answer ? { appended: bytes(answer.appended!) } : { whole: bytes(answer.whole!) };
    const blob = await savedBlob(new Blob(["%PDF-1.7 chosen"]), saved);
    expect([blob.type, await blob.text()]).toEqual(["application/pdf", expected]);
  });
});
