import { describe, expect, it, vi } from "vitest";

import type { HandedFile } from "../model/handed-file";
import { DEFAULT_SPLIT_OPTIONS, type SplitOptions } from "../model/split-options";
import { DOWNLOAD_ADDRESS_LIFETIME_MS } from "./download-handoff";
import { MAX_SAVE_BYTES } from "./file-split";
import { rows, setUp } from "./test-fixtures/workflow-harness";

describe("the road of one file", () => {
  it("shows the file at once and corrects, in the background, the page sizes that opening guessed", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=80 provisional=16 portrait=70");
    const previews = t.sheetPreviews()!;
    // Opening knew 16 sizes; the rest stood at the first page's until they came.
    await vi.waitFor(() => expect(previews.pages[70]).toEqual({ width: 595, height: 842 }));
    expect(previews.pages.filter((page) => page.width === 595)).toHaveLength(1);
    expect(t.sheetPreviews()).toBe(previews);
  });

  it("loads, crops and downloads, with a notification around each long step", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=3");
    expect(t.sheetPreviews()?.pages).toHaveLength(3);
    expect(t.renders, "no picture is made before it is wanted").toEqual([]);
    await t.showAll(t.sheetPreviews());
    expect(await t.shown(t.sheetPreviews())).toEqual(["source#1/1", "source#1/2", "source#1/3"]);
    expect(t.halfPreviews()).toBeNull();

    await t.workflow.crop();
    expect(t.halfPreviews()?.pages).toHaveLength(6);
    await t.showAll(t.halfPreviews());
    expect(await t.shown(t.halfPreviews())).toEqual([1, 2, 3, 4, 5, 6].map((n) => `split-of-source#1/${n}`));

    const before = t.raised.length;
    await t.workflow.download();
    expect(t.downloads.map((d) => d.name)).toEqual(["scan_A4.pdf"]);
    // The chosen file itself, then the update the engine saved.
    expect(await t.downloads[0]!.blob.text()).toBe("pages=3\n%saved split-of-source#1");
    expect(t.raised.length, "the download raises no notification").toBe(before);
    expect(t.busyChanges).toEqual([true, false]);

    expect(t.raisedSince(0)).toEqual([
      "loading: Loading PDF file...",
      "success: Loaded successfully!",
      "loading: Cropping PDF file...",
      "success: Cropped successfully!",
    ]);
    expect(t.showingLoading.size).toBe(0);
  });

  it.each([
    { name: "the shell holds the file", faults: { held: true }, set: () => {}, ahead: true },
    { name: "a browser's file", faults: {}, set: () => {}, ahead: false },
    { name: "hidden content removed", faults: { held: true }, set: (t: ReturnType<typeof setUp>) => t.workflow.setRemoveHiddenContent(true), ahead: false },
    { name: "blank halves left out", faults: { held: true }, set: (t: ReturnType<typeof setUp>) => t.workflow.setLeaveOutBlankPages(true), ahead: false },
    {
      name: "halves straightened",
      faults: { held: true },
      set: (t: ReturnType<typeof setUp>) => t.workflow.setOptions({ ...t.workflow.state.options, straightenPages: true }),
      ahead: false,
    },
  ])("Crop asks for the save ahead only where the shell copies the file and Download would save it so ($name)", async ({ faults, set, ahead }) => {
    const t = setUp(faults);
    await t.load("scan.pdf", "pages=3");
    set(t);
    await t.workflow.crop();
    await t.settled();
    expect(t.saves).toHaveLength(ahead ? 1 : 0);
    await t.workflow.download();
    // The one save in hand is the one Download uses; the bytes are as ever.
    expect(t.saves).toHaveLength(1);
    if (ahead) expect(t.kept).toEqual([{ id: "held-scan.pdf", update: "\n%saved split-of-source#1" }]);
  });

  it("a save asked for ahead that failed is asked again at Download, which tells the later failure", async () => {
    const faults: { saveError?: Error; held: boolean } = { held: true };
    const t = setUp(faults);
    await t.load("scan.pdf", "pages=3");
    faults.saveError = new Error("the disk went away");
    await t.workflow.crop();
    await t.settled();
    faults.saveError = undefined;
    await t.workflow.download();
    expect(t.saves).toHaveLength(2);
    expect(t.kept).toEqual([{ id: "held-scan.pdf", update: "\n%saved split-of-source#1" }]);
    expect(t.raised.filter((n) => n.type === "failure")).toEqual([]);
  });

  it("a save made ahead that ends in a Blob after all is made again, which checks the file then", async () => {
    // The shell let the file go (a later choice): its update is not kept, and the Blob has the file.
    const faults: { saveError?: Error; held: boolean; keepError: string } = { held: true, keepError: "not found" };
    const t = setUp(faults);
    await t.loadAndCrop("scan.pdf", "pages=3");
    await t.settled();
    faults.saveError = new Error("the file has changed on disk since it was opened");
    await t.workflow.download();
    expect(t.saves).toHaveLength(2);
    expect(t.downloads).toEqual([]);
    expect(t.raised.at(-1)).toEqual({ type: "failure", message: "Could not save scan_A4.pdf: the file has changed on disk since it was opened" });
  });

  it("shows nothing of the earlier file while the next one opens", async () => {
    const t = setUp();
    await t.loadAndCrop("a.pdf", "pages=2");
    t.holdCalls();
    const done = t.workflow.chooseFiles([t.file("b.pdf", "pages=1")]);
    expect(t.sheetPreviews()).toBeNull();
    expect(t.halfPreviews()).toBeNull();
    expect([...t.showingLoading.values()]).toEqual(["Loading PDF file..."]);
    t.holdCalls(false);
    await t.finishHeld();
    await done;
    expect(t.sheetPreviews()?.pages).toHaveLength(1);
  });

  it("a document without pages loads with no preview and says so, without claiming success", async () => {
    const t = setUp();
    await t.load("empty.pdf", "pages=0");
    expect(t.sheetPreviews()?.pages).toEqual([]);
    expect(t.raisedSince(0)).toEqual(["loading: Loading PDF file...", "info: This PDF has no pages."]);
    expect(t.showingLoading.size).toBe(0);
  });

  it("offers a new download on every press once the last one is ready, under the same name", async () => {
    const t = setUp();
    await t.loadAndCrop("exam.2024.pdf", "pages=1");
    await t.workflow.download();
    await t.workflow.download();
    expect(t.downloads.map((d) => d.name)).toEqual(["exam_A4.pdf", "exam_A4.pdf"]);
    expect(t.downloads[0]!.url).not.toBe(t.downloads[1]!.url);
  });
});

