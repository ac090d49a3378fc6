// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";

import { listenForFileDrops } from "./file-drop";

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

let stop: () => void = () => {};
afterEach(() => stop());

function listen() {
  const onFiles = vi.fn();
  const target = document.createElement("div");
  document.body.append(target);
  const child = document.createElement("span");
  target.append(child);
  stop = listenForFileDrops(target, onFiles);
  return { onFiles, target, child };
}

describe("listenForFileDrops", () => {
  it("accepts a drag of files as a copy and hands the whole dropped list over, from any element inside", () => {
    const { onFiles, child } = listen();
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
  });

  const ignored: [name: string, types: string[], files: File[]][] = [
    ["text", ["text/plain"], []],
    ["a link", ["text/uri-list", "text/plain"], []],
    ["a drag that says files but brings none", ["Files"], []],
  ];
  it.each(ignored)("does nothing with %s", (name, types, files) => {
    const { onFiles, target } = listen();
    target.dispatchEvent(dragEvent("drop", types, files).event);
    expect(onFiles, name).not.toHaveBeenCalled();
  });

  it("leaves text and links dragged over the page to the browser", () => {
    const { target } = listen();
    const { event } = dragEvent("dragover", ["text/plain"]);
    target.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });

  it("stops listening when told", () => {
    const { onFiles, target } = listen();
    stop();
    const { event } = dragEvent("drop", ["Files"], [pdf]);
    target.dispatchEvent(event);
    expect([event.defaultPrevented, onFiles.mock.calls.length]).toEqual([false, 0]);
  });
});
