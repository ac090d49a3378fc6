import { afterEach, describe, expect, it, vi } from "vitest";

import {
  FILE_OPENED_EVENT,
  OPENED_FILES_PATH,
  fetchHandedBatch,
  listenForOpenedFiles,
  parseHandedBatch,
  type HandedBatch,
} from "./handed-file";

const scan = { id: "0f3c", name: "exam 2024 été.pdf", size: 1234, lastModified: 1765900000000 };
const second = { id: "77aa", name: "second.pdf", size: 99, lastModified: 0 };

describe("parseHandedBatch", () => {
  const cases: [name: string, json: unknown, expected: HandedBatch | null][] = [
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
    ["no batch at all", { other: [] }, null],
    ["null", null, null],
  ];
  it.each(cases)("reads %s", (_, json, expected) => {
    expect(parseHandedBatch(json)).toEqual(expected);
  });
});

describe("fetchHandedBatch", () => {
  const answer = (status: number, headers: Record<string, string>, body: string) =>
    vi.fn(async (input: RequestInfo | URL) => {
      expect(String(input)).toBe(OPENED_FILES_PATH);
      return new Response(body, { status, headers });
    });
  const json = { "Content-Type": "application/json" };

  const cases: [name: string, status: number, headers: Record<string, string>, body: string, expected: HandedBatch | null][] = [
    ["a waiting batch", 200, json, JSON.stringify({ files: [scan] }), { files: [scan], failures: [] }],
    ["no batch waiting", 404, {}, "", null],
    ["an origin that answers every path with the page", 200, { "Content-Type": "text/html" }, "<!doctype html>", null],
    ["a body that is no JSON", 200, json, "{files:", null],
  ];
  it.each(cases)("gives what is due for %s", async (_, status, headers, body, expected) => {
    expect(await fetchHandedBatch(OPENED_FILES_PATH, answer(status, headers, body))).toEqual(expected);
  });
});

describe("listenForOpenedFiles", () => {
  let stop: () => void = () => {};
  afterEach(() => stop());

  function listen(answers: (HandedBatch | null | Error)[]) {
    const target = new EventTarget();
    const onFiles = vi.fn();
    const onFailure = vi.fn();
    const openedFiles = vi.fn(async () => {
      const next = answers.shift() ?? null;
      if (next instanceof Error) throw next;
      return next;
    });
    stop = listenForOpenedFiles(target, onFiles, onFailure, openedFiles);
    return { target, onFiles, onFailure, openedFiles };
  }

  it("takes a batch handed over before the page listened, and each one it is told of later, whole", async () => {
    const { target, onFiles, onFailure, openedFiles } = listen([
      { files: [scan], failures: [] },
      { files: [scan, second], failures: [] },
    ]);
    await vi.waitFor(() => expect(onFiles).toHaveBeenCalledTimes(1));
    expect([...onFiles.mock.calls[0]![0]]).toEqual([scan]);

    target.dispatchEvent(new Event(FILE_OPENED_EVENT));
    await vi.waitFor(() => expect(onFiles).toHaveBeenCalledTimes(2));
    expect([...onFiles.mock.calls[1]![0]]).toEqual([scan, second]);
    expect([openedFiles.mock.calls.length, onFailure.mock.calls.length]).toEqual([2, 0]);
  });

  it("reports each file that cannot be read, hands on the rest, and lets nothing and an unreachable origin pass quietly", async () => {
    const { target, onFiles, onFailure, openedFiles } = listen([
      null,
      new TypeError("Load failed"),
      { files: [], failures: ["gone.pdf: No such file or directory"] },
      { files: [second], failures: ["a: not a file", "b: not a file"] },
    ]);
    for (let i = 0; i < 3; i++) target.dispatchEvent(new Event(FILE_OPENED_EVENT));
    await vi.waitFor(() => expect(onFiles).toHaveBeenCalledTimes(1));
    expect(onFailure.mock.calls).toEqual([["gone.pdf: No such file or directory"], ["a: not a file"], ["b: not a file"]]);
    expect([...onFiles.mock.calls[0]![0]]).toEqual([second]);
    expect(openedFiles).toHaveBeenCalledTimes(4);
  });

  it("hands nothing over once stopped, not even a batch asked for before", async () => {
    const { target, onFiles, openedFiles } = listen([{ files: [scan], failures: [] }]);
    stop();
    target.dispatchEvent(new Event(FILE_OPENED_EVENT));
    await vi.waitFor(() => expect(openedFiles).toHaveBeenCalledTimes(1));
    await Promise.resolve();
    expect(onFiles).not.toHaveBeenCalled();
  });
});