describe("split options", () => {
  const RTL: SplitOptions = { ...DEFAULT_SPLIT_OPTIONS, readingOrder: "right-to-left" };
  const MOVED: SplitOptions = { ...RTL, cutOffsetMm: 4.5 };

  it("Crop splits with the options in force when it is pressed", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=2");
    t.workflow.setOptions(RTL);
    await t.workflow.crop();
    expect(t.splitOptions).toEqual([RTL]);
  });

  it("a change after Crop lets the split, its previews and Download go, and Crop builds it anew", async () => {
    const t = setUp();
    await t.loadAndCrop("scan.pdf", "pages=2");
    await t.showAll(t.halfPreviews());
    const [first] = t.splits;
    const source = t.sheetPreviews();
    t.workflow.setOptions(MOVED);
    expect(t.halfPreviews()).toBeNull();
    expect(first!.released).toBe(true);
    expect(t.revoked, "the split's pictures are given back").toHaveLength(4);
    expect(t.sheetPreviews(), "the source stays as it was").toBe(source);
    await t.workflow.download();
    expect(t.raised.at(-1)?.message).toBe("Please crop the PDF file first!");

    const before = t.raised.length;
    await t.workflow.crop();
    expect(t.raisedSince(before)).toEqual(["loading: Cropping PDF file...", "success: Cropped successfully!"]);
    expect(t.splitOptions).toEqual([DEFAULT_SPLIT_OPTIONS, MOVED]);
    expect(t.halfPreviews()?.pages).toHaveLength(4);
  });

  it("the same options again change nothing: the split stays and Crop says it is already cropped", async () => {
    const t = setUp();
    await t.loadAndCrop("scan.pdf", "pages=1");
    const split = t.halfPreviews();
    t.workflow.setOptions({ ...DEFAULT_SPLIT_OPTIONS });
    await t.workflow.crop();
    expect(t.halfPreviews()).toBe(split);
    expect(t.raised.at(-1)).toEqual({ type: "error", message: "Already cropped!" });
  });

  it("a change while Crop is at work: Crop can run again at once, and the earlier result is let go unseen", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=1");
    t.holdCalls();
    const stale = t.workflow.crop();
    // The split is asked for, and held in the engine.
    await t.settled();
    t.workflow.setOptions(RTL);
    const fresh = t.workflow.crop();
    t.holdCalls(false);
    await t.finishHeld();
    await Promise.all([stale, fresh]);
    expect(t.splitOptions).toEqual([DEFAULT_SPLIT_OPTIONS, RTL]);
    expect(t.splits.map((split) => split.released)).toEqual([true, false]);
    await t.showAll(t.halfPreviews());
    expect(await t.shown(t.halfPreviews())).toEqual(["split-of-source#1/1", "split-of-source#1/2"]);
    expect(t.splits[1]!.released).toBe(false);
    expect(t.raised.filter((n) => n.type === "success" && n.message === "Cropped successfully!")).toHaveLength(1);
    expect(t.showingLoading.size).toBe(0);
  });

  it("a change before any file or Crop only sets what the next Crop uses", async () => {
    const t = setUp();
    t.workflow.setOptions(MOVED);
    await t.loadAndCrop("scan.pdf", "pages=1");
    expect(t.splitOptions).toEqual([MOVED]);
    expect(t.raised.map((n) => n.type)).not.toContain("error");
  });
});

