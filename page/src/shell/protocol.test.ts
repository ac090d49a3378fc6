import { describe, expect, it, vi } from "vitest";

import { fetchHandedFiles, HANDED_FILES_ROUTE, keepUpdate, parseHandedFiles, type HandedFiles } from "./protocol";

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
