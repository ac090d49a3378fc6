import { describe, expect, it } from "vitest";

import { rows, setUp } from "./test-fixtures/workflow-harness";

// "Remove hidden content": set in the options row, applied at Download, where
// the engine writes the split whole in pieces that go into the download.

const progress = (total: number) =>
  Array.from({ length: total }, (_, page) => `loading: Removing hidden content: ${page + 1} of ${total} pages`);

describe("Remove hidden content", () => {
  it("off, Download asks the engine exactly as before and shows nothing more", async () => {
    const t = setUp({ window: true });
    await t.loadAndCrop("scan.pdf", "pages=2");
    t.workflow.setRemoveHiddenContent(true);
    t.workflow.setRemoveHiddenContent(false);
    const before = t.raised.length;
    await t.workflow.download();
    expect(t.saves).toEqual([{ label: "split-of-source#1", argumentCount: 1 }]);
    expect(await t.downloads[0]!.blob.text()).toBe("pages=2\n%saved split-of-source#1");
    expect(t.written, "no file is asked of the shell").toEqual([]);
    expect(t.raised.length).toBe(before);
  });

  it("ticked after Crop keeps the halves, and Download takes the pieces in order into a Blob, counting pages", async () => {
    const t = setUp();
    await t.loadAndCrop("scan.pdf", "pages=3");
    const halves = t.halfPreviews();
    t.workflow.setRemoveHiddenContent(true);
    expect(t.workflow.state.removeHiddenContent).toBe(true);
    expect(t.halfPreviews(), "nothing shown changes").toBe(halves);
    expect(t.workflow.state.canDownload).toBe(true);
    expect(t.splits[0]!.released).toBe(false);

    const before = t.raised.length;
    await t.workflow.download();
    expect(t.saves).toEqual([
      { label: "split-of-source#1", argumentCount: 3, options: { removeHiddenContent: true } },
    ]);
    expect(t.downloads.map((d) => d.name)).toEqual(["scan_A4.pdf"]);
    const text = await t.downloads[0]!.blob.text();
    expect(text).toBe([1, 2, 3, 4, 5, 6].map((page) => `%page ${page} of split-of-source#1\n`).join(""));
    expect(t.downloads[0]!.blob.type).toBe("application/pdf");
    expect(t.raisedSince(before)).toEqual(progress(6));
    expect(t.showingLoading.size, "the count goes once the download starts").toBe(0);
    expect(t.busyChanges).toEqual([true, false]);
  });

  it("in the window, the pieces go to the shell's file and the download is its address", async () => {
    const t = setUp({ window: true });
    await t.loadAndCrop("exam.v2.pdf", "pages=2");
    t.workflow.setRemoveHiddenContent(true);
    await t.workflow.download();
    expect(t.written).toEqual([
      { pieces: [1, 2, 3, 4].map((page) => `%page ${page} of split-of-source#1\n`), dropped: false },
    ]);
    expect(t.downloads.map(({ url, name }) => [url, name])).toEqual([["/written/1/exam_A4.pdf", "exam_A4.pdf"]]);
    expect([t.addresses.size, t.timers.length], "no object address").toEqual([0, 0]);
  });

  it.each([
    { road: "the engine fails", faults: { saveError: new Error("object out of range") }, reason: "object out of range" },
    { road: "the shell refuses a piece", faults: { appendError: "No space left on device" }, reason: "No space left on device" },
  ])("when $road, has the shell say why, lets the file go and keeps the split for another Download", async ({ faults, reason }) => {
    const fault: { saveError?: unknown; appendError?: string; window: boolean } = { ...faults, window: true };
    const t = setUp(fault);
    await t.loadAndCrop("scan.pdf", "pages=1");
    t.workflow.setRemoveHiddenContent(true);
    await t.workflow.download();
    // In the shell's words and bar, as a download that failed there; the page says nothing of its own.
    expect(t.told).toEqual([`scan_A4.pdf: ${reason}`]);
    expect(t.raised.filter(({ type }) => type === "error" || type === "failure")).toEqual([]);
    expect(t.downloads).toEqual([]);
    expect(t.written.map((file) => file.dropped)).toEqual([true]);
    expect(t.showingLoading.size).toBe(0);
    expect(t.workflow.state.canDownload).toBe(true);

    delete fault.saveError;
    delete fault.appendError;
    await t.workflow.download();
    expect(t.downloads.map((d) => d.url)).toEqual(["/written/2/scan_A4.pdf"]);
    expect(t.written[1]!.pieces).toHaveLength(2);
  });

  it("applies to every file of a stack, each counted in the stack's notification", async () => {
    const t = setUp({ window: true });
    await t.workflow.chooseFiles([t.file("a.pdf", "pages=1"), t.file("b.pdf", "pages=2")]);
    await t.workflow.crop();
    t.workflow.setRemoveHiddenContent(true);
    const before = t.raised.length;
    await t.workflow.download();
    expect(t.downloads.map((d) => d.url)).toEqual(["/written/1/a_A4.pdf", "/written/2/b_A4.pdf"]);
    expect(t.raisedSince(before)).toEqual([
      "loading: Saving 1 of 2",
      ...progress(2),
      "loading: Saving 2 of 2",
      ...progress(4),
    ]);
    expect(t.showingLoading.size).toBe(0);
    expect(rows(t)).toEqual(["a.pdf: 1 saved as a_A4.pdf +", "b.pdf: 2 saved as b_A4.pdf +"]);
  });

  it("a file chosen meanwhile abandons the save: nothing is downloaded or said, and the file goes", async () => {
    const t = setUp({ window: true });
    await t.loadAndCrop("scan.pdf", "pages=2");
    t.workflow.setRemoveHiddenContent(true);
    t.holdCalls();
    const saving = t.workflow.download();
    await t.settled();
    const before = t.raised.length;
    t.holdCalls(false);
    await t.workflow.chooseFiles([t.file("next.pdf", "pages=1")]);
    await t.finishHeld();
    await saving;
    await t.settled();
    expect(t.downloads).toEqual([]);
    expect(t.written.map((file) => file.dropped)).toEqual([true]);
    expect(t.raisedSince(before).filter((line) => line.startsWith("error"))).toEqual([]);
  });
});
