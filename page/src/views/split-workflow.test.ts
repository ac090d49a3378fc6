import { describe, expect, it } from "vitest";

import { DOWNLOAD_ADDRESS_LIFETIME_MS, SplitWorkflow, type DocumentOperations } from "./split-workflow";

// A stand-in for the document layer. A "file" holds text such as "pages=3";
// "open-error=..." makes opening fail, "preview-error=N" makes page N's preview
// fail. Documents record whether they were released.
interface FakeDocument {
  label: string;
  pages: number;
  previewError?: number;
  released: boolean;
}

interface Faults {
  countError?: string;
  splitError?: string;
  splitPreviewError?: number;
  saveError?: unknown;
}

interface Deferred {
  resolve(bytes: ArrayBuffer): void;
  reject(error: unknown): void;
}

function setUp(faults: Faults = {}) {
  const opened: FakeDocument[] = [];
  const splits: FakeDocument[] = [];
  let addressCount = 0;
  const live = new Set<string>();
  const revoked: string[] = [];

  const documents: DocumentOperations<FakeDocument> = {
    open(bytes) {
      const text = new TextDecoder().decode(bytes);
      const failure = /^open-error=(.*)$/.exec(text);
      if (failure) throw new Error(failure[1]);
      const pages = Number(/pages=(\d+)/.exec(text)?.[1] ?? 0);
      const previewError = /preview-error=(\d+)/.exec(text);
      const document: FakeDocument = {
        label: `source#${opened.length + 1}`,
        pages,
        previewError: previewError ? Number(previewError[1]) : undefined,
        released: false,
      };
      opened.push(document);
      return document;
    },
    countPages(document) {
      if (faults.countError) throw new Error(faults.countError);
      return document.pages;
    },
    renderPreview(index, document) {
      expect(document.released).toBe(false);
      if (document.previewError === index) throw new Error(`cannot render page ${index}`);
      const url = `blob:${document.label}/${index + 1}#${++addressCount}`;
      live.add(url);
      return url;
    },
    split(source) {
      if (faults.splitError) throw new Error(faults.splitError);
      const document: FakeDocument = {
        label: `split-of-${source.label}`,
        pages: source.pages * 2,
        previewError: faults.splitPreviewError,
        released: false,
      };
      splits.push(document);
      return document;
    },
    save(document) {
      if (faults.saveError !== undefined) throw faults.saveError;
      return new Blob([`saved ${document.label}`], { type: "application/pdf" });
    },
    release(document) {
      expect(document.released).toBe(false);
      document.released = true;
    },
  };

  // Notifications: what was raised, in order, and which loading ones still show.
  const raised: { type: string; message: string }[] = [];
  const showingLoading = new Map<string, string>();
  let nextId = 0;
  const notify = {
    loading(message: string) {
      const id = String(++nextId);
      raised.push({ type: "loading", message });
      showingLoading.set(id, message);
      return id;
    },
    success(message: string) {
      raised.push({ type: "success", message });
    },
    error(message: string) {
      raised.push({ type: "error", message });
    },
    dismiss(id: string) {
      showingLoading.delete(id);
    },
  };

  const reads = new Map<File, Deferred>();
  const downloads: { url: string; name: string; blob: Blob }[] = [];
  const blobs = new Map<string, Blob>();
  const timers: { callback: () => void; ms: number }[] = [];
  const page = {
    readFile(file: File) {
      return new Promise<ArrayBuffer>((resolve, reject) => reads.set(file, { resolve, reject }));
    },
    createObjectURL(blob: Blob) {
      const url = `blob:download#${++addressCount}`;
      live.add(url);
      blobs.set(url, blob);
      return url;
    },
    revokeObjectURL(url: string) {
      expect(live.has(url), `${url} is live when revoked`).toBe(true);
      live.delete(url);
      revoked.push(url);
    },
    startDownload(url: string, name: string) {
      expect(live.has(url)).toBe(true);
      downloads.push({ url, name, blob: blobs.get(url)! });
    },
    later(callback: () => void, ms: number) {
      timers.push({ callback, ms });
    },
  };

  let sourcePreviews: readonly string[] = [];
  let splitPreviews: readonly string[] = [];
  const workflow = new SplitWorkflow<FakeDocument>({
    documents,
    notify,
    page,
    previews: {
      setSourcePreviews: (urls) => (sourcePreviews = urls),
      setSplitPreviews: (urls) => (splitPreviews = urls),
    },
  });

  const file = (name: string, contents: string) => new File([contents], name);
  /** Chooses a file and completes its read at once. */
  async function load(name: string, contents: string) {
    const chosen = file(name, contents);
    const done = workflow.chooseFiles([chosen]);
    completeRead(chosen, contents);
    await done;
  }
  function completeRead(chosen: File, contents: string) {
    reads.get(chosen)!.resolve(new TextEncoder().encode(contents).buffer as ArrayBuffer);
  }
  function runTimers() {
    for (const timer of timers.splice(0)) timer.callback();
  }

  return {
    workflow,
    opened,
    splits,
    raised,
    showingLoading,
    reads,
    downloads,
    timers,
    revoked,
    live,
    file,
    load,
    completeRead,
    runTimers,
    sourcePreviews: () => sourcePreviews,
    splitPreviews: () => splitPreviews,
    /** Everything raised after the first `from` notifications, as "type: message". */
    raisedSince: (from: number) => raised.slice(from).map(({ type, message }) => `${type}: ${message}`),
  };
}

