// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { notify } from "../notifications/notify";
import { SplitPanel } from "./split-panel";

// The panel with the real notifications, the real workflow and preview logic,
// and a stand-in engine: a "PDF" here is a text such as "pages=3", and a
// picture names its file and page; a page
// listed in "fail=N" cannot be previewed; "portrait=N" stands upright;
// "hold-save" keeps a save waiting until the test lets it finish; "gapN=12"
// puts the gap between the pages of page N 12 mm right of its middle.
const engineState = vi.hoisted(() => ({
  startError: undefined as string | undefined,
  finishSave: [] as (() => void)[],
  splitOptions: [] as unknown[],
}));

vi.mock("../engine/engine-client", () => {
  interface Doc {
    label: string;
    pages: number;
    fail: number;
    portrait: number;
    holdSave: boolean;
    gaps: Record<number, number>;
  }
  const pagesOf = (document: Doc) => ({
    document,
    pages: Array.from({ length: document.pages }, (_, index) =>
      index === document.portrait ? { width: 595, height: 842 } : { width: 842, height: 595 },
    ),
    saving: "appended",
  });
  // jsdom's Blob has no text(); its FileReader reads it.
  const textOf = (file: Blob) =>
    new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as string);
      reader.readAsText(file);
    });
  const parse = async (file: Blob, label: string, factor: number): Promise<Doc> => {
    const text = await textOf(file);
    const pages = /pages=(\d+)/.exec(text);
    if (!pages) throw new Error("not a PDF document");
    return {
      label,
      pages: Number(pages[1]) * factor,
      fail: Number(/fail=(\d+)/.exec(text)?.[1] ?? -1),
      portrait: Number(/portrait=(\d+)/.exec(text)?.[1] ?? -1),
      holdSave: text.includes("hold-save"),
      gaps: Object.fromEntries([...text.matchAll(/gap(\d+)=(-?[\d.]+)/g)].map(([, page, gap]) => [page, Number(gap)])),
    };
  };
  class EngineClient {
    busy = false;
    start = async () => {
      if (engineState.startError) throw new Error(engineState.startError);
    };
    open = async (file: File) => pagesOf(await parse(file, file.name, 1));
    split = async (source: Doc, options: unknown) => {
      engineState.splitOptions.push(options);
      return pagesOf({ ...source, label: `${source.label}-split`, pages: source.pages * 2 });
    };
    render = (document: Doc, index: number) =>
      index === document.fail
        ? Promise.reject(new Error("broken image"))
        : Promise.resolve(new Blob([`${document.label}/page${index + 1}`]));
    save = (document: Doc) =>
      new Promise<Blob>((resolve) => {
        const finish = () => resolve(new Blob([document.label], { type: "application/pdf" }));
        if (document.holdSave) engineState.finishSave.push(finish);
        else finish();
      });
    findGap = (document: Doc, index: number) => Promise.resolve(document.gaps[index] ?? null);
    release() {}
    abandon() {}
  }
  return { EngineClient, createEngineWorker: () => null };
});

// jsdom lays nothing out: every observed page counts as on screen at once.
class OnScreenObserver {
  private readonly callback: IntersectionObserverCallback;
  constructor(callback: IntersectionObserverCallback) {
    this.callback = callback;
  }
  observe(target: Element) {
    const box = { top: 0, bottom: 100, width: 300, height: 100 } as DOMRectReadOnly;
    queueMicrotask(() =>
      this.callback([{ target, isIntersecting: true, boundingClientRect: box } as IntersectionObserverEntry], this as never),
    );
  }
  disconnect() {}
}

let downloads: { href: string; name: string }[];
let addresses: Map<string, Blob>;

beforeEach(() => {
  engineState.startError = undefined;
  engineState.finishSave = [];
  engineState.splitOptions = [];
  downloads = [];
  addresses = new Map();
  vi.stubGlobal("IntersectionObserver", OnScreenObserver);
  // jsdom has no object addresses for blobs and does not follow links.
  URL.createObjectURL = vi.fn((blob: Blob) => {
    const url = `blob:${addresses.size + 1}`;
    addresses.set(url, blob);
    return url;
  });
  URL.revokeObjectURL = vi.fn((url: string) => void addresses.delete(url));
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push({ href: this.href, name: this.download });
  });
});

