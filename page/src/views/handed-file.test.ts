import { afterEach, describe, expect, it, vi } from "vitest";

import { FILE_OPENED_EVENT, OPENED_FILE_PATH, fetchHandedFile, listenForOpenedFiles, type HandedFile } from "./handed-file";

const pdf = new File(["%PDF-1.7"], "scan.pdf", { type: "application/pdf" });

describe("fetchHandedFile", () => {
  const answer = (status: number, headers: Record<string, string>, body = "%PDF-1.7 kept") =>
    vi.fn(async (input: RequestInfo | URL) => {
      expect(String(input)).toBe(OPENED_FILE_PATH);
      return new Response(body, { status, headers });
    });

  it("gives the kept file under its own name", async () => {
    const handed = await fetchHandedFile(OPENED_FILE_PATH, answer(200, { "X-File-Name": "exam%202024%20%C3%A9t%C3%A9.pdf" }));
    expect(handed !== null && "file" in handed && [handed.file.name, handed.file.size]).toEqual([
      "exam 2024 été.pdf",
      "%PDF-1.7 kept".length,
    ]);
  });

  const cases: [name: string, status: number, headers: Record<string, string>, expected: HandedFile][] = [
    ["no file kept", 404, {}, null],
    ["an origin that answers every path with the page", 200, { "Content-Type": "text/html" }, null],
    [
      "a kept file that cannot be read",
      404,
      { "X-File-Error": "Error%20opening%20file%20%E2%80%9C%2Ftmp%2Fgone.pdf%E2%80%9D%3A%20No%20such%20file" },
      { failure: "Error opening file “/tmp/gone.pdf”: No such file" },
    ],
  ];
  it.each(cases)("gives what is due for %s", async (_, status, headers, expected) => {
    expect(await fetchHandedFile(OPENED_FILE_PATH, answer(status, headers, "<!doctype html>"))).toEqual(expected);
  });
});

describe("listenForOpenedFiles", () => {
  let stop: () => void = () => {};
  afterEach(() => stop());

  function listen(answers: (HandedFile | Error)[]) {
    const target = new EventTarget();
    const onFiles = vi.fn();
    const onFailure = vi.fn();
    const openedFile = vi.fn(async () => {
      const next = answers.shift() ?? null;
      if (next instanceof Error) throw next;
      return next;
    });
    stop = listenForOpenedFiles(target, onFiles, onFailure, openedFile);
    return { target, onFiles, onFailure, openedFile };
  }

  it("takes a file handed over before the page listened, and each one it is told of later", async () => {
    const second = new File(["%PDF-1.7 second"], "second.pdf");
    const { target, onFiles, onFailure, openedFile } = listen([{ file: pdf }, { file: second }]);
    await vi.waitFor(() => expect(onFiles).toHaveBeenCalledTimes(1));
    expect([...onFiles.mock.calls[0]![0]]).toEqual([pdf]);

    target.dispatchEvent(new Event(FILE_OPENED_EVENT));
    await vi.waitFor(() => expect(onFiles).toHaveBeenCalledTimes(2));
    expect([...onFiles.mock.calls[1]![0]]).toEqual([second]);
    expect([openedFile.mock.calls.length, onFailure.mock.calls.length]).toEqual([2, 0]);
  });

  it("reports a file that cannot be read, and lets nothing and an unreachable origin pass quietly", async () => {
    const { target, onFiles, onFailure, openedFile } = listen([null, new TypeError("Load failed"), { failure: "gone" }]);
    target.dispatchEvent(new Event(FILE_OPENED_EVENT));
    target.dispatchEvent(new Event(FILE_OPENED_EVENT));
    await vi.waitFor(() => expect(onFailure).toHaveBeenCalledWith("gone"));
    expect([openedFile.mock.calls.length, onFailure.mock.calls.length, onFiles.mock.calls.length]).toEqual([3, 1, 0]);
  });

  it("hands nothing over once stopped, not even a file asked for before", async () => {
    const { target, onFiles, openedFile } = listen([{ file: pdf }]);
    stop();
    target.dispatchEvent(new Event(FILE_OPENED_EVENT));
    await vi.waitFor(() => expect(openedFile).toHaveBeenCalledTimes(1));
    await Promise.resolve();
    expect(onFiles).not.toHaveBeenCalled();
  });
});