const pageLabels = (urls: readonly string[]) => urls.map((url) => url.replace(/#\d+$/, ""));

describe("the road of one file", () => {
  it("loads, crops and downloads, with a notification around each long step", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=3");
    expect(pageLabels(t.sourcePreviews())).toEqual(["blob:source#1/1", "blob:source#1/2", "blob:source#1/3"]);
    expect(t.splitPreviews()).toEqual([]);

    t.workflow.crop();
    expect(t.splits).toHaveLength(1);
    expect(pageLabels(t.splitPreviews())).toEqual([1, 2, 3, 4, 5, 6].map((n) => `blob:split-of-source#1/${n}`));
    expect(t.sourcePreviews()).toHaveLength(3);

    const before = t.raised.length;
    t.workflow.download();
    expect(t.downloads.map((d) => d.name)).toEqual(["scan_A4.pdf"]);
    expect(t.downloads[0].blob.type).toBe("application/pdf");
    expect(t.raised.length, "the download raises no notification").toBe(before);

    expect(t.raisedSince(0)).toEqual([
      "loading: Loading PDF file...",
      "success: Loaded successfully!",
      "loading: Cropping PDF file...",
      "success: Cropped successfully!",
    ]);
    expect(t.showingLoading.size).toBe(0);
  });

  it("shows nothing between the choice and the end of the read", async () => {
    const t = setUp();
    await t.load("a.pdf", "pages=2");
    t.workflow.crop();

    const next = t.file("b.pdf", "pages=1");
    const done = t.workflow.chooseFiles([next]);
    expect(t.sourcePreviews()).toEqual([]);
    expect(t.splitPreviews()).toEqual([]);
    expect([...t.showingLoading.values()]).toEqual(["Loading PDF file..."]);

    t.completeRead(next, "pages=1");
    await done;
    expect(pageLabels(t.sourcePreviews())).toEqual(["blob:source#2/1"]);
    t.workflow.crop();
    expect(pageLabels(t.splitPreviews()), "the new file can be cropped").toEqual([
      "blob:split-of-source#2/1",
      "blob:split-of-source#2/2",
    ]);
  });

  it("loads a document without pages with no preview", async () => {
    const t = setUp();
    await t.load("empty.pdf", "pages=0");
    expect(t.sourcePreviews()).toEqual([]);
    expect(t.raisedSince(0)).toEqual(["loading: Loading PDF file...", "success: Loaded successfully!"]);
  });

  it("offers a new download on every press, under the same name", async () => {
    const t = setUp();
    await t.load("exam.2024.pdf", "pages=1");
    t.workflow.crop();
    t.workflow.download();
    t.workflow.download();
    expect(t.downloads.map((d) => d.name)).toEqual(["exam_A4.pdf", "exam_A4.pdf"]);
    expect(t.downloads[0].url).not.toBe(t.downloads[1].url);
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
    if (stage === "split") t.workflow.crop();
    const source = t.sourcePreviews();
    const split = t.splitPreviews();
    const before = t.raised.length;

    await act(t);

    expect(t.raisedSince(before).filter((line) => !line.startsWith("loading:"))).toEqual([`error: ${message}`]);
    expect(t.showingLoading.size, "no loading notification is left behind").toBe(0);
    expect(t.sourcePreviews()).toBe(source);
    expect(t.splitPreviews()).toBe(split);
    expect(t.revoked).toEqual([]);
    expect([...t.opened, ...t.splits].filter((d) => d.released)).toEqual([]);
    expect(t.splits).toHaveLength(stage === "split" ? 1 : 0);
    expect(t.downloads).toEqual([]);
  });

  it("keeps the held documents usable after an empty selection", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=2");
    await t.workflow.chooseFiles([]);
    t.workflow.crop();
    t.workflow.download();
    expect(t.downloads.map((d) => d.name)).toEqual(["scan_A4.pdf"]);
  });
});

