import { describe, expect, it } from "vitest";

import type { HandedFile } from "../model/handed-file";
import { MAX_SAVE_BYTES } from "./file-split";
import { rows, setUp, type Harness } from "./test-fixtures/workflow-harness";

// A stack of files through Crop and Download when things go wrong on the
// way, with every document the engine makes counted: each is released
// exactly once (the fake fails at a second release), and once the panel
// goes nothing is left held.

async function choose(t: Harness, ...files: [name: string, contents: string][]) {
  await t.workflow.chooseFiles(files.map(([name, contents]) => t.file(name, contents)));
}

/** Everything let go once the panel goes, with the engine idle. */
function expectNothingHeldAfterDispose(t: Harness) {
  t.workflow.dispose();
  expect(t.held(), "documents still held in the engine").toEqual([]);
  expect([...t.addresses.keys()].filter((url) => !t.downloads.some((d) => d.url === url)), "addresses left").toEqual([]);
}

describe("a stack when a file fails on the way", () => {
  it.each([
    {
      name: "its Crop fails",
      contents: "pages=2 split-error=damaged",
      row: "b.pdf: 2 Failed to crop PDF file: damaged +",
    },
    {
      name: "its save fails",
      contents: "pages=2 save-error=full",
      row: "b.pdf: 2 Failed to save PDF file: full +",
    },
    {
      // The shell's bar tells it with the stack's downloads.
      name: "its save fails in the window",
      contents: "pages=2 save-error=full",
      row: "b.pdf: 2 Failed to save PDF file: full +",
      window: true,
      told: ["b_A4.pdf: full"],
    },
  ])("$name: its row says why, and the others are cropped and saved", async ({ contents, row, window, told }) => {
    const t = setUp({ window });
    await choose(t, ["a.pdf", "pages=1"], ["b.pdf", contents], ["c.pdf", "pages=3"]);
    await t.workflow.crop();
    await t.workflow.download();
    expect(rows(t)).toEqual(["a.pdf: 1 saved as a_A4.pdf +", row, "c.pdf: 3 saved as c_A4.pdf +"]);
    expect(t.downloads.map((d) => d.name)).toEqual(["a_A4.pdf", "c_A4.pdf"]);
    // Told in its row (and the window's bar); a single file would say it in a notification.
    expect(t.raised.filter((n) => n.type === "error" || n.type === "failure")).toEqual([]);
    expect(t.told).toEqual(told ?? []);
    expect(t.showingLoading.size).toBe(0);
    expect(t.opened, "each file opened once").toHaveLength(3);
    expectNothingHeldAfterDispose(t);
  });

  it("a file too large to be saved whole is marked at Crop, before any work on it", async () => {
    const t = setUp();
    const huge = t.file("huge.pdf", "pages=2 saving=whole");
    Object.defineProperty(huge, "size", { value: MAX_SAVE_BYTES + 1 });
    await t.workflow.chooseFiles([t.file("a.pdf", "pages=1"), huge]);
    await t.workflow.crop();
    expect(rows(t)).toEqual([
      "a.pdf: 1 cropped +",
      expect.stringMatching(/^huge\.pdf: 2 Failed to crop PDF file: the file is \d+ MB, and files larger than \d+ MB cannot be saved \+$/),
    ]);
    expect(t.splits.map((split) => split.label)).toEqual(["split-of-source#1"]);
    await t.workflow.download();
    expect(t.downloads.map((d) => d.name)).toEqual(["a_A4.pdf"]);
    expectNothingHeldAfterDispose(t);
  });
});

describe("a stack of files handed over by the desktop shell", () => {
  const handed = (name: string, contents: string): HandedFile => ({ id: contents, name, size: 1000, lastModified: 0 });

  it("crops them all, gives the shell each update, and downloads each from it", async () => {
    const t = setUp();
    await t.workflow.chooseFiles([handed("a.pdf", "pages=1 #a"), handed("b.pdf", "pages=2 #b")]);
    expect(rows(t)).toEqual(["a.pdf: 1 opened +", "b.pdf: 2 opened +"]);
    await t.workflow.crop();
    await t.workflow.download();
    expect(t.kept).toEqual([
      { id: "pages=1 #a", update: "\n%saved split-of-source#1" },
      { id: "pages=2 #b", update: "\n%saved split-of-source#2" },
    ]);
    expect(t.downloads.map(({ url, name }) => [url, name])).toEqual([
      ["/handed/pages=1 #a/download/1?name=a_A4.pdf", "a_A4.pdf"],
      ["/handed/pages=2 #b/download/2?name=b_A4.pdf", "b_A4.pdf"],
    ]);
    expectNothingHeldAfterDispose(t);
  });

  it("an update the shell refuses marks that file and the others go on", async () => {
    const t = setUp({ keepError: "the file has changed on disk since it was opened" });
    await t.workflow.chooseFiles([handed("a.pdf", "pages=1"), handed("b.pdf", "pages=1 saving=whole")]);
    await t.workflow.crop();
    await t.workflow.download();
    expect(rows(t)).toEqual([
      "a.pdf: 1 Failed to save PDF file: the file has changed on disk since it was opened +",
      "b.pdf: 1 saved as b_A4.pdf +",
    ]);
    expectNothingHeldAfterDispose(t);
  });
});

