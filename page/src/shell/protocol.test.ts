import { describe, expect, it, vi } from "vitest";

import {
  DOWNLOAD_ENDED_EVENT,
  downloadEnded,
  fetchHandedFiles,
  HANDED_FILES_ROUTE,
  keepUpdate,
  parseHandedFiles,
  ShellSaveFailure,
  startWrittenFile,
  tellSaveFailed,
  type HandedFiles,
} from "./protocol";

const scan = { id: "0f3c", name: "exam 2024 été.pdf", size: 1234, lastModified: 1765900000000 };
const second = { id: "77aa", name: "second.pdf", size: 99, lastModified: 0 };

describe("parseHandedFiles", () => {
  const cases: [name: string, json: unknown, expected: HandedFiles | null][] = [
    ["one file", { files: [scan] }, { files: [scan], failures: [] }],
    [
      "files and entries that cannot be read, in order",
      { files: [scan, { name: "gone.pdf", error: "No such file or directory" }, second, { name: "x", error: "not a file" }] },
      { files: [scan, second], failures: ["gone.pdf: No such file or directory", "x: not a file"] },
    ],
    ["no files", { files: [] }, { files: [], failures: [] }],
    [
      "entries of another shape, left out",
      { files: [null, 3, { id: "a" }, { ...scan, size: -1 }, { ...scan, size: "12" }, { ...scan, id: 5 }, { error: "no name" }, scan] },
      { files: [scan], failures: [] },
    ],
    ["no files at all", { other: [] }, null],
    ["null", null, null],
  ];
  it.each(cases)("reads %s", (_, json, expected) => {
    expect(parseHandedFiles(json)).toEqual(expected);
  });
});

describe("fetchHandedFiles", () => {
  const answer = (status: number, headers: Record<string, string>, body: string) =>
    vi.fn(async (input: RequestInfo | URL) => {
      expect(String(input)).toBe(HANDED_FILES_ROUTE);
      return new Response(body, { status, headers });
    });
  const json = { "Content-Type": "application/json" };

  const cases: [name: string, status: number, headers: Record<string, string>, body: string, expected: HandedFiles | null][] = [
    ["files waiting", 200, json, JSON.stringify({ files: [scan] }), { files: [scan], failures: [] }],
    ["no files waiting", 404, {}, "", null],
    ["an origin that answers every path with the page", 200, { "Content-Type": "text/html" }, "<!doctype html>", null],
    ["a body that is no JSON", 200, json, "{files:", null],
  ];
  it.each(cases)("gives what is due for %s", async (_, status, headers, body, expected) => {
    expect(await fetchHandedFiles(HANDED_FILES_ROUTE, answer(status, headers, body))).toEqual(expected);
  });
});

describe("keepUpdate", () => {
  const file = { id: "a b", name: "exam.pdf", size: 10, lastModified: 0 };
  const update = new TextEncoder().encode("%update").buffer as ArrayBuffer;

  it("posts the update and gives the address of the download the shell keeps", async () => {
    const fetcher = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      expect([String(input), init?.method]).toEqual(["/handed/a%20b/update", "POST"]);
      return new Response(JSON.stringify({ download: "7" }), { headers: { "Content-Type": "application/json" } });
    });
    expect(await keepUpdate(file, update, "exam_A4.pdf", fetcher)).toBe("/handed/a%20b/download/7?name=exam_A4.pdf");
  });

  it.each<{ name: string; status: number; headers: Record<string, string>; reason: string }>([
    { name: "the shell's reason", status: 409, headers: { "X-File-Error": encodeURIComponent("the file has changed on disk since it was opened") }, reason: "the file has changed on disk since it was opened" },
    { name: "the status without one", status: 404, headers: {}, reason: "the update was not kept (404)" },
  ])("a refusal fails with $name", async ({ status, headers, reason }) => {
    const fetcher = vi.fn(async () => new Response("", { status, headers }));
    await expect(keepUpdate(file, update, "exam_A4.pdf", fetcher)).rejects.toThrow(reason);
  });
});