describe("finding the cut on each sheet", () => {
  it("asks about every sheet once, behind nothing else, and tells each answer as it comes", async () => {
    const t = setUp();
    t.workflow.setFindCuts(true);
    expect(t.gapQuestions, "nothing to ask before a file is chosen").toEqual([]);
    await t.load("scan.pdf", "pages=3 gap0=-12.5 gap1=none gap2=18");
    await t.settled();
    expect(t.gapQuestions.map((q) => q.index)).toEqual([0, 1, 2]);
    expect(t.foundCuts).toEqual([[0, -12.5], [1, null], [2, 18]]);

    // Off and on again: the answers are known, nothing is asked twice.
    t.workflow.setFindCuts(false);
    t.workflow.setFindCuts(true);
    await t.settled();
    expect(t.gapQuestions).toHaveLength(3);

    // A new file is asked about afresh.
    await t.load("next.pdf", "pages=1 gap0=4");
    await t.settled();
    expect(t.gapQuestions.slice(3).map((q) => [q.label, q.index])).toEqual([["source#2", 0]]);
    expect(t.foundCuts.at(-1)).toEqual([0, 4]);
  });

  it("turned off, the questions in hand are cancelled and an answer already on its way is not told", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=2 gap0=5 gap1=6");
    t.holdCalls();
    t.workflow.setFindCuts(true);
    t.workflow.setFindCuts(false);
    t.holdCalls(false);
    await t.finishHeld();
    expect(t.gapQuestions.map((q) => q.cancelled)).toEqual([true, true]);
    expect(t.foundCuts).toEqual([]);
  });
});

describe("each sheet's cut", () => {
  it("a moved line wins over a found one, found ones count only while looking is on, and a new file starts without any", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=3 gap0=-12 gap1=none gap2=18");
    t.workflow.moveCut(2, 5);
    t.workflow.setFindCuts(true);
    await t.settled();
    expect(t.workflow.state.options.sheetCutOffsetsMm).toEqual({ 0: -12, 2: 5 });
    expect(t.workflow.state.cuts.found).toEqual({ 0: -12, 1: null, 2: 18 });

    t.workflow.setOptions({ ...DEFAULT_SPLIT_OPTIONS, cutOffsetMm: 3 });
    expect(t.workflow.state.options).toMatchObject({ cutOffsetMm: 3, sheetCutOffsetsMm: { 0: -12, 2: 5 } });
    t.workflow.setFindCuts(false);
    expect(t.workflow.state.options.sheetCutOffsetsMm).toEqual({ 2: 5 });
    t.workflow.moveCut(2, null);
    expect(t.workflow.state.options.sheetCutOffsetsMm).toEqual({});

    t.workflow.moveCut(1, 7);
    await t.load("next.pdf", "pages=1");
    expect(t.workflow.state.cuts).toEqual({ moved: {}, found: {} });
    expect(t.workflow.state.options).toMatchObject({ cutOffsetMm: 3, sheetCutOffsetsMm: {} });
  });

  it("a cut found after Crop takes the halves away, as any change of the split does", async () => {
    const t = setUp();
    await t.loadAndCrop("scan.pdf", "pages=2 gap1=9");
    expect(t.halfPreviews()).not.toBeNull();
    t.workflow.setFindCuts(true);
    await t.settled();
    expect(t.halfPreviews()).toBeNull();
    expect(t.splits[0]!.released).toBe(true);
    await t.workflow.crop();
    expect(t.splitOptions.at(-1)?.sheetCutOffsetsMm).toEqual({ 1: 9 });
  });
});

