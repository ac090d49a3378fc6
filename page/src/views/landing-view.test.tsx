// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { CREDIT_NAME, SOURCE_PAGE_URL } from "./credits";
import { LandingView } from "./landing-view";

// The panel has tests of its own and needs the PDF library; here it only has to stand in its place.
vi.mock("./split-panel", () => ({ SplitPanel: () => <div data-testid="split-panel" /> }));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("LandingView", () => {
  it("shows the title with the logo, the tagline, the panel and the footer credit, in that order", () => {
    const { container } = render(<LandingView />);
    const heading = screen.getByRole("heading", { level: 1 });
    expect(heading.textContent).toBe("Cleavio");
    expect(heading.className).toBe(
      "title flex flex-col justify-center text-2xl sm:text-3xl md:text-4xl lg:text-6xl select-none hover:scale-105 transform duration-300 font-extrabold text-transparent bg-clip-text bg-gradient-to-r from-[#FD8F2F] to-[#FD4D07] mb-6",
    );
    const logo = screen.getByRole("img", { name: "logosidebar-logo-light.svg" });
    expect(logo.className).toBe("h-12 md:h-20");
    expect(heading.firstChild).toBe(logo);

    const column = heading.parentElement!;
    expect(column.className).toBe("z-10 text-center flex flex-col items-center w-full");
    const [title, tagline, panel, footer] = [...column.children];
    expect(title).toBe(heading);
    expect(tagline.textContent).toBe("Crop PDF files from A3 to A4 size.");
    expect(tagline.className).toBe(
      "select-none text-sm sm:text-lg md:text-xl pb-10 max-w-[70vw] hover:scale-105 transform duration-300",
    );
    expect(panel).toBe(screen.getByTestId("split-panel"));
    expect(footer.className).toBe("text-sm text-gray-500 text-center mt-16 select-none hover:scale-105 transform duration-300");

    const outer = container.firstElementChild!;
    expect(outer.className).toBe(
      "relative min-h-screen w-full bg-gradient-to-b from-blue-100 to-white flex flex-col items-center justify-center p-4",
    );
    expect([...outer.children].map((child) => child.className)).toEqual([
      "absolute inset-0 z-0 opacity-50",
      "absolute inset-0 z-0 overflow-hidden",
      "z-10 text-center flex flex-col items-center w-full",
      "absolute top-10 left-10 w-20 h-20 border-4 border-blue-300 rounded-full opacity-50",
      "absolute bottom-10 right-10 w-16 h-16 bg-[#fd4d0772] rounded-lg animate-bounce opacity-50",
      "absolute top-1/4 right-1/4 w-12 h-12 bg-yellow-300 rounded-full opacity-50",
    ]);
  });

  it("credits the contributors with a link to the source page that opens apart", () => {
    render(<LandingView />);
    const thanks = screen.getByText(/^Made with/);
    expect(thanks.className).toBe("mr-2");
    // The heart is U+2764 with the emoji presentation selector U+FE0F.
    expect(thanks.textContent).toBe("Made with \u2764\uFE0F by");

    const link = screen.getByRole("link", { name: CREDIT_NAME });
    expect(link.getAttribute("href")).toBe(SOURCE_PAGE_URL);
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.className).toBe("hover:underline");
    expect(screen.getByText(CREDIT_NAME).className).toBe("text-[#FD4D07] ml-2");

    const mark = link.querySelector("svg")!;
    expect(mark.namespaceURI).toBe("http://www.w3.org/2000/svg");
    expect(mark.getAttribute("class")).toBe("inline-block text-xl mb-1");
    expect(mark.getAttribute("viewBox")).toBe("64 64 896 896");
    expect(mark.getAttribute("aria-hidden")).toBe("true");
    expect(mark.getAttribute("focusable")).toBe("false");
    expect(mark.getAttribute("fill")).toBe("currentColor");
    expect(mark.querySelectorAll("path")).toHaveLength(1);
  });

  it("draws a faint grid of 10-unit cells", () => {
    const { container } = render(<LandingView />);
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
    const { container, rerender } = render(<LandingView />);
    const blobLayer = container.querySelector(".overflow-hidden")!;
    const looks = () => [...blobLayer.children].map((blob) => (blob as HTMLElement).style.cssText);
    const first = looks();
    expect(first).toHaveLength(5);
    expect(random).toHaveBeenCalledTimes(35);
    for (const blob of blobLayer.children) {
      expect(blob.className).toBe("absolute rounded-full mix-blend-multiply filter blur-xl opacity-70 animate-float");
    }

    rerender(<LandingView />);
    expect(looks()).toEqual(first);
    expect(random).toHaveBeenCalledTimes(35);
  });
});