afterEach(() => {
  cleanup();
  act(() => {
    notify.remove();
  });
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const uploadInput = () => screen.getByLabelText("Upload PDF File") as HTMLInputElement;
// The chosen file's pages, then the halves after Crop.
const grids = (container: HTMLElement) =>
  ["Pages of the chosen file", "Pages after Crop"].map((name) => within(container).getByRole("region", { name }));
const pages = (grid: HTMLElement) => within(grid).queryAllByRole("img");
const names = (images: HTMLElement[]) => images.map((image) => image.getAttribute("alt") ?? image.getAttribute("aria-label"));
/** What each picture of a grid shows, once every picture has arrived. */
async function pictures(grid: HTMLElement) {
  await waitFor(() => expect(pages(grid).every((image) => image.getAttribute("src") || image.tagName !== "IMG")).toBe(true));
  return Promise.all(
    pages(grid).map((image) => (image.tagName === "IMG" ? readText(addresses.get(image.getAttribute("src")!)!) : image.textContent)),
  );
}

function readText(blob: Blob) {
  return new Promise<string>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.readAsText(blob);
  });
}

function choose(...files: File[]) {
  fireEvent.change(uploadInput(), { target: { files } });
}

async function loadFile(name: string, contents: string) {
  choose(new File([contents], name, { type: "application/pdf" }));
  await screen.findByText("Loaded successfully!");
}

