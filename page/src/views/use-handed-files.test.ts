import { afterEach, describe, expect, it, vi } from "vitest";

import { FILES_HANDED_EVENT, type HandedFiles } from "../shell/protocol";
import { listenForHandedFiles } from "./use-handed-files";

const scan = { id: "0f3c", name: "exam 2024 été.pdf", size: 1234, lastModified: 1765900000000 };
const second = { id: "77aa", name: "second.pdf", size: 99, lastModified: 0 };

describe("listenForHandedFiles", () => {
  let stop: () => void = () => {};
  afterEach(() => stop());

  function listen(answers: (HandedFiles | null | Error)[]) {
    const target = new EventTarget();
    const onFiles = vi.fn();
    const onFailure = vi.fn();
    const handedFiles = vi.fn(async () => {
      const next = answers.shift() ?? null;
      if (next instanceof Error) throw next;
      return next;
    });
    stop = listenForHandedFiles(target, onFiles, onFailure, handedFiles);
    return { target, onFiles, onFailure, handedFiles };
  }

  it("takes the files handed over before the page listened, and each one it is told of later, whole", async () => {
    const { target, onFiles, onFailure, handedFiles } = listen([
      { files: [scan], failures: [] },
      { files: [scan, second], failures: [] },
    ]);
    await vi.waitFor(() => expect(onFiles).toHaveBeenCalledTimes(1));
    expect([...onFiles.mock.calls[0]![0]]).toEqual([scan]);

    target.dispatchEvent(new Event(FILES_HANDED_EVENT));
    await vi.waitFor(() => expect(onFiles).toHaveBeenCalledTimes(2));
    expect([...onFiles.mock.calls[1]![0]]).toEqual([scan, second]);
    expect([handedFiles.mock.calls.length, onFailure.mock.calls.length]).toEqual([2, 0]);
  });

  it("reports each file that cannot be read, hands on the rest, and lets nothing and an unreachable origin pass quietly", async () => {
    const { target, onFiles, onFailure, handedFiles } = listen([
      null,
      new TypeError("Load failed"),
      { files: [], failures: ["gone.pdf: No such file or directory"] },
      { files: [second], failures: ["a: not a file", "b: not a file"] },
    ]);
    for (let i = 0; i < 3; i++) target.dispatchEvent(new Event(FILES_HANDED_EVENT));
    await vi.waitFor(() => expect(onFiles).toHaveBeenCalledTimes(1));
    expect(onFailure.mock.calls).toEqual([["gone.pdf: No such file or directory"], ["a: not a file"], ["b: not a file"]]);
    expect([...onFiles.mock.calls[0]![0]]).toEqual([second]);
    expect(handedFiles).toHaveBeenCalledTimes(4);
  });

  it("hands nothing over once stopped, not even files asked for before", async () => {
    const { target, onFiles, handedFiles } = listen([{ files: [scan], failures: [] }]);
    stop();
    target.dispatchEvent(new Event(FILES_HANDED_EVENT));
    await vi.waitFor(() => expect(handedFiles).toHaveBeenCalledTimes(1));
    await Promise.resolve();
    expect(onFiles).not.toHaveBeenCalled();
  });
});