describe("refusals change nothing", () => {
  type Stage = "empty" | "loaded" | "split";
  const cases: { name: string; stage: Stage; act: (t: ReturnType<typeof setUp>) => unknown; message: string }[] = [
    { name: "empty file list", stage: "split", act: (t) => t.workflow.chooseFiles([]), message: "Please select a file!" },
    { name: "no file list", stage: "loaded", act: (t) => t.workflow.chooseFiles(null), message: "Please select a file!" },
    { name: "no file list, nothing held", stage: "empty", act: (t) => t.workflow.chooseFiles(undefined), message: "Please select a file!" },
    { name: "Crop before a file", stage: "empty", act: (t) => t.workflow.crop(), message: "Please upload a PDF file first!" },
    { name: "Crop twice", stage: "split", act: (t) => t.workflow.crop(), message: "Already cropped!" },
    { name: "Download before a file", stage: "empty", act: (t) => t.workflow.download(), message: "Please crop the PDF file first!" },
    { name: "Download before Crop", stage: "loaded", act: (t) => t.workflow.download(), message: "Please crop the PDF file first!" },
  ];

  it.each(cases)("$name: $message", async ({ stage, act, message }) => {
    const t = setUp();
    if (stage !== "empty") await t.load("scan.pdf", "pages=2");
    if (stage === "split") await t.workflow.crop();
    await t.showAll(t.sheetPreviews());
    const [source, split, before] = [t.sheetPreviews(), t.halfPreviews(), t.raised.length];

    await act(t);

    expect(t.raisedSince(before).filter((line) => !line.startsWith("loading:"))).toEqual([`error: ${message}`]);
    expect(t.showingLoading.size, "no loading notification is left behind").toBe(0);
    expect(t.sheetPreviews()).toBe(source);
    expect(t.halfPreviews()).toBe(split);
    expect(t.revoked).toEqual([]);
    expect([...t.opened, ...t.splits].filter((d) => d.released)).toEqual([]);
    expect(t.splits).toHaveLength(stage === "split" ? 1 : 0);
    expect(t.downloads).toEqual([]);
  });

  it("a file too large to be saved whole is refused before any work; one saved after itself is not", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=2");
    const huge = t.file("huge.pdf", "pages=2 saving=whole");
    Object.defineProperty(huge, "size", { value: MAX_SAVE_BYTES + 1 });
    await t.workflow.chooseFiles([huge]);
    await t.workflow.crop();
    expect(t.raised.at(-1)?.message).toMatch(/^Failed to crop PDF file: the file is \d+ MB, and files larger than \d+ MB cannot be saved$/);
    expect(t.splits).toEqual([]);

    const appended = t.file("huge.pdf", "pages=2");
    Object.defineProperty(appended, "size", { value: 4 * MAX_SAVE_BYTES });
    await t.workflow.chooseFiles([appended]);
    await t.workflow.crop();
    expect(t.raised.at(-1)?.message).toBe("Cropped successfully!");
    expect(t.splits).toHaveLength(1);
  });
});

