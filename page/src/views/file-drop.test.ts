// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";

import type { HandedFile } from "../model/handed-file";
import { DROPPED_FILES_ROUTE } from "../shell/protocol";
import { fetchDroppedFiles, listenForFileDrops } from "./file-drop";

// jsdom has no drag events; an event with a data transfer of our own making
// is what the listeners read.
function dragEvent(type: string, types: string[], files: File[] = []) {
  const dataTransfer = { types, files: Object.assign([...files], { item: (i: number) => files[i] }), dropEffect: "none" };
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: dataTransfer });
  return { event, dataTransfer };
}

const pdf = new File(["%PDF-1.7"], "scan.pdf", { type: "application/pdf" });
const other = new File(["second"], "other.pdf", { type: "application/pdf" });
const kept: HandedFile[] = [
  { id: "0f3c", name: "scan.pdf", size: 1234, lastModified: 1 },
  { id: "77aa", name: "other.pdf", size: 99, lastModified: 2 },
];

let stop: () => void = () => {};
afterEach(() => stop());

function listen(handed: HandedFile[] = []) {
  const onFiles = vi.fn();
  const onLeftOut = vi.fn();
  const droppedFile = vi.fn(async () => handed);
  const target = document.createElement("div");
  document.body.append(target);
  const child = document.createElement("span");
  target.append(child);
  stop = listenForFileDrops(target, onFiles, onLeftOut, droppedFile);
  return { onFiles, onLeftOut, droppedFile, target, child };
}

describe("listenForFileDrops", () => {
  it("accepts a drag of files as a copy and hands the whole dropped list over, from any element inside", () => {
    const { onFiles, droppedFile, child } = listen();
    for (const type of ["dragenter", "dragover"]) {
      const { event, dataTransfer } = dragEvent(type, ["Files"], [pdf]);
      child.dispatchEvent(event);
      expect([type, event.defaultPrevented, dataTransfer.dropEffect]).toEqual([type, true, "copy"]);
    }
    const { event } = dragEvent("drop", ["Files"], [pdf, other]);
    child.dispatchEvent(event);
    expect(event.defaultPrevented, "the browser does not open the file itself").toBe(true);
    expect(onFiles).toHaveBeenCalledTimes(1);
    expect([...onFiles.mock.calls[0]![0]]).toEqual([pdf, other]);
    expect(droppedFile).not.toHaveBeenCalled();
  });

  it("leaves out, and names, what is not a PDF among several files; one file goes whatever it is", async () => {
    const { onFiles, onLeftOut, target } = listen([...kept, { id: "9", name: "notes.txt", size: 5, lastModified: 3 }]);
    const text = new File(["hello"], "notes.txt", { type: "text/plain" });
    const untyped = new File(["%PDF-1.4"], "SCAN.PDF");
    target.dispatchEvent(dragEvent("drop", ["Files"], [pdf, text, untyped]).event);
    expect([...onFiles.mock.calls[0]![0]]).toEqual([pdf, untyped]);
    expect(onLeftOut.mock.calls[0]).toEqual([["notes.txt"]]);

    target.dispatchEvent(dragEvent("drop", ["Files"], [text]).event);
    expect([...onFiles.mock.calls[1]![0]]).toEqual([text]);

    target.dispatchEvent(dragEvent("drop", ["text/uri-list"]).event);
    await vi.waitFor(() => expect(onFiles).toHaveBeenCalledTimes(3));
    expect([...onFiles.mock.calls[2]![0]]).toEqual(kept);
    expect(onLeftOut).toHaveBeenCalledTimes(2);
  });

  it("takes the files the desktop shell kept when a drop brings addresses but no files", async () => {
    const { onFiles, droppedFile, target } = listen(kept);
    const over = dragEvent("dragover", ["text/uri-list", "text/html"]).event;
    target.dispatchEvent(over);
    expect(over.defaultPrevented).toBe(true);
    const { event } = dragEvent("drop", ["text/uri-list", "text/html"]);
    target.dispatchEvent(event);
    expect(event.defaultPrevented, "no navigation to the address").toBe(true);
    await vi.waitFor(() => expect(onFiles).toHaveBeenCalledTimes(1));
    expect([...onFiles.mock.calls[0]![0]]).toEqual(kept);
    expect(droppedFile).toHaveBeenCalledTimes(1);
  });

  it("does nothing with a dropped address when no file was kept, or the origin cannot be asked", async () => {
    const { onFiles, droppedFile, target } = listen([]);
    target.dispatchEvent(dragEvent("drop", ["text/uri-list"]).event);
    droppedFile.mockRejectedValueOnce(new TypeError("Load failed"));
    target.dispatchEvent(dragEvent("drop", ["text/uri-list"]).event);
    await vi.waitFor(() => expect(droppedFile).toHaveBeenCalledTimes(2));
    await Promise.resolve();
    expect(onFiles).not.toHaveBeenCalled();
  });

  const ignored: [name: string, types: string[]][] = [
    ["text", ["text/plain"]],
    ["markup", ["text/html", "text/plain"]],
  ];
  it.each(ignored)("leaves %s dragged over the page to the browser", (_, types) => {
    const { onFiles, droppedFile, target } = listen(kept);
    const over = dragEvent("dragover", types).event;
    const drop = dragEvent("drop", types).event;
    target.dispatchEvent(over);
    target.dispatchEvent(drop);
    expect([over.defaultPrevented, drop.defaultPrevented]).toEqual([false, false]);
    expect([onFiles.mock.calls.length, droppedFile.mock.calls.length]).toEqual([0, 0]);
  });

  it("does nothing with a drag that says files but brings none", () => {
    const { onFiles, droppedFile, target } = listen(kept);
    target.dispatchEvent(dragEvent("drop", ["Files"]).event);
    expect([onFiles.mock.calls.length, droppedFile.mock.calls.length]).toEqual([0, 0]);
  });

  it("stops listening when told", () => {
    const { onFiles, target } = listen();
    stop();
    const { event } = dragEvent("drop", ["Files"], [pdf]);
    target.dispatchEvent(event);
    expect([event.defaultPrevented, onFiles.mock.calls.length]).toEqual([false, 0]);
  });
});

describe("fetchDroppedFiles", () => {
  const answer = (status: number, headers: Record<string, string>, body: string) =>
    vi.fn(async (input: RequestInfo | URL) => {
      expect(String(input)).toBe(DROPPED_FILES_ROUTE);
      return new Response(body, { status, headers });
    });
  const json = { "Content-Type": "application/json" };

  it("gives the kept files that can be read, leaving out those that cannot", async () => {
    const dropped = { files: [kept[0], { name: "gone.pdf", error: "No such file or directory" }, kept[1]] };
    expect(await fetchDroppedFiles(answer(200, json, JSON.stringify(dropped)))).toEqual(kept);
  });

  const none: [name: string, status: number, headers: Record<string, string>][] = [
    ["no file kept", 404, {}],
    ["an origin that answers every path with the page", 200, { "Content-Type": "text/html" }],
  ];
  it.each(none)("gives nothing for %s", async (_, status, headers) => {
    expect(await fetchDroppedFiles(answer(status, headers, "<!doctype html>"))).toEqual([]);
  });
});