describe("a stack saved in the window, where the shell names each file it saves", () => {
  it("rows name the files on disk, and each Download saves every file again", async () => {
    const t = setUp({ window: true });
    await choose(t, ["exam.pdf", "pages=1 #1"], ["exam.pdf", "pages=2 #2"]);
    await t.workflow.crop();
    await t.workflow.download();
    expect(rows(t)).toEqual(["exam.pdf: 1 saved as exam_A4.pdf +", "exam.pdf: 2 saved as exam_A4 (1).pdf +"]);
    await t.workflow.download();
    expect(t.savedNames).toEqual(["exam_A4.pdf", "exam_A4 (1).pdf", "exam_A4 (2).pdf", "exam_A4 (3).pdf"]);
    expect(rows(t)).toEqual(["exam.pdf: 1 saved as exam_A4 (2).pdf +", "exam.pdf: 2 saved as exam_A4 (3).pdf +"]);
    expect(t.workflow.state.stack?.rows.every((row) => row.savedAsKnown)).toBe(true);
    expectNothingHeldAfterDispose(t);
  });

  it("a word that comes after other settings sent the files back to Crop marks nothing", async () => {
    const t = setUp({ window: true, wordsLater: true });
    await choose(t, ["a.pdf", "pages=1"], ["b.pdf", "pages=1"]);
    await t.workflow.crop();
    await t.workflow.download();
    expect(rows(t), "waiting for the shell's word").toEqual(["a.pdf: 1 saving +", "b.pdf: 1 saving +"]);
    t.workflow.setFindCuts(true);
    t.tellWords();
    // One task later, the words have been heard.
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(rows(t)).toEqual(["a.pdf: 1 opened +", "b.pdf: 1 opened +"]);
    expectNothingHeldAfterDispose(t);
  });

  it("a file chosen through the shell's chooser goes to it as an update, as a handed one", async () => {
    const t = setUp({ window: true, held: true });
    await t.loadAndCrop("a.pdf", "pages=1");
    await t.workflow.download();
    expect(t.kept).toEqual([{ id: "held-a.pdf", update: "\n%saved split-of-source#1" }]);
    expect(t.downloads.map(({ url, blob }) => [url, blob])).toEqual([["/handed/held-a.pdf/download/1?name=a_A4.pdf", undefined]]);
    expectNothingHeldAfterDispose(t);
  });

  it("a save the shell could not make marks the row, and the shell's bar alone says so", async () => {
    const refusal = "cannot write in ~/Downloads: No space left on device";
    const stack = setUp({ window: true, shellRefusal: refusal });
    await choose(stack, ["a.pdf", "pages=1"], ["b.pdf", "pages=1"]);
    await stack.workflow.crop();
    await stack.workflow.download();
    expect(rows(stack)).toEqual([`a.pdf: 1 Failed to save PDF file: ${refusal} +`, `b.pdf: 1 Failed to save PDF file: ${refusal} +`]);
    expectNothingHeldAfterDispose(stack);

    const single = setUp({ window: true, shellRefusal: refusal });
    await single.loadAndCrop("a.pdf", "pages=1");
    await single.workflow.download();
    expect(single.downloads).toHaveLength(1);
    expect(single.raised.filter((n) => n.type === "error"), "no second voice").toEqual([]);
    expectNothingHeldAfterDispose(single);
  });
});