describe("failures", () => {
  it.each([
    { name: "opening", contents: "open-error=not a PDF document", reason: "not a PDF document" },
    { name: "a password", contents: "open-error=This PDF is protected by a password.", reason: "This PDF is protected by a password." },
  ])("a failure in $name: error, nothing held, nothing shown", async ({ contents, reason }) => {
    const t = setUp();
    await t.loadAndCrop("previous.pdf", "pages=1");
    await t.showAll(t.sheetPreviews());
    const before = t.raised.length;

    await t.load("bad.pdf", contents);

    expect(t.raisedSince(before)).toEqual(["loading: Loading PDF file...", `error: Failed to load PDF file: ${reason}`]);
    expect(t.showingLoading.size).toBe(0);
    expect(t.sheetPreviews()).toBeNull();
    expect(t.halfPreviews()).toBeNull();
    expect(t.opened.every((d) => d.released), "the earlier document is released").toBe(true);
    expect([...t.addresses.keys()], "no preview address is left").toEqual([]);
    await t.workflow.crop();
    expect(t.raised.at(-1)).toEqual({ type: "error", message: "Please upload a PDF file first!" });
  });

  it("a failed preview marks its page, says so once, and leaves the rest usable", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=3 preview-error=1");
    const before = t.raised.length;
    await t.showAll(t.sheetPreviews());
    await t.showAll(t.sheetPreviews());
    expect(await t.shown(t.sheetPreviews())).toEqual(["source#1/1", "failed", "source#1/3"]);
    expect(t.raisedSince(before)).toEqual(["error: Failed to render page 2: cannot render page 1"]);

    await t.workflow.crop();
    await t.showAll(t.halfPreviews());
    expect((await t.shown(t.halfPreviews()))?.[1]).toBe("failed");
    await t.workflow.download();
    expect(t.downloads).toHaveLength(1);
  });

  it("a failure to split: error, source kept, Crop can run again", async () => {
    const t = setUp({ splitError: "object out of range" });
    await t.load("scan.pdf", "pages=2");
    const source = t.sheetPreviews();
    const before = t.raised.length;
    await t.workflow.crop();
    expect(t.raisedSince(before)).toEqual([
      "loading: Cropping PDF file...",
      "error: Failed to crop PDF file: object out of range",
    ]);
    expect(t.showingLoading.size).toBe(0);
    expect(t.sheetPreviews()).toBe(source);
    expect(t.halfPreviews()).toBeNull();
    await t.workflow.crop();
    expect(t.raised.at(-1)?.message).toBe("Failed to crop PDF file: object out of range");
  });

  it.each([
    { name: "an Error", thrown: new Error("disk full"), reason: "disk full" },
    { name: "a string", thrown: "TRYLATER", reason: "TRYLATER" },
    { name: "anything else", thrown: 42, reason: "42" },
  ])("a failure to save ($name) stays until dismissed, offers no download and frees the button", async ({ thrown, reason }) => {
    const t = setUp({ saveError: thrown });
    await t.loadAndCrop("scan.pdf", "pages=1");
    await t.workflow.download();
    expect(t.raised.at(-1)).toEqual({ type: "failure", message: `Could not save scan_A4.pdf: ${reason}` });
    expect(t.downloads).toEqual([]);
    expect(t.timers).toEqual([]);
    expect(t.busyChanges).toEqual([true, false]);
  });

  describe("a file handed over by the desktop shell", () => {
    const handed = (contents: string): HandedFile => ({ id: contents, name: "exam.pdf", size: 1000, lastModified: 0 });

    it("opens as a chosen file does, and its update goes to the shell, which saves it after the file", async () => {
      const t = setUp();
      await t.workflow.chooseFiles([handed("pages=2")]);
      expect(t.raisedSince(0)).toEqual(["loading: Loading PDF file...", "success: Loaded successfully!"]);
      await t.workflow.crop();
      await t.workflow.download();
      expect(t.kept).toEqual([{ id: "pages=2", update: "\n%saved split-of-source#1" }]);
      expect(t.downloads.map(({ url, name }) => [url, name])).toEqual([
        ["/handed/pages=2/download/1?name=exam_A4.pdf", "exam_A4.pdf"],
      ]);
      expect([t.addresses.size, t.timers.length], "no object address").toEqual([0, 0]);
      expect(t.busyChanges).toEqual([true, false]);
    });

    it("a split written whole is downloaded as the page's own bytes", async () => {
      const t = setUp();
      await t.workflow.chooseFiles([handed("pages=1 saving=whole")]);
      await t.workflow.crop();
      await t.workflow.download();
      expect(t.kept).toEqual([]);
      expect(await t.downloads[0]!.blob.text()).toBe("\n%saved split-of-source#1");
    });

    it("an update the shell does not keep fails the download with its reason", async () => {
      const t = setUp({ keepError: "the file has changed on disk since it was opened" });
      await t.workflow.chooseFiles([handed("pages=1")]);
      await t.workflow.crop();
      await t.workflow.download();
      expect(t.raised.at(-1)?.message).toBe("Could not save exam_A4.pdf: the file has changed on disk since it was opened");
      expect(t.downloads).toEqual([]);
      expect(t.busyChanges).toEqual([true, false]);
    });
  });

  it("a library that cannot start says why, once", async () => {
    const t = setUp({ startError: "WebAssembly.instantiate(): out of memory" });
    await t.workflow.start();
    expect(t.raisedSince(0)).toEqual([
      "error: Failed to start the document library: WebAssembly.instantiate(): out of memory",
    ]);
  });
});

describe("steps that take a while", () => {
  it("Download shows it is busy, and a second press meanwhile makes no second file", async () => {
    const t = setUp();
    await t.loadAndCrop("scan.pdf", "pages=1");
    t.holdCalls();
    const first = t.workflow.download();
    await t.workflow.download();
    expect(t.busyChanges).toEqual([true]);
    t.holdCalls(false);
    await t.finishHeld();
    await first;
    expect(t.busyChanges).toEqual([true, false]);
    expect(t.downloads).toHaveLength(1);
  });

  it("a second Crop while the first is at work changes nothing", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=1");
    t.holdCalls();
    const first = t.workflow.crop();
    await t.workflow.crop();
    t.holdCalls(false);
    await t.finishHeld();
    await first;
    expect(t.splits).toHaveLength(1);
    expect(t.raised.filter((n) => n.message === "Cropping PDF file...")).toHaveLength(1);
  });
});