describe("SplitPanel", () => {
  it("offers only the upload block before a file is chosen", () => {
    const { container } = render(<SplitPanel />);
    const input = uploadInput();
    expect([input.type, input.accept, input.multiple]).toEqual(["file", ".pdf", false]);
    expect(screen.queryAllByRole("button")).toEqual([]);
    expect(screen.queryAllByRole("img")).toEqual([]);
    expect(grids(container)).toHaveLength(2);
  });

  it("goes the whole road: previews, Crop, halves, Download", async () => {
    const { container } = render(<SplitPanel />);
    await loadFile("scan.pdf", "pages=3");
    const [sourceGrid, splitGrid] = grids(container);
    expect(names(pages(sourceGrid!))).toEqual(["Page 1", "Page 2", "Page 3"]);
    // Each place is sized to its page before its picture comes.
    expect(pages(sourceGrid!).map((image) => image.style.aspectRatio)).toEqual(Array(3).fill("842 / 595"));
    expect(await pictures(sourceGrid!)).toEqual(["scan.pdf/page1", "scan.pdf/page2", "scan.pdf/page3"]);
    expect(screen.queryByRole("button", { name: "Download" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    expect(names(pages(splitGrid!))).toEqual(["Page 1", "Page 2", "Page 3", "Page 4", "Page 5", "Page 6"]);
    expect(await pictures(splitGrid!)).toEqual([1, 2, 3, 4, 5, 6].map((n) => `scan.pdf-split/page${n}`));

    const download = screen.getByRole("button", { name: "Download" });
    fireEvent.click(download);
    await waitFor(() => expect(downloads).toHaveLength(1));
    fireEvent.click(download);
    await waitFor(() => expect(downloads).toHaveLength(2));
    expect(downloads.map((d) => d.name)).toEqual(["scan_A4.pdf", "scan_A4.pdf"]);
    expect(await Promise.all(downloads.map((d) => readText(addresses.get(d.href)!)))).toEqual([
      "scan.pdf-split",
      "scan.pdf-split",
    ]);
  });

  it("shows that Download is at work, and ignores presses meanwhile", async () => {
    render(<SplitPanel />);
    await loadFile("scan.pdf", "pages=1 hold-save");
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    const download = screen.getByRole("button", { name: "Download" });
    expect(download.getAttribute("aria-busy")).toBe("false");

    fireEvent.click(download);
    await waitFor(() => expect(download.getAttribute("aria-busy")).toBe("true"));
    fireEvent.click(download);
    expect(engineState.finishSave).toHaveLength(1);
    act(() => engineState.finishSave[0]!());
    await waitFor(() => expect(download.getAttribute("aria-busy")).toBe("false"));
    expect(downloads).toHaveLength(1);
  });

  it("marks a page whose preview failed, says so once, and goes on", async () => {
    const { container } = render(<SplitPanel />);
    await loadFile("scan.pdf", "pages=3 fail=1");
    const [sourceGrid] = grids(container);
    expect(await pictures(sourceGrid!)).toEqual(["scan.pdf/page1", "Preview failed", "scan.pdf/page3"]);
    expect(names(pages(sourceGrid!))).toEqual(["Page 1", "Page 2", "Page 3"]);
    expect(await screen.findAllByText("Failed to render page 2: broken image")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
  });

  it("clears both grids and both buttons as soon as a new file is chosen, and revokes their addresses", async () => {
    const { container } = render(<SplitPanel />);
    await loadFile("a.pdf", "pages=2");
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    await pictures(grids(container)[1]!);
    expect(addresses.size).toBe(6);

    choose(new File(["pages=1"], "b.pdf"));
    expect(screen.queryAllByRole("img")).toEqual([]);
    expect(screen.queryAllByRole("button")).toEqual([]);
    expect(addresses.size).toBe(0);
    await waitFor(() => expect(pages(grids(container)[0]!)).toHaveLength(1));
    expect(await pictures(grids(container)[0]!)).toEqual(["b.pdf/page1"]);
  });

  it("keeps what it shows when the selection is emptied", async () => {
    render(<SplitPanel />);
    await loadFile("scan.pdf", "pages=2");
    choose();
    await screen.findByText("Please select a file!");
    expect(names(screen.getAllByRole("img"))).toEqual(["Page 1", "Page 2"]);
    expect(screen.getByRole("button", { name: "Crop" })).toBeTruthy();
  });

  it("shows nothing for a file that is not a PDF, and says why", async () => {
    render(<SplitPanel />);
    choose(new File(["hello"], "notes.pdf"));
    await screen.findByText("Failed to load PDF file: not a PDF document");
    expect(screen.queryAllByRole("img")).toEqual([]);
    expect(screen.queryAllByRole("button")).toEqual([]);
  });

  it("says so when a document has no pages, instead of claiming success", async () => {
    render(<SplitPanel />);
    choose(new File(["pages=0"], "empty.pdf"));
    await screen.findByText("This PDF has no pages.");
    expect(screen.queryByText("Loaded successfully!")).toBeNull();
    expect(screen.queryAllByRole("button")).toEqual([]);
  });

  it("opens a PDF dropped anywhere on the page as if it had been chosen", async () => {
    const { container } = render(<SplitPanel />);
    const drop = new Event("drop", { bubbles: true, cancelable: true });
    const dropped = [new File(["pages=2"], "dropped.pdf"), new File(["pages=5"], "second.pdf")];
    Object.defineProperty(drop, "dataTransfer", { value: { types: ["Files"], files: dropped } });
    act(() => void document.body.dispatchEvent(drop));
    await screen.findByText("Loaded successfully!");
    expect(drop.defaultPrevented).toBe(true);
    expect(await pictures(grids(container)[0]!)).toEqual(["dropped.pdf/page1", "dropped.pdf/page2"]);
  });

  it("says so when the document library cannot start", async () => {
    engineState.startError = "no WebAssembly here";
    render(<SplitPanel />);
    await screen.findByText("Failed to start the document library: no WebAssembly here");
    expect(uploadInput()).toBeTruthy();
  });
});

describe("SplitPanel's options", () => {
  const readingOrder = () => screen.getByRole("combobox", { name: "Reading order" });
  const cutLines = (container: HTMLElement) =>
    [...grids(container)[0]!.querySelectorAll<HTMLElement>("[data-cut-line]")].map((line) => line.style.left);

  it("start at the defaults, and a change after Crop takes the halves and Download away until Crop makes them anew", async () => {
    const { container } = render(<SplitPanel />);
    expect(screen.getByRole("group", { name: "Split options" })).toBeTruthy();
    await loadFile("scan.pdf", "pages=2");
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    await pictures(grids(container)[1]!);

    fireEvent.change(readingOrder(), { target: { value: "right-to-left" } });
    expect(pages(grids(container)[1]!)).toEqual([]);
    expect(screen.queryByRole("button", { name: "Download" })).toBeNull();
    expect(names(pages(grids(container)[0]!)), "the sheets stay").toEqual(["Page 1", "Page 2"]);

    act(() => notify.remove());
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    expect(screen.queryByText("Already cropped!")).toBeNull();
    expect(await pictures(grids(container)[1]!)).toHaveLength(4);
    expect(engineState.splitOptions).toEqual([
      { readingOrder: "left-to-right", keepSinglePages: false, booklet: false, cutOffsetMm: 0, sheetCutOffsetsMm: {} },
      { readingOrder: "right-to-left", keepSinglePages: false, booklet: false, cutOffsetMm: 0, sheetCutOffsetsMm: {} },
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Already cropped!");
  });

  it("draw the cut over every sheet that will be split, where it will fall", async () => {
    const { container } = render(<SplitPanel />);
    await loadFile("scan.pdf", "pages=3 portrait=1");
    expect(cutLines(container)).toEqual(["50%", "50%", "50%"]);

    fireEvent.change(screen.getByRole("spinbutton", { name: "Cut position (mm)" }), { target: { value: "-10" } });
    const moved = cutLines(container);
    const landscape = 50 - ((10 * 72) / 25.4 / 842) * 100;
    const portrait = 50 - ((10 * 72) / 25.4 / 595) * 100;
    expect(moved.map((left) => Number.parseFloat(left))).toEqual([landscape, portrait, landscape].map((value) => expect.closeTo(value, 6)));

    fireEvent.click(screen.getByRole("checkbox", { name: "Keep single pages" }));
    expect(cutLines(container), "none over the upright page, which stays whole").toHaveLength(2);
  });

  it("each sheet's line is a slider of its own: the keyboard moves that sheet only, and the split takes it", async () => {
    render(<SplitPanel />);
    await loadFile("scan.pdf", "pages=3");
    const second = screen.getByRole("slider", { name: "Cut position of sheet 2" });
    expect([second.getAttribute("aria-valuemin"), second.getAttribute("aria-valuemax")]).toEqual(["-60", "60"]);
    for (const key of ["ArrowRight", "PageUp", "PageUp", "ArrowLeft", "ArrowLeft"]) fireEvent.keyDown(second, { key });
    expect(second.getAttribute("aria-valuenow")).toBe("19");
    expect(within(second).getByText("+19 mm")).toBeTruthy();

    // The common cut moves the sheets without a cut of their own.
    fireEvent.change(screen.getByRole("spinbutton", { name: "Cut position (mm)" }), { target: { value: "5" } });
    const values = () => screen.getAllByRole("slider").map((slider) => slider.getAttribute("aria-valuenow"));
    expect(values()).toEqual(["5", "19", "5"]);

    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    expect(engineState.splitOptions.at(-1)).toMatchObject({ cutOffsetMm: 5, sheetCutOffsetsMm: { 1: 19 } });

    // Home: back to the common cut, which takes the halves away as any change does.
    fireEvent.keyDown(second, { key: "Home" });
    expect(values()).toEqual(["5", "5", "5"]);
    expect(within(second).queryByText(/mm/)).toBeNull();
    expect(screen.queryByRole("button", { name: "Download" })).toBeNull();
  });

  it("find the cut on each sheet: the lines move to the gaps, say where none was found, and leave a moved line alone", async () => {
    render(<SplitPanel />);
    await loadFile("scan.pdf", "pages=3 gap0=-12 gap2=18.5");
    fireEvent.keyDown(screen.getByRole("slider", { name: "Cut position of sheet 3" }), { key: "ArrowLeft" });
    fireEvent.click(screen.getByRole("checkbox", { name: "Find the cut on each sheet" }));
    const sliders = () => screen.getAllByRole("slider");
    await waitFor(() => expect(sliders().map((slider) => slider.getAttribute("aria-valuetext"))).toEqual(["-12 mm", "0 mm, no gap found", "-1 mm"]));
    expect(sliders().map((slider) => slider.textContent)).toEqual(["-12 mm", "no gap found", "-1 mm"]);

    fireEvent.click(screen.getByRole("checkbox", { name: "Find the cut on each sheet" }));
    expect(sliders().map((slider) => slider.getAttribute("aria-valuenow"))).toEqual(["0", "0", "-1"]);
  });
});
