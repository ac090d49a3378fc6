// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { notify } from "../notifications/notify";
import { SplitPanel } from "./split-panel";

// The panel with the real notifications and a stand-in document layer: a "PDF"
// here is a text such as "pages=3", and a preview address names its page.
interface FakeDocument {
  pages: number;
  label: string;
}
let opened = 0;
vi.mock("../document/pdf-document", () => ({
  openPdfDocument(bytes: ArrayBuffer) {
    const text = new TextDecoder().decode(bytes);
    const pages = /^pages=(\d+)$/.exec(text);
    if (!pages) throw new Error("not a PDF document");
    return { pages: Number(pages[1]), label: `source${++opened}` };
  },
  countPages: (document: FakeDocument) => document.pages,
  saveToBlob: (document: FakeDocument, type: string) => new Blob([document.label], { type }),
  releaseDocument: vi.fn(),
}));
vi.mock("../document/preview", () => ({
  renderPagePreview: (index: number, document: FakeDocument) => `blob:${document.label}/page${index + 1}`,
}));
vi.mock("../document/split", () => ({
  splitToA4: (source: FakeDocument) => ({ pages: source.pages * 2, label: `${source.label}-split` }),
}));

const BUTTON_CLASS =
  "font-semibold bg-gradient-to-r from-[#FD8F2F] to-[#FD4D07] text-white py-3 px-6 my-10 rounded-xl shadow-lg transition-all duration-300 ease-in-out hover:scale-105 hover:rotate-3";

let downloads: { href: string; name: string; attached: boolean }[];

beforeEach(() => {
  opened = 0;
  downloads = [];
  // jsdom has no object addresses for blobs and does not follow links.
  URL.createObjectURL = vi.fn(() => `blob:download${downloads.length + 1}`);
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push({ href: this.href, name: this.download, attached: this.isConnected });
  });
});

afterEach(() => {
  cleanup();
  act(() => {
    notify.remove();
  });
  vi.restoreAllMocks();
});

const uploadInput = () => document.getElementById("upload") as HTMLInputElement;
const previews = (alt: RegExp = /^Page \d+$/) => screen.queryAllByRole("img", { name: alt });
const names = (images: HTMLElement[]) => images.map((image) => image.getAttribute("alt"));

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
    const label = screen.getByText("Upload PDF File");
    expect(label.tagName).toBe("LABEL");
    expect(label.getAttribute("for")).toBe("upload");
    expect(label.className).toBe(
      "cursor-pointer font-semibold bg-gradient-to-r from-[#FD8F2F] to-[#FD4D07] text-white py-3 px-6 my-10 rounded-xl shadow-lg",
    );
    expect(label.parentElement!.className).toBe("mb-8 hover:scale-105 hover:rotate-3 transition-all duration-300 ease-in-out");
    const input = uploadInput();
    expect([input.type, input.className, input.accept, input.multiple]).toEqual(["file", "hidden", ".pdf", false]);
    expect(screen.getByLabelText("Upload PDF File")).toBe(input);

    expect(screen.queryAllByRole("button")).toEqual([]);
    expect(previews()).toEqual([]);
    const grids = [...container.querySelectorAll(".grid")].map((grid) => grid.className);
    expect(grids).toEqual([
      "grid mx-4 md:grid-cols-2 gap-x-2 md:gap-x-4 gap-y-4 w-full md:mx-8",
      "grid mx-4 sm:grid-cols-2 md:grid-cols-4 md:mx-8 gap-x-2 md:gap-x-4 gap-y-4",
    ]);
    expect(document.querySelector(".min-w-\\[250px\\]"), "the notification host").not.toBeNull();
  });

  it("goes the whole road: previews, Crop, halves, Download", async () => {
    const { container } = render(<SplitPanel />);
    await loadFile("scan.pdf", "pages=3");

    expect(names(previews())).toEqual(["Page 1", "Page 2", "Page 3"]);
    expect(previews().map((image) => [image.getAttribute("src"), image.className])).toEqual([
      ["blob:source1/page1", ""],
      ["blob:source1/page2", ""],
      ["blob:source1/page3", ""],
    ]);
    const crop = screen.getByRole("button", { name: "Crop" });
    expect(crop.className).toBe(BUTTON_CLASS);
    expect(screen.queryByRole("button", { name: "Download" })).toBeNull();

    fireEvent.click(crop);
    await screen.findByText("Cropped successfully!");
    const [sourceGrid, splitGrid] = container.querySelectorAll(".grid");
    const halves = [...splitGrid.querySelectorAll("img")];
    expect(names(halves)).toEqual(["Page 1", "Page 2", "Page 3", "Page 4", "Page 5", "Page 6"]);
    expect(halves.every((image) => image.className === "h-[400px]")).toBe(true);
    expect(sourceGrid.querySelectorAll("img")).toHaveLength(3);

    const download = screen.getByRole("button", { name: "Download" });
    expect(download.className).toBe(BUTTON_CLASS);
    expect([...container.children].map((element) => element.textContent)).toContain("Download");
    fireEvent.click(download);
    fireEvent.click(download);
    expect(downloads).toEqual([
      { href: "blob:download1", name: "scan_A4.pdf", attached: false },
      { href: "blob:download2", name: "scan_A4.pdf", attached: false },
    ]);
    const saved = vi.mocked(URL.createObjectURL).mock.calls.map(([blob]) => (blob as Blob).type);
    expect(saved).toEqual(["application/pdf", "application/pdf"]);
  });

  it("clears both grids and both buttons as soon as a new file is chosen, and revokes their addresses", async () => {
    render(<SplitPanel />);
    await loadFile("a.pdf", "pages=2");
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    expect(previews()).toHaveLength(6);

    choose(new File(["pages=1"], "b.pdf"));
    expect(previews()).toEqual([]);
    expect(screen.queryAllByRole("button")).toEqual([]);
    expect(vi.mocked(URL.revokeObjectURL).mock.calls.map(([url]) => url).sort()).toEqual(
      [1, 2].map((n) => `blob:source1/page${n}`).concat([1, 2, 3, 4].map((n) => `blob:source1-split/page${n}`)).sort(),
    );

    await waitFor(() => expect(names(previews())).toEqual(["Page 1"]));
    expect(previews()[0].getAttribute("src")).toBe("blob:source2/page1");
  });

  it("keeps what it shows when the selection is emptied", async () => {
    render(<SplitPanel />);
    await loadFile("scan.pdf", "pages=2");
    choose();
    await screen.findByText("Please select a file!");
    expect(names(previews())).toEqual(["Page 1", "Page 2"]);
    expect(screen.getByRole("button", { name: "Crop" })).toBeTruthy();
  });

  it("shows nothing for a file that is not a PDF, and says why", async () => {
    render(<SplitPanel />);
    choose(new File(["hello"], "notes.pdf"));
    await screen.findByText("Failed to load PDF file: not a PDF document");
    expect(previews()).toEqual([]);
    expect(screen.queryAllByRole("button")).toEqual([]);
  });

  it("refuses a second Crop and keeps both grids", async () => {
    render(<SplitPanel />);
    await loadFile("scan.pdf", "pages=1");
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    fireEvent.click(screen.getByRole("button", { name: "Crop" }));
    await screen.findByText("Already cropped!");
    expect(previews()).toHaveLength(3);
  });
});