describe("overlapping choices: the latest wins", () => {
  it("a file chosen while another opens ends the earlier work; its result never shows", async () => {
    const t = setUp();
    t.holdCalls();
    const first = t.workflow.chooseFiles([t.file("first.pdf", "pages=1")]);
    t.holdCalls(false);
    const second = t.workflow.chooseFiles([t.file("second.pdf", "pages=2")]);
    await Promise.all([first, second]);

    expect(t.abandoned(), "work in hand is ended, since it may never end by itself").toBe(1);
    expect(t.opened.map((d) => d.pages), "the stale file is never opened").toEqual([2]);
    expect(t.sheetPreviews()?.pages).toHaveLength(2);
    expect(t.raisedSince(0)).toEqual([
      "loading: Loading PDF file...",
      "loading: Loading PDF file...",
      "success: Loaded successfully!",
    ]);
    expect(t.showingLoading.size).toBe(0);
    await t.workflow.crop();
    await t.workflow.download();
    expect(t.downloads[0]!.name).toBe("second_A4.pdf");
  });

  it("a stale result that arrives anyway is released and never shown", async () => {
    const t = setUp({ neverBusy: true });
    t.holdCalls();
    const first = t.workflow.chooseFiles([t.file("first.pdf", "pages=1")]);
    const second = t.workflow.chooseFiles([t.file("second.pdf", "pages=2")]);
    t.holdCalls(false);
    await t.finishHeld();
    await Promise.all([first, second]);
    expect(t.abandoned()).toBe(0);
    expect(t.opened.map((d) => [d.pages, d.released])).toEqual([
      [1, true],
      [2, false],
    ]);
    expect(t.sheetPreviews()?.pages).toHaveLength(2);
    expect(t.raised.filter((n) => n.type === "success")).toHaveLength(1);
  });

  it("a Crop overtaken by a new file ends quietly and its result never shows", async () => {
    const t = setUp();
    await t.load("first.pdf", "pages=1");
    t.holdCalls();
    const crop = t.workflow.crop();
    t.holdCalls(false);
    await t.load("second.pdf", "pages=3");
    await crop;
    expect(t.halfPreviews()).toBeNull();
    expect(t.raised.filter((n) => n.type === "error")).toEqual([]);
    expect(t.showingLoading.size).toBe(0);
    await t.workflow.crop();
    expect(t.halfPreviews()?.pages).toHaveLength(6);
  });

  it("an empty selection during an open lets the open finish", async () => {
    const t = setUp();
    const pending = t.workflow.chooseFiles([t.file("scan.pdf", "pages=1")]);
    await t.workflow.chooseFiles([]);
    await pending;
    expect(t.sheetPreviews()?.pages).toHaveLength(1);
    expect(t.raised.at(-1)?.message).toBe("Loaded successfully!");
  });

  it("an open still running when the panel goes away ends quietly", async () => {
    const t = setUp();
    t.holdCalls();
    const pending = t.workflow.chooseFiles([t.file("scan.pdf", "pages=1")]);
    t.workflow.dispose();
    await pending;
    expect(t.abandoned()).toBe(1);
    expect(t.raised.filter((n) => n.type !== "loading")).toEqual([]);
    expect(t.showingLoading.size).toBe(0);
  });
});

