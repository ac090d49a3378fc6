// @vitest-environment jsdom
import { cleanup, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { CREDIT_NAME, SOURCE_PAGE_URL } from "./credits";
import { browserFacilities, pageNotifications } from "../workflow/browser-facilities";
import { SplitWorkflow } from "../workflow/split-workflow";
import { fakeEngine } from "../workflow/test-fixtures/fake-engine";
import { LandingView } from "./landing-view";

// The panel is drawn as a stand-in below; its workflow is never used.
const workflow = new SplitWorkflow({ engine: fakeEngine().engine, notify: pageNotifications, page: browserFacilities });

// The panel has tests of its own and needs the PDF library; here it only has to stand in its place.
vi.mock("./split-panel", () => ({ SplitPanel: () => <div data-testid="split-panel" /> }));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** Whether `first` comes before `second` in reading order. */
const precedes = (first: Node, second: Node) => Boolean(first.compareDocumentPosition(second) & Node.DOCUMENT_POSITION_FOLLOWING);

describe("LandingView", () => {
  it("shows the title with the logo, the tagline, the panel and the footer credit, in that order", () => {
    render(<LandingView workflow={workflow} />);
    const heading = screen.getByRole("heading", { level: 1 });
    expect(heading.textContent).toBe("Cleavio");
    // The logo is the title's first part, and says what it shows.
    const logo = within(heading).getByRole("img", { name: "An A3 sheet opening into two A4 halves along a dashed cut" });
    expect(heading.firstChild).toBe(logo);
    expect(screen.getAllByRole("heading")).toEqual([heading]);

    const tagline = screen.getByText("Crop PDF files from A3 to A4 size.");
    const panel = screen.getByTestId("split-panel");
    const footer = screen.getByText(/^Made with/);
    expect(precedes(heading, tagline)).toBe(true);
    expect(precedes(tagline, panel)).toBe(true);
    expect(precedes(panel, footer)).toBe(true);
    // Nothing else on the landing view speaks: the background is decoration.
    expect(screen.getAllByRole("img")).toEqual([logo]);
    expect(screen.getAllByRole("link")).toHaveLength(1);
  });

  it("credits the contributors with a link to the source page that opens apart", () => {
    render(<LandingView workflow={workflow} />);
    // The heart is U+2764 with the emoji presentation selector U+FE0F.
    expect(screen.getByText(/^Made with/).textContent).toBe("Made with \u2764\uFE0F by");

    const link = screen.getByRole("link", { name: CREDIT_NAME });
    expect(link.getAttribute("href")).toBe(SOURCE_PAGE_URL);
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.textContent).toBe(CREDIT_NAME);

    // The code host's mark stands before the name, drawn and hidden from assistive technology.
    const mark = link.querySelector("svg")!;
    expect(mark.namespaceURI).toBe("http://www.w3.org/2000/svg");
    expect(mark.getAttribute("viewBox")).toBe("64 64 896 896");
    expect(mark.getAttribute("aria-hidden")).toBe("true");
    expect(mark.getAttribute("focusable")).toBe("false");
    expect(mark.getAttribute("fill")).toBe("currentColor");
    expect(mark.querySelectorAll("path")).toHaveLength(1);
  });

  it("draws a faint grid of 10-unit cells", () => {
    const { container } = render(<LandingView workflow={workflow} />);
    const pattern = container.querySelector("pattern#grid")!;
    expect(pattern.namespaceURI).toBe("http://www.w3.org/2000/svg");
    expect(Object.fromEntries(["width", "height", "patternUnits"].map((name) => [name, pattern.getAttribute(name)]))).toEqual({
      width: "10",
      height: "10",
      patternUnits: "userSpaceOnUse",
    });
    const path = pattern.querySelector("path")!;
    expect([path.getAttribute("d"), path.getAttribute("stroke"), path.getAttribute("stroke-width")]).toEqual([
      "M 10 0 L 0 0 0 10",
      "rgba(0,0,0,0.05)",
      "0.5",
    ]);
    expect(container.querySelector("rect")!.getAttribute("fill")).toBe("url(#grid)");
  });

  it("draws the blobs once and keeps them through later renders", () => {
    const random = vi.spyOn(Math, "random");
    const { rerender } = render(<LandingView workflow={workflow} />);
    const blobLayer = screen.getByTestId("background-blobs");
    const looks = () => [...blobLayer.children].map((blob) => (blob as HTMLElement).style.cssText);
    const first = looks();
    expect(first).toHaveLength(5);
    expect(first.every((look) => look !== "")).toBe(true);
    expect(random).toHaveBeenCalledTimes(35);

    rerender(<LandingView workflow={workflow} />);
    expect(looks()).toEqual(first);
    expect(random).toHaveBeenCalledTimes(35);
  });
});