describe("failures", () => {
  const loadFailures: { name: string; contents: string; faults?: Faults; reason: string }[] = [
    { name: "opening", contents: "open-error=not a PDF document", reason: "not a PDF document" },
    { name: "a password", contents: "open-error=This PDF is protected by a password.", reason: "This PDF is protected by a password." },
    { name: "counting", contents: "pages=2", faults: { countError: "broken page tree" }, reason: "broken page tree" },
    { name: "a preview", contents: "pages=3 preview-error=1", reason: "cannot render page 1" },
  ];

  it.each(loadFailures)("a failure in $name: error, nothing held, nothing shown", async ({ contents, faults, reason }) => {
    const t = setUp(faults);
    await t.load("previous.pdf", "pages=1");
    t.workflow.crop();
    const before = t.raised.length;

    await t.load("bad.pdf", contents);

    expect(t.raisedSince(before)).toEqual(["loading: Loading PDF file...", `error: Failed to load PDF file: ${reason}`]);
    expect(t.showingLoading.size).toBe(0);
    expect(t.sourcePreviews()).toEqual([]);
    expect(t.splitPreviews()).toEqual([]);
    expect(t.opened.every((d) => d.released), "the earlier and the failed documents are released").toBe(true);
    expect([...t.live], "no preview address is left").toEqual([]);
    t.workflow.crop();
    expect(t.raised.at(-1)).toEqual({ type: "error", message: "Please upload a PDF file first!" });
  });

  it("reports a file that cannot be read", async () => {
    const t = setUp();
    const chosen = t.file("gone.pdf", "");
    const done = t.workflow.chooseFiles([chosen]);
    t.reads.get(chosen)!.reject(new DOMException("The requested file could not be read.", "NotReadableError"));
    await done;
    expect(t.raisedSince(0)).toEqual([
      "loading: Loading PDF file...",
      "error: Failed to load PDF file: The requested file could not be read.",
    ]);
    expect(t.showingLoading.size).toBe(0);
    expect(t.opened).toEqual([]);
  });

  it.each([
    { name: "splitting", faults: { splitError: "object out of range" }, reason: "object out of range" },
    { name: "a split preview", faults: { splitPreviewError: 3 }, reason: "cannot render page 3" },
  ])("a failure in $name: error, source kept, Crop can run again", async ({ faults, reason }) => {
    const t = setUp(faults);
    await t.load("scan.pdf", "pages=2");
    const source = t.sourcePreviews();
    const before = t.raised.length;

    t.workflow.crop();

    expect(t.raisedSince(before)).toEqual(["loading: Cropping PDF file...", `error: Failed to crop PDF file: ${reason}`]);
    expect(t.showingLoading.size).toBe(0);
    expect(t.sourcePreviews()).toBe(source);
    expect(t.splitPreviews()).toEqual([]);
    expect(t.splits.every((d) => d.released)).toBe(true);
    expect(t.live.size, "only the source previews remain").toBe(2);

    t.workflow.crop();
    expect(t.raised.at(-1)?.message).toBe(`Failed to crop PDF file: ${reason}`);
  });

  it.each([
    { name: "an Error", thrown: new Error("disk full"), reason: "disk full" },
    { name: "a string", thrown: "TRYLATER", reason: "TRYLATER" },
    { name: "anything else", thrown: 42, reason: "42" },
  ])("a failure to save ($name) raises an error and offers no download", async ({ thrown, reason }) => {
    const t = setUp({ saveError: thrown });
    await t.load("scan.pdf", "pages=1");
    t.workflow.crop();
    t.workflow.download();
    expect(t.raised.at(-1)).toEqual({ type: "error", message: `Failed to save PDF file: ${reason}` });
    expect(t.downloads).toEqual([]);
    expect(t.timers).toEqual([]);
  });
});