describe("several files at once", () => {
  it("crops and saves every file that can be, marking the one that cannot with the reason", async () => {
    const t = setUp();
    await t.workflow.chooseFiles([t.file("a.pdf", "pages=2"), t.file("bad.pdf", "hello"), t.file("c.pdf", "pages=3")]);
    expect(rows(t)).toEqual([
      "a.pdf: 2 opened +",
      "bad.pdf: - Failed to load PDF file: not a PDF document",
      "c.pdf: 3 opened +",
    ]);
    // The first file is shown as a single one is; every file was opened once, for its row, and stays open.
    expect(t.sheetPreviews()?.pages).toHaveLength(2);
    expect(t.opened.map((document) => [document.label, document.released])).toEqual([
      ["source#1", false],
      ["source#2", false],
    ]);

    await t.workflow.crop();
    expect(rows(t)).toEqual([
      "a.pdf: 2 cropped +",
      "bad.pdf: - Failed to load PDF file: not a PDF document",
      "c.pdf: 3 cropped +",
    ]);
    expect(t.halfPreviews()?.pages, "the shown file's halves").toHaveLength(4);
    expect(t.opened, "Crop opens nothing again").toHaveLength(2);

    await t.workflow.download();
    expect(rows(t)).toEqual([
      "a.pdf: 2 saved as a_A4.pdf +",
      "bad.pdf: - Failed to load PDF file: not a PDF document",
      "c.pdf: 3 saved as c_A4.pdf +",
    ]);
    expect(await Promise.all(t.downloads.map(async (d) => `${d.name}: ${await d.blob.text()}`))).toEqual([
      expect.stringMatching(/^a_A4\.pdf: pages=2\n%saved split-of-source#\d+$/),
      expect.stringMatching(/^c_A4\.pdf: pages=3\n%saved split-of-source#\d+$/),
    ]);
    // A saved file holds nothing in the engine, unless it is shown.
    expect(t.held()).toEqual(["source#1", "split-of-source#1"]);
    expect(t.busyChanges).toEqual([true, false]);
    expect(t.raisedSince(0)).toEqual([
      "loading: Loading PDF file...",
      "error: Failed to load PDF file: bad.pdf: not a PDF document",
      "success: Loaded successfully!",
      "loading: Cropping PDF file...",
      "loading: Cropping 1 of 2",
      "loading: Cropping 2 of 2",
      "success: Cropped successfully!",
      "loading: Saving 1 of 2",
      "loading: Saving 2 of 2",
    ]);
    expect(t.showingLoading.size).toBe(0);
    await t.workflow.crop();
    expect(t.raised.at(-1)?.message).toBe("Already cropped!");
  });

  it("keeps each file's own cuts while another is shown, and crops each with its own", async () => {
    const t = setUp();
    await t.workflow.chooseFiles([t.file("a.pdf", "pages=2"), t.file("b.pdf", "pages=2 gap1=7")]);
    t.workflow.moveCut(0, 5);
    t.workflow.showFile(1);
    await t.settled();
    expect([t.workflow.state.cuts.moved, t.sheetPreviews()?.pages.length]).toEqual([{}, 2]);
    t.workflow.moveCut(1, -3);
    t.workflow.showFile(0);
    await t.settled();
    expect(t.workflow.state.cuts.moved).toEqual({ 0: 5 });

    // Looking for the gaps covers the file not shown too, when it is cropped.
    t.workflow.setFindCuts(true);
    await t.workflow.crop();
    expect(t.splitOptions.map((options) => options.sheetCutOffsetsMm)).toEqual([{ 0: 5 }, { 1: -3 }]);
    t.workflow.showFile(1);
    await t.settled();
    expect(t.workflow.state.cuts).toEqual({ moved: { 1: -3 }, found: { 0: null, 1: 7 } });
    expect(t.halfPreviews()?.pages, "a cropped file shows its halves when chosen again").toHaveLength(4);

    // A change of the common options sends every file back to be cropped.
    t.workflow.setOptions({ ...t.workflow.state.options, cutOffsetMm: 2 });
    expect(rows(t)).toEqual(["a.pdf: 2 opened +", "b.pdf: 2 opened +"]);
    expect(t.halfPreviews()).toBeNull();
    expect(t.splits.every((split) => split.released)).toBe(true);
  });

  it("a new choice stops the stack between files: only the new files show, and nothing more is saved", async () => {
    // Each file's save is in hand once it is cropped: the downloads wait for their turns.
    const t = setUp({ turnsLater: true });
    await t.workflow.chooseFiles([t.file("a.pdf", "pages=1"), t.file("b.pdf", "pages=1"), t.file("c.pdf", "pages=1")]);
    await t.workflow.crop();
    const download = t.workflow.download();
    await t.settled();
    t.giveTurns();
    await t.settled();
    const choosing = t.workflow.chooseFiles([t.file("d.pdf", "pages=4"), t.file("e.pdf", "pages=1")]);
    t.giveTurns();
    await choosing;
    t.giveTurns();
    await download;
    expect(rows(t)).toEqual(["d.pdf: 4 opened +", "e.pdf: 1 opened +"]);
    expect(t.downloads.map((d) => d.name)).toEqual(["a_A4.pdf"]);
    expect(t.sheetPreviews()?.pages).toHaveLength(4);
    expect(t.raised.filter((n) => n.type === "error")).toEqual([]);
    expect(t.showingLoading.size).toBe(0);
    expect(t.workflow.state.saving).toBe(false);
  });

  it("one file chosen after a stack is a single file again", async () => {
    const t = setUp();
    await t.workflow.chooseFiles([t.file("a.pdf", "pages=1"), t.file("b.pdf", "pages=1")]);
    await t.load("c.pdf", "pages=2");
    expect(t.workflow.state.stack).toBeNull();
    expect(t.raised.at(-1)?.message).toBe("Loaded successfully!");
    // Every picture of the list went with it.
    expect([...t.addresses.keys()].filter((url) => !t.revoked.includes(url))).toEqual([]);
  });
});

describe("cuts through text", () => {
  it("Crop asks once for the whole stack, naming a file not shown, and stops there when told no", async () => {
    const t = setUp();
    await t.workflow.chooseFiles([
      t.file("a.pdf", "pages=2 ink1=-5:5"),
      t.file("b.pdf", "pages=2"),
      t.file("c.pdf", "pages=3 ink0=-3:3 ink2=-3:3"),
    ]);
    await vi.waitFor(() => expect(t.workflow.state.throughText).toEqual([1]));

    let cropping = t.workflow.crop();
    await vi.waitFor(() => expect(t.workflow.state.confirming).toEqual({ sheets: [1], file: "a.pdf" }));
    t.workflow.answerCrop(true);
    await cropping;
    expect(rows(t), "c.pdf's cuts were not asked about again").toEqual(["a.pdf: 2 cropped +", "b.pdf: 2 cropped +", "c.pdf: 3 cropped +"]);

    // Moved off the text, a.pdf's cut asks nothing; c.pdf, not shown, is read and asked about.
    t.workflow.moveCut(1, 8);
    t.workflow.setOptions({ ...DEFAULT_SPLIT_OPTIONS, readingOrder: "right-to-left" });
    cropping = t.workflow.crop();
    await vi.waitFor(() => expect(t.workflow.state.confirming).toEqual({ sheets: [0, 2], file: "c.pdf" }));
    t.workflow.answerCrop(false);
    await cropping;
    expect(rows(t)).toEqual(["a.pdf: 2 cropped +", "b.pdf: 2 cropped +", "c.pdf: 3 opened +"]);
    expect(t.workflow.state.confirming).toBeNull();
  });

  it("Crop pressed before the sheets' ink is read waits for it, and then asks once", async () => {
    const t = setUp();
    t.holdCalls();
    const loading = t.workflow.chooseFiles([t.file("a.pdf", "pages=3 ink2=-5:5")]);
    // The file opens; the ink of its sheets is asked for and held back.
    await t.finishHeld();
    await loading;
    expect(t.workflow.state.throughText).toEqual([]);

    const cropping = t.workflow.crop();
    await t.settled();
    expect(t.workflow.state.confirming, "nothing is asked before every sheet is read").toBeNull();
    expect(t.splits, "nor cropped").toEqual([]);

    t.holdCalls(false);
    await t.finishHeld();
    await vi.waitFor(() => expect(t.workflow.state.confirming).toEqual({ sheets: [2], file: null }));
    t.workflow.answerCrop(true);
    await cropping;
    expect(t.workflow.state.confirming).toBeNull();
    expect(t.splits).toHaveLength(1);
    expect(t.workflow.state.halfPreviews?.pages).toHaveLength(6);
  });

  it("a question left open when other files are chosen is let go, and nothing is cropped", async () => {
    const t = setUp();
    await t.load("a.pdf", "pages=1 ink0=-5:5");
    const cropping = t.workflow.crop();
    await vi.waitFor(() => expect(t.workflow.state.confirming).not.toBeNull());
    await t.workflow.chooseFiles([t.file("b.pdf", "pages=1")]);
    await cropping;
    expect(t.workflow.state.confirming).toBeNull();
    expect(t.splits).toEqual([]);
  });
});

describe("what is let go, and when", () => {
  it("a new file releases both documents and revokes every picture when the engine is idle", async () => {
    const t = setUp();
    await t.loadAndCrop("a.pdf", "pages=2");
    await t.showAll(t.sheetPreviews());
    await t.showAll(t.halfPreviews());
    const shown = [...t.addresses.keys()];

    void t.workflow.chooseFiles([t.file("b.pdf", "pages=1")]);

    expect(t.abandoned()).toBe(0);
    expect(t.opened[0]!.released).toBe(true);
    expect(t.splits[0]!.released).toBe(true);
    expect([...t.revoked].sort()).toEqual(shown.sort());
  });

  it("pictures still on their way are cancelled, and their documents go with the ended engine", async () => {
    const t = setUp();
    await t.load("a.pdf", "pages=2");
    t.holdCalls();
    t.sheetPreviews()!.want(0, 1, true);
    const next = t.workflow.chooseFiles([t.file("b.pdf", "pages=1")]);
    t.holdCalls(false);
    await t.finishHeld();
    await next;
    expect(t.sheetPreviews()?.pages).toHaveLength(1);
    expect(t.abandoned()).toBe(1);
    expect(t.renders[0]!.label).toBe("source#1");
    expect(t.opened[0]!.gone).toBe(true);
    expect(t.opened[0]!.released, "nothing is released twice").toBe(false);
  });

  it("the download's address lives until its timer, one address per download", async () => {
    const t = setUp();
    await t.loadAndCrop("scan.pdf", "pages=1");
    await t.workflow.download();
    await t.workflow.download();
    const urls = t.downloads.map((d) => d.url);
    expect(urls.every((url) => t.addresses.has(url))).toBe(true);
    expect(t.timers.map((timer) => timer.ms)).toEqual([DOWNLOAD_ADDRESS_LIFETIME_MS, DOWNLOAD_ADDRESS_LIFETIME_MS]);
    for (const timer of t.timers.splice(0)) timer.callback();
    expect(urls.filter((url) => t.addresses.has(url))).toEqual([]);
  });

  it("going away releases the documents and revokes every picture", async () => {
    const t = setUp();
    await t.loadAndCrop("scan.pdf", "pages=2");
    await t.showAll(t.sheetPreviews());
    t.workflow.dispose();
    expect([...t.opened, ...t.splits].every((d) => d.released)).toBe(true);
    expect(t.addresses.size).toBe(0);
  });
});