describe("a stack while Crop goes through it", () => {
  it("a row chosen meanwhile is shown at once, and Crop goes on to the end", async () => {
    const t = setUp();
    await choose(t, ["a.pdf", "pages=1"], ["b.pdf", "pages=2"], ["c.pdf", "pages=3"]);
    t.holdCalls();
    const crop = t.workflow.crop();
    await t.settled();
    t.workflow.showFile(2);
    expect(t.workflow.state.stack?.shown).toBe(2);
    t.holdCalls(false);
    for (let round = 0; round < 5; round++) await t.finishHeld();
    await crop;
    expect(rows(t)).toEqual(["a.pdf: 1 cropped +", "b.pdf: 2 cropped +", "c.pdf: 3 cropped +"]);
    expect(t.sheetPreviews()?.pages, "the chosen file's sheets").toHaveLength(3);
    expect(t.halfPreviews()?.pages, "and its halves").toHaveLength(6);
    expect(t.opened, "showing a file opens nothing again").toHaveLength(3);
    expect(t.workflow.state.next).toBe("download");
    expectNothingHeldAfterDispose(t);
  });

  it("the shown file's cut moved while its split is made: it waits for the next Crop, the others are cropped", async () => {
    const t = setUp();
    await choose(t, ["a.pdf", "pages=2"], ["b.pdf", "pages=1"]);
    t.holdCalls();
    const crop = t.workflow.crop();
    await t.settled();
    expect(t.splitOptions, "a's split is asked for").toHaveLength(1);
    t.workflow.moveCut(1, 4);
    t.holdCalls(false);
    for (let round = 0; round < 5; round++) await t.finishHeld();
    await crop;
    expect(rows(t)).toEqual(["a.pdf: 2 opened +", "b.pdf: 1 cropped +"]);
    expect(t.halfPreviews()).toBeNull();
    expect(t.workflow.state.next).toBe("download");
    await t.workflow.crop();
    expect(t.splitOptions.at(-1)?.sheetCutOffsetsMm).toEqual({ 1: 4 });
    expect(rows(t)).toEqual(["a.pdf: 2 cropped +", "b.pdf: 1 cropped +"]);
    expectNothingHeldAfterDispose(t);
  });
});

describe("the find flag switched after a stack's Crop", () => {
  it("lets every split and the shown halves go, and the next Crop looks for the gaps and splits anew", async () => {
    const t = setUp();
    await choose(t, ["a.pdf", "pages=2 gap1=9"], ["b.pdf", "pages=1"]);
    await t.workflow.crop();
    await t.showAll(t.halfPreviews());
    const halves = t.halfPreviews();
    // No gap is known yet, so the options stay as they were: the splits must go all the same.
    t.workflow.setFindCuts(true);
    expect(t.halfPreviews()).toBeNull();
    expect(t.splits.map((split) => split.released)).toEqual([true, true]);
    expect(halves?.status(0).state, "the halves' pictures are given back").toBe("empty");
    expect(rows(t)).toEqual(["a.pdf: 2 opened +", "b.pdf: 1 opened +"]);
    expect(t.workflow.state.next).toBe("crop");

    await t.workflow.crop();
    expect(t.splitOptions.slice(2).map((options) => options.sheetCutOffsetsMm)).toEqual([{ 1: 9 }, {}]);
    expect(t.halfPreviews()?.pages).toHaveLength(4);
    t.workflow.setFindCuts(false);
    t.workflow.setFindCuts(true);
    await t.workflow.crop();
    expect(t.held(), "one split per file, the sources once each").toEqual([
      "source#1",
      "source#2",
      "split-of-source#1",
      "split-of-source#2",
    ]);
    expectNothingHeldAfterDispose(t);
  });
});

describe("what comes next", () => {
  it("Crop while files wait for it, Download once they are cropped, nothing once a stack is saved", async () => {
    const t = setUp();
    await choose(t, ["a.pdf", "pages=1"], ["b.pdf", "pages=1"]);
    const buttons = () => {
      const { canCrop, canDownload, next } = t.workflow.state;
      return { canCrop, canDownload, next };
    };
    expect(buttons()).toEqual({ canCrop: true, canDownload: false, next: "crop" });
    await t.workflow.crop();
    expect(buttons()).toEqual({ canCrop: true, canDownload: true, next: "download" });
    await t.workflow.download();
    // The shown file keeps its halves, which Download would save again.
    expect(buttons()).toEqual({ canCrop: true, canDownload: true, next: null });
  });

  it("a single file's Download stays next after it is saved", async () => {
    const t = setUp();
    await t.loadAndCrop("a.pdf", "pages=1");
    await t.workflow.download();
    expect(t.workflow.state.next).toBe("download");
  });
});
