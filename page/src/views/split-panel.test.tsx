// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { notify } from "../notifications/notify";
import { browserFacilities, pageNotifications } from "../workflow/browser-facilities";
import { SplitWorkflow } from "../workflow/split-workflow";
import { fakeEngine, type Faults } from "../workflow/test-fixtures/fake-engine";
import { SplitPanel } from "./split-panel";

// The panel with the real notifications, the real workflow and preview logic,
// and the workflow's stand-in engine (see fake-engine for what its "files"
// say); a picture names its document and page.
let fake: ReturnType<typeof fakeEngine>;

function renderPanel(faults: Faults = {}) {
  fake = fakeEngine(faults);
  const workflow = new SplitWorkflow({ engine: fake.engine, notify: pageNotifications, page: browserFacilities });
  return render(<SplitPanel workflow={workflow} />);
}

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

const uploadInput = () => screen.getByLabelText("Upload PDF File", { selector: "input" }) as HTMLInputElement;
const buttonNames = () => screen.queryAllByRole("button").map((button) => button.textContent);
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
    const { container } = renderPanel();
    const input = uploadInput();
    expect([input.type, input.accept, input.multiple]).toEqual(["file", ".pdf", true]);
    expect(buttonNames()).toEqual(["Upload PDF File"]);
    expect(screen.queryAllByRole("img")).toEqual([]);
    expect(grids(container)).toHaveLength(2);
  });

  it("goes the whole road: previews, Crop, halves, Download", async () => {
    const { container } = renderPanel();
    await loadFile("scan.pdf", "pages=3");
    const [sourceGrid, splitGrid] = grids(container);
    expect(names(pages(sourceGrid!))).toEqual(["Page 1", "Page 2", "Page 3"]);
    // Each place is sized to its page before its picture comes.
    expect(pages(sourceGrid!).map((image) => image.style.aspectRatio)).toEqual(Array(3).fill("842 / 595"));
    expect(await pictures(sourceGrid!)).toEqual(["source#1/1", "source#1/2", "source#1/3"]);
    expect(screen.queryByRole("button", { name: "Download" })).toBeNull();
    // The button of the next step stands in the band at the window's foot.
    const inBand = () => [...container.querySelectorAll(".next-band button")].map((button) => button.textContent);
    expect(inBand()).toEqual(["Crop"]);

    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    expect(names(pages(splitGrid!))).toEqual(["Page 1", "Page 2", "Page 3", "Page 4", "Page 5", "Page 6"]);
    expect(await pictures(splitGrid!)).toEqual([1, 2, 3, 4, 5, 6].map((n) => `split-of-source#1/${n}`));
    expect(inBand()).toEqual(["Download"]);

    const download = screen.getByRole("button", { name: "Download" });
    fireEvent.click(download);
    await waitFor(() => expect(downloads).toHaveLength(1));
    fireEvent.click(download);
    await waitFor(() => expect(downloads).toHaveLength(2));
    expect(downloads.map((d) => d.name)).toEqual(["scan_A4.pdf", "scan_A4.pdf"]);
    // The chosen file itself, then the update the engine saved.
    expect(await Promise.all(downloads.map((d) => readText(addresses.get(d.href)!)))).toEqual([
      "pages=3\n%saved split-of-source#1",
      "pages=3\n%saved split-of-source#1",
    ]);
  });

  it("takes the keyboard along: Control+O and the choose button open the chooser, then Crop and Download get focus", async () => {
    renderPanel();
    const opened = vi.spyOn(uploadInput(), "click").mockImplementation(() => {});
    const chooseButton = screen.getByRole("button", { name: "Upload PDF File" });
    fireEvent.click(chooseButton);
    fireEvent.keyDown(document.body, { key: "o", ctrlKey: true });
    fireEvent.keyDown(document.body, { key: "o" });
    fireEvent.keyDown(document.body, { key: "O", ctrlKey: true, shiftKey: true });
    expect(opened).toHaveBeenCalledTimes(2);
    opened.mockRestore();

    chooseButton.focus();
    await loadFile("scan.pdf", "pages=2");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Crop" })));
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Download" })));

    // A control the user went to meanwhile keeps the focus.
    const readingOrder = screen.getByLabelText("Reading order");
    readingOrder.focus();
    choose(new File(["pages=1"], "b.pdf"));
    await screen.findByRole("button", { name: "Crop" });
    await screen.findAllByText("Loaded successfully!");
    expect(document.activeElement).toBe(readingOrder);
  });

  it("shows that Download is at work, and ignores presses meanwhile", async () => {
    renderPanel();
    await loadFile("scan.pdf", "pages=1");
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    const download = screen.getByRole("button", { name: "Download" });
    expect(download.getAttribute("aria-busy")).toBe("false");

    fake.holdCalls();
    fireEvent.click(download);
    await waitFor(() => expect(download.getAttribute("aria-busy")).toBe("true"));
    fireEvent.click(download);
    fake.holdCalls(false);
    await act(() => fake.finishHeld());
    await waitFor(() => expect(download.getAttribute("aria-busy")).toBe("false"));
    expect(downloads).toHaveLength(1);
  });

  it("marks a page whose preview failed, says so once, and goes on", async () => {
    const { container } = renderPanel();
    await loadFile("scan.pdf", "pages=3 preview-error=1");
    const [sourceGrid] = grids(container);
    expect(await pictures(sourceGrid!)).toEqual(["source#1/1", "Preview failed", "source#1/3"]);
    expect(names(pages(sourceGrid!))).toEqual(["Page 1", "Page 2", "Page 3"]);
    expect(await screen.findAllByText("Failed to render page 2: cannot render page 1")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
  });

  it("clears both grids and both buttons as soon as a new file is chosen, and revokes their addresses", async () => {
    const { container } = renderPanel();
    await loadFile("a.pdf", "pages=2");
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    await pictures(grids(container)[1]!);
    expect(addresses.size).toBe(6);

    choose(new File(["pages=1"], "b.pdf"));
    expect(screen.queryAllByRole("img")).toEqual([]);
    expect(buttonNames()).toEqual(["Upload PDF File"]);
    expect(addresses.size).toBe(0);
    await waitFor(() => expect(pages(grids(container)[0]!)).toHaveLength(1));
    expect(await pictures(grids(container)[0]!)).toEqual(["source#2/1"]);
  });

  it("keeps what it shows when the selection is emptied", async () => {
    renderPanel();
    await loadFile("scan.pdf", "pages=2");
    choose();
    await screen.findByText("Please select a file!");
    expect(names(screen.getAllByRole("img"))).toEqual(["Page 1", "Page 2"]);
    expect(screen.getByRole("button", { name: "Crop" })).toBeTruthy();
  });

  it("shows nothing for a file that is not a PDF, and says why", async () => {
    renderPanel();
    choose(new File(["hello"], "notes.pdf"));
    await screen.findByText("Failed to load PDF file: not a PDF document");
    expect(screen.queryAllByRole("img")).toEqual([]);
    expect(buttonNames()).toEqual(["Upload PDF File"]);
  });

  it("says so when a document has no pages, instead of claiming success", async () => {
    renderPanel();
    choose(new File(["pages=0"], "empty.pdf"));
    await screen.findByText("This PDF has no pages.");
    expect(screen.queryByText("Loaded successfully!")).toBeNull();
    expect(buttonNames()).toEqual(["Upload PDF File"]);
  });

  it("lists the PDFs dropped together, names what it left out, and crops and saves them all", async () => {
    const { container } = renderPanel();
    const drop = new Event("drop", { bubbles: true, cancelable: true });
    const dropped = [new File(["pages=2"], "first.pdf"), new File(["text"], "notes.txt"), new File(["pages=5"], "second.pdf")];
    Object.defineProperty(drop, "dataTransfer", { value: { types: ["Files"], files: dropped } });
    act(() => void document.body.dispatchEvent(drop));
    expect(drop.defaultPrevented).toBe(true);
    await screen.findByText("This file is not PDF and was left out: notes.txt");

    const list = screen.getByRole("list", { name: "Chosen files" });
    const row = (name: RegExp) => within(list).getByRole("button", { name });
    await waitFor(() => expect(within(list).getAllByText("Loaded")).toHaveLength(2));
    expect(row(/first\.pdf/).textContent).toBe("first.pdf2 sheetsLoaded");
    expect(row(/first\.pdf/).getAttribute("aria-current")).toBe("true");
    expect((await pictures(grids(container)[0]!)).map((text) => text?.replace(/#\d+/, ""))).toEqual(["source/1", "source/2"]);

    fireEvent.click(row(/second\.pdf/));
    expect(row(/second\.pdf/).getAttribute("aria-current")).toBe("true");
    expect(screen.getByText("Showing second.pdf")).toBeTruthy();
    await waitFor(() => expect(pages(grids(container)[0]!)).toHaveLength(5));

    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await waitFor(() => expect(within(list).getAllByText("Cropped")).toHaveLength(2));
    expect(pages(grids(container)[1]!), "the shown file's halves").toHaveLength(10);
    fireEvent.click(screen.getByRole("button", { name: "Download" }));
    await waitFor(() => expect(downloads.map((d) => d.name)).toEqual(["first_A4.pdf", "second_A4.pdf"]));
    // A browser names the file itself: the row does not claim to know the name on disk.
    expect(within(list).getByText("Downloaded as second_A4.pdf (your browser may have renamed it)")).toBeTruthy();
  });

  it("says so when the document library cannot start", async () => {
    renderPanel({ startError: "no WebAssembly here" });
    await screen.findByText("Failed to start the document library: no WebAssembly here");
    expect(uploadInput()).toBeTruthy();
  });
});

describe("SplitPanel's options", () => {
  const readingOrder = () => screen.getByRole("combobox", { name: "Reading order" });
  const cutLines = (container: HTMLElement) =>
    [...grids(container)[0]!.querySelectorAll<HTMLElement>("[data-cut-line]")].map((line) => line.style.left);

  it("start at the defaults, and a change after Crop takes the halves and Download away until Crop makes them anew", async () => {
    const { container } = renderPanel();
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
    expect(fake.splitOptions).toEqual([
      { readingOrder: "left-to-right", keepSinglePages: false, booklet: false, cutOffsetMm: 0, sheetCutOffsetsMm: {} },
      { readingOrder: "right-to-left", keepSinglePages: false, booklet: false, cutOffsetMm: 0, sheetCutOffsetsMm: {} },
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Already cropped!");
  });

  it("draw the cut over every sheet that will be split, where it will fall", async () => {
    const { container } = renderPanel();
    await loadFile("scan.pdf", "pages=3 portrait=1");
    expect(cutLines(container)).toEqual(["50%", "50%", "50%"]);

    fireEvent.change(screen.getByRole("spinbutton", { name: "Cut position (mm)" }), { target: { value: "-10" } });
    const moved = cutLines(container);
    const landscape = 50 - ((10 * 72) / 25.4 / 842) * 100;
    const portrait = 50 - ((10 * 72) / 25.4 / 595) * 100;
    expect(moved.map((left) => Number.parseFloat(left))).toEqual([landscape, portrait, landscape].map((value) => expect.closeTo(value, 6)));

    fireEvent.click(screen.getByRole("checkbox", { name: "Keep single pages" }));
    expect(cutLines(container), "none over the upright page, which stays whole").toHaveLength(2);
    const upright = screen.getByRole("checkbox", { name: "Keep sheet 2 whole" }) as HTMLInputElement;
    expect([upright.checked, upright.disabled], "its own box says so, and is not for changing").toEqual([true, true]);
  });

  it("each sheet's line is a slider of its own: the keyboard moves that sheet only, and the split takes it", async () => {
    renderPanel();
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
    expect(fake.splitOptions.at(-1)).toMatchObject({ cutOffsetMm: 5, sheetCutOffsetsMm: { 1: 19 } });

    // Home: back to the common cut, which takes the halves away as any change does.
    fireEvent.keyDown(second, { key: "Home" });
    expect(values()).toEqual(["5", "5", "5"]);
    expect(within(second).queryByText(/mm/)).toBeNull();
    expect(screen.queryByRole("button", { name: "Download" })).toBeNull();
  });

  it("find the cut on each sheet: the lines move to the gaps, say where none was found, and leave a moved line alone", async () => {
    renderPanel();
    await loadFile("scan.pdf", "pages=3 gap0=-12 gap2=18.5");
    fireEvent.keyDown(screen.getByRole("slider", { name: "Cut position of sheet 3" }), { key: "ArrowLeft" });
    fireEvent.click(screen.getByRole("checkbox", { name: "Find the cut on each sheet" }));
    const sliders = () => screen.getAllByRole("slider");
    await waitFor(() => expect(sliders().map((slider) => slider.getAttribute("aria-valuetext"))).toEqual(["-12 mm", "0 mm, no gap found", "-1 mm"]));
    expect(sliders().map((slider) => slider.textContent)).toEqual(["-12 mm", "no gap found", "-1 mm"]);

    fireEvent.click(screen.getByRole("checkbox", { name: "Find the cut on each sheet" }));
    expect(sliders().map((slider) => slider.getAttribute("aria-valuenow"))).toEqual(["0", "0", "-1"]);
  });
  it("checks every cut against the sheets' ink: the lines and the summary say which, and Crop asks once", async () => {
    const { container } = renderPanel();
    // Ink across the middle of sheets 2 and 4; no gap on sheet 1; sheet 4's gap moves its cut out of the ink.
    await loadFile("scan.pdf", "pages=4 ink1=-5:5 ink3=-5:5 gap0=none gap1=0 gap2=0 gap3=8");
    const summary = () => screen.queryByRole("region", { name: "Cuts to look at" });
    await waitFor(() => expect(summary()?.textContent).toBe("2 sheets are cut through text:24"));
    const second = screen.getByRole("slider", { name: "Cut position of sheet 2" });
    expect(second.getAttribute("aria-valuetext")).toBe("0 mm, through text");

    // A number of the summary brings its sheet's line to the keyboard.
    fireEvent.click(within(summary()!).getByRole("button", { name: "Show sheet 4" }));
    expect(document.activeElement).toBe(screen.getByRole("slider", { name: "Cut position of sheet 4" }));

    // A cut moved by hand, or found, out of the ink is checked anew at once.
    for (let step = 0; step < 6; step++) fireEvent.keyDown(second, { key: "ArrowRight" });
    expect(second.getAttribute("aria-valuetext")).toBe("+6 mm");
    fireEvent.click(screen.getByRole("checkbox", { name: "Find the cut on each sheet" }));
    await waitFor(() => expect(summary()?.textContent).toBe("No gap found on 1 sheet:1"));

    // The common cut moved into the ink flags the sheets that follow it; Crop asks before cutting them.
    fireEvent.click(screen.getByRole("checkbox", { name: "Find the cut on each sheet" }));
    fireEvent.keyDown(second, { key: "Home" });
    const crop = screen.getByRole("button", { name: "Crop" });
    fireEvent.click(crop);
    const question = await screen.findByRole("alertdialog", { name: "Cut through text?" });
    expect(question.textContent).toContain("The cuts of sheets 2, 4 run through text");
    expect(document.activeElement).toBe(within(question).getByRole("button", { name: "Cancel" }));
    fireEvent.keyDown(question, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(fake.splitOptions).toEqual([]);
    expect(screen.queryByText("Cropped successfully!")).toBeNull();

    fireEvent.click(crop);
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Crop anyway" }));
    await screen.findByText("Cropped successfully!");
    expect(fake.splitOptions).toHaveLength(1);
    expect(grids(container)[1]!.querySelectorAll("img")).toHaveLength(8);
  });
});

describe("SplitPanel's choices on each sheet and each half", () => {
  const sliders = () => screen.queryAllByRole("slider").map((slider) => slider.getAttribute("aria-label"));
  const keptWhole = () =>
    screen.getAllByRole("checkbox", { name: /^Keep sheet \d+ whole$/ }).map((box) => (box as HTMLInputElement).checked);

  it("keep a sheet whole: its line goes, Shift-click takes a range, and the split keeps them whole", async () => {
    const { container } = renderPanel();
    await loadFile("scan.pdf", "pages=5");
    expect(keptWhole()).toEqual([false, false, false, false, false]);

    fireEvent.click(screen.getByRole("checkbox", { name: "Keep sheet 1 whole" }));
    expect(keptWhole()).toEqual([true, false, false, false, false]);
    expect(sliders()).toEqual(["Cut position of sheet 2", "Cut position of sheet 3", "Cut position of sheet 4", "Cut position of sheet 5"]);
    // From the sheet clicked last to this one, with Shift.
    fireEvent.click(screen.getByRole("checkbox", { name: "Keep sheet 4 whole" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Keep sheet 2 whole" }), { shiftKey: true });
    expect(keptWhole()).toEqual([true, true, true, true, false]);
    expect(sliders()).toEqual(["Cut position of sheet 5"]);

    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    expect(fake.splitOptions.at(-1)?.sheetsKeptWhole).toEqual([0, 1, 2, 3]);

    // Cut again: the line comes back, and the halves made with the sheet whole go.
    fireEvent.click(screen.getByRole("checkbox", { name: "Keep sheet 3 whole" }));
    expect(sliders()).toEqual(["Cut position of sheet 3", "Cut position of sheet 5"]);
    expect(screen.queryByRole("button", { name: "Download" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    expect(fake.splitOptions.at(-1)?.sheetsKeptWhole).toEqual([0, 1, 3]);
    expect(grids(container)).toHaveLength(2);
  });

  it("untouched, the split is asked for as before: no sheet kept whole, nothing left out", async () => {
    renderPanel();
    await loadFile("scan.pdf", "pages=2 blank=1");
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    expect(fake.splitOptions.at(-1)).not.toHaveProperty("sheetsKeptWhole");
    expect(screen.queryByText("blank: left out")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Download" }));
    await waitFor(() => expect(downloads).toHaveLength(1));
    expect(fake.saves.at(-1)).toEqual({ label: "split-of-source#1", argumentCount: 1 });
  });

  it("leave out blank pages: blank halves are marked, a click keeps one, and Download leaves out the rest", async () => {
    const { container } = renderPanel();
    await loadFile("scan.pdf", "pages=3 blank=1,4,5");
    fireEvent.click(screen.getByRole("checkbox", { name: "Leave out blank pages" }));
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Cropped successfully!");
    const [, splitGrid] = grids(container);
    await waitFor(() => expect(within(splitGrid!).getAllByText("blank: left out")).toHaveLength(3));

    fireEvent.click(within(splitGrid!).getAllByText("blank: left out")[1]!);
    expect(within(splitGrid!).getAllByText("blank: left out")).toHaveLength(2);
    expect(within(splitGrid!).getByText("blank: kept")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Download" }));
    await waitFor(() => expect(downloads).toHaveLength(1));
    expect(fake.saves.at(-1)?.options).toEqual({ removeHiddenContent: false, pagesLeftOut: [1, 5] });

    // Switched off, nothing is marked or left out.
    fireEvent.click(screen.getByRole("checkbox", { name: "Leave out blank pages" }));
    expect(within(splitGrid!).queryByText(/^blank:/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Download" }));
    await waitFor(() => expect(downloads).toHaveLength(2));
    expect(fake.saves.at(-1)?.options).toBeUndefined();
  });
});