describe("overlapping choices: the latest wins", () => {
  it.each([
    { name: "the earlier read ends last", order: ["second", "first"] as const },
    { name: "the earlier read ends first", order: ["first", "second"] as const },
  ])("$name", async ({ order }) => {
    const t = setUp();
    const first = t.file("first.pdf", "pages=1");
    const second = t.file("second.pdf", "pages=2");
    const pending = [t.workflow.chooseFiles([first]), t.workflow.chooseFiles([second])];
    for (const which of order) {
      if (which === "first") t.completeRead(first, "pages=1");
      else t.completeRead(second, "pages=2");
      await Promise.resolve();
    }
    await Promise.all(pending);

    expect(t.opened.map((d) => d.pages), "the stale read is never opened").toEqual([2]);
    expect(t.sourcePreviews()).toHaveLength(2);
    expect(t.raisedSince(0)).toEqual([
      "loading: Loading PDF file...",
      "loading: Loading PDF file...",
      "success: Loaded successfully!",
    ]);
    expect(t.showingLoading.size).toBe(0);
    t.workflow.crop();
    t.workflow.download();
    expect(t.downloads[0].name).toBe("second_A4.pdf");
  });

  it("a stale read that fails raises nothing", async () => {
    const t = setUp();
    const first = t.file("first.pdf", "");
    const pending = t.workflow.chooseFiles([first]);
    await t.load("second.pdf", "pages=1");
    t.reads.get(first)!.reject(new Error("gone"));
    await pending;
    expect(t.raised.filter((n) => n.type === "error")).toEqual([]);
    expect(t.showingLoading.size).toBe(0);
    expect(t.sourcePreviews()).toHaveLength(1);
  });

  it("an empty selection during a read lets the read finish", async () => {
    const t = setUp();
    const chosen = t.file("scan.pdf", "pages=1");
    const pending = t.workflow.chooseFiles([chosen]);
    await t.workflow.chooseFiles([]);
    t.completeRead(chosen, "pages=1");
    await pending;
    expect(t.sourcePreviews()).toHaveLength(1);
    expect(t.raised.at(-1)?.message).toBe("Loaded successfully!");
  });

  it("a read still running when the panel goes away ends quietly", async () => {
    const t = setUp();
    const chosen = t.file("scan.pdf", "pages=1");
    const pending = t.workflow.chooseFiles([chosen]);
    t.workflow.dispose();
    t.completeRead(chosen, "pages=1");
    await pending;
    expect(t.opened).toEqual([]);
    expect(t.showingLoading.size).toBe(0);
  });
});

describe("what is let go, and when", () => {
  it("a new file releases both documents and revokes both preview lists before reading", async () => {
    const t = setUp();
    await t.load("a.pdf", "pages=2");
    t.workflow.crop();
    const shown = [...t.sourcePreviews(), ...t.splitPreviews()];

    t.workflow.chooseFiles([t.file("b.pdf", "pages=1")]);

    expect(t.opened[0].released).toBe(true);
    expect(t.splits[0].released).toBe(true);
    expect([...t.revoked].sort()).toEqual([...shown].sort());
    expect(t.live.size).toBe(0);
  });

  it("the download's address lives until its timer, one address per press", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=1");
    t.workflow.crop();
    t.workflow.download();
    t.workflow.download();
    const urls = t.downloads.map((d) => d.url);
    expect(urls.filter((url) => t.live.has(url))).toEqual(urls);
    expect(t.timers.map((timer) => timer.ms)).toEqual([DOWNLOAD_ADDRESS_LIFETIME_MS, DOWNLOAD_ADDRESS_LIFETIME_MS]);

    t.runTimers();
    expect(urls.filter((url) => t.live.has(url))).toEqual([]);
    expect(t.live.size, "the previews stay").toBe(3);
  });

  it("going away releases the documents and revokes every preview", async () => {
    const t = setUp();
    await t.load("scan.pdf", "pages=2");
    t.workflow.crop();
    t.workflow.dispose();
    expect([...t.opened, ...t.splits].every((d) => d.released)).toBe(true);
    expect(t.live.size).toBe(0);
  });
});
