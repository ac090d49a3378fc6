import { describe, expect, it } from "vitest";

import type { WrittenFile } from "../shell/protocol";
import { pieceSink } from "./piece-sink";

const bytes = (text: string) => new TextEncoder().encode(text).buffer as ArrayBuffer;

// A shell's file that answers each piece a little later, the later the first.
function slowShell() {
  const appended: string[] = [];
  const file: WrittenFile = {
    append: async (piece) => {
      await new Promise((resolve) => setTimeout(resolve, appended.length === 0 ? 5 : 0));
      appended.push(new TextDecoder().decode(piece));
    },
    address: (name) => `/written/1/${name}`,
    drop: () => {},
  };
  return { appended, file };
}

describe("pieceSink", () => {
  it("keeps the order of pieces given before the shell's file is made and while one is on its way", async () => {
    const { appended, file } = slowShell();
    let made!: (file: WrittenFile) => void;
    const sink = pieceSink(new Promise((resolve) => (made = resolve)));
    sink.add(bytes("a"));
    sink.add(bytes("bc"));
    made(file);
    sink.add(bytes("d"));
    expect(await sink.finish(4, "x.pdf")).toEqual({ address: "/written/1/x.pdf" });
    expect(appended).toEqual(["a", "bc", "d"]);
  });

  it("refuses a download that lacks bytes the engine says it wrote", async () => {
    const sink = pieceSink(Promise.resolve(null));
    sink.add(bytes("abc"));
    await expect(sink.finish(5, "x.pdf")).rejects.toThrow("3 of the 5 bytes written reached the download");
  });

  it("passes on why the shell could not make the file", async () => {
    const sink = pieceSink(Promise.reject(new Error("cannot write in ~/Downloads: Read-only file system")));
    sink.add(bytes("abc"));
    await expect(sink.finish(3, "x.pdf")).rejects.toThrow("Read-only file system");
  });
});