describe("downloadEnded", () => {
  const tell = (events: EventTarget, detail: unknown) => events.dispatchEvent(new CustomEvent(DOWNLOAD_ENDED_EVENT, { detail }));

  it("gives the name the shell saved its own download under, whatever ends before it", async () => {
    const events = new EventTarget();
    const ended = downloadEnded("sheetcleave://localhost/handed/1/download/2?name=exam_A4.pdf", events);
    tell(events, { address: "blob:sheetcleave://localhost/other", saved: "other_A4.pdf" });
    tell(events, null);
    tell(events, { address: "sheetcleave://localhost/handed/1/download/2?name=exam_A4.pdf", saved: "exam_A4 (1).pdf" });
    await expect(ended).resolves.toBe("exam_A4 (1).pdf");
  });

  it("rejects with the shell's reason when nothing was saved", async () => {
    const events = new EventTarget();
    const ended = downloadEnded("blob:x", events);
    tell(events, { address: "blob:x", failure: "the file has changed on disk since it was opened" });
    await expect(ended).rejects.toEqual(new ShellSaveFailure("the file has changed on disk since it was opened"));
    await expect(ended).rejects.toBeInstanceOf(ShellSaveFailure);
  });
});

describe("startWrittenFile", () => {
  type Call = { address: string; method: string; body: unknown };
  // The shell as the page meets it: `create` answers the new file's request.
  function shell(create: () => Response, append: () => Response = () => new Response("")) {
    const calls: Call[] = [];
    const fetcher = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const call = { address: String(input), method: init?.method ?? "GET", body: init?.body };
      calls.push(call);
      return call.address === "/written" ? create() : append();
    });
    return { calls, fetcher: fetcher as unknown as typeof fetch };
  }
  const made = () => new Response(JSON.stringify({ id: "5e1f" }), { headers: { "Content-Type": "application/json" } });

  it("appends each piece to the shell's file and downloads it by its name", async () => {
    const { calls, fetcher } = shell(made);
    const file = (await startWrittenFile(fetcher))!;
    const piece = new ArrayBuffer(3);
    await file.append(piece);
    file.drop();
    expect(calls).toEqual([
      { address: "/written", method: "POST", body: undefined },
      { address: "/written/5e1f", method: "POST", body: piece },
      { address: "/written/5e1f", method: "DELETE", body: undefined },
    ]);
    expect(file.address("exam été_A4.pdf")).toBe("/written/5e1f/exam%20%C3%A9t%C3%A9_A4.pdf");
  });

  const elsewhere: [name: string, answer: () => Response][] = [
    ["404 (sheetcleave-serve)", () => new Response("", { status: 404 })],
    ["the page itself (a development server)", () => new Response("<html>", { headers: { "Content-Type": "text/html" } })],
    ["JSON without an id", () => new Response("{}", { headers: { "Content-Type": "application/json" } })],
    ["no answer at all", () => Promise.reject(new TypeError("failed")) as unknown as Response],
  ];
  it.each(elsewhere)("finds no shell on %s", async (_, answer) => {
    expect(await startWrittenFile(shell(answer).fetcher)).toBeNull();
  });

  it("says why the shell cannot make the file or keep a piece", async () => {
    const refused = (reason: string) => () =>
      new Response("", { status: 507, headers: { "X-File-Error": encodeURIComponent(reason) } });
    await expect(startWrittenFile(shell(refused("cannot write in ~/Downloads: Permission denied")).fetcher)).rejects.toThrow(
      "cannot write in ~/Downloads: Permission denied",
    );
    const file = (await startWrittenFile(shell(made, refused("No space left on device")).fetcher))!;
    await expect(file.append(new ArrayBuffer(1))).rejects.toThrow("No space left on device");
  });
});

describe("tellSaveFailed", () => {
  const json = (body: unknown) => new Response(JSON.stringify(body), { headers: { "Content-Type": "application/json" } });
  it.each([
    { name: "the shell hears it", answer: () => json({ told: true }), told: true },
    // sheetcleave-serve and the development server answer the page itself.
    { name: "the page answers instead", answer: () => new Response("<!doctype html>", { headers: { "Content-Type": "text/html" } }), told: false },
    { name: "no such route", answer: () => new Response("", { status: 404 }), told: false },
    { name: "an answer of another shape", answer: () => json({ told: "yes" }), told: false },
    { name: "no answer", answer: () => { throw new TypeError("Load failed"); }, told: false },
  ])("$name: $told", async ({ answer, told }) => {
    const calls: { address: string; method: string }[] = [];
    const fetcher = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      calls.push({ address: String(input), method: init?.method ?? "GET" });
      return answer();
    }) as unknown as typeof fetch;
    expect(await tellSaveFailed("exam 2024 été_A4.pdf", "cannot write in ~/Downloads: a+b", fetcher)).toBe(told);
    // Percent-encoded throughout: the shell reads "+" as itself, not as a space.
    expect(calls).toEqual([
      {
        address: "/save-failed?name=exam%202024%20%C3%A9t%C3%A9_A4.pdf&reason=cannot%20write%20in%20~%2FDownloads%3A%20a%2Bb",
        method: "POST",
      },
    ]);
  });
});
