import { memo, useCallback, useEffect, useRef, useSyncExternalStore, type CSSProperties, type ReactNode } from "react";

import type { PreviewSet } from "../workflow/preview-set";
import type { PageSize } from "../model/page-size";

// How far beyond the visible area a page counts as near: one screen above and
// below, so that scrolling finds the next pictures ready.
const NEAR_MARGIN = "100% 0px";

/**
 * The pictures of a document's pages, one element per page from the start,
 * each sized to its page's proportions so that nothing moves when the
 * pictures arrive. A picture is asked for when its element comes near the
 * visible area, at the size it is displayed times the device pixel ratio.
 */
export function PreviewGrid({
  previews,
  label,
  className,
  imageClassName,
  maxHeight,
  overlay,
}: {
  previews: PreviewSet | null;
  /** What the grid holds, as assistive technology announces it (and tests find it). */
  label: string;
  className: string;
  /** "w-full" for images as wide as their column. */
  imageClassName: string;
  /**
   * The most an image may be tall, in CSS pixels: it is then as wide as its
   * column or as wide as this height allows, whichever is less, and keeps
   * its page's proportions either way.
   */
  maxHeight?: number;
  /**
   * Drawn over each picture, in a box exactly its size (for pictures as wide
   * as their column); with it, each picture stands in a box of its own.
   */
  overlay?: (index: number, page: PageSize) => ReactNode;
}) {
  const elements = useRef(new Map<number, Element>());
  const region = useRef<HTMLDivElement>(null);
  // Sizes that opening only guessed are corrected as they come.
  const subscribe = useCallback((listener: () => void) => previews?.subscribe(listener) ?? (() => {}), [previews]);
  const pages = useSyncExternalStore(subscribe, () => previews?.pages ?? null);

  useEffect(() => {
    if (previews === null) return;
    const near = new Set<number>();
    // The page scrolls inside an element of its own (see the stylesheet): the
    // pages near its view are the ones to draw ahead.
    const scroller = scrollingAncestor(region.current);
    const onScreen = (box: DOMRectReadOnly) => {
      const view = scroller?.getBoundingClientRect() ?? { top: 0, bottom: window.innerHeight };
      return box.bottom > view.top && box.top < view.bottom;
    };
    const want = (index: number) => {
      const element = elements.current.get(index);
      if (!element) return;
      const box = element.getBoundingClientRect();
      previews.want(index, previewScale(box.width, previews.pages[index]!.width), onScreen(box));
    };
    const isOnScreen = (entry: IntersectionObserverEntry) => entry.isIntersecting && onScreen(entry.boundingClientRect);
    const observer = new IntersectionObserver(
      (entries) => {
        // Visible pages first: the engine takes more urgent requests first
        // only among those it has not started.
        const sorted = [...entries].sort((a, b) => Number(isOnScreen(b)) - Number(isOnScreen(a)));
        for (const entry of sorted) {
          const index = Number((entry.target as HTMLElement).dataset.page);
          if (entry.isIntersecting) {
            near.add(index);
            want(index);
          } else {
            near.delete(index);
            previews.unwant(index);
          }
        }
      },
      { root: scroller, rootMargin: NEAR_MARGIN },
    );
    for (const element of elements.current.values()) observer.observe(element);
    // A larger window shows the pictures larger; those near are made again, sharper.
    const resized = () => near.forEach(want);
    window.addEventListener("resize", resized);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", resized);
    };
  }, [previews]);

  return (
    <div ref={region} role="region" aria-label={label} className={className}>
      {previews !== null && pages?.map((page, index) => {
        const picture = (
          <PagePreview
            key={index}
            previews={previews}
            index={index}
            page={page}
            maxHeight={maxHeight}
            className={imageClassName}
            elements={elements.current}
          />
        );
        if (!overlay) return picture;
        return (
          <div key={index} className="relative self-start">
            {picture}
            {overlay(index, page)}
          </div>
        );
      })}
    </div>
  );
}

/** The nearest element around `element` that scrolls its content; null for the document. */
function scrollingAncestor(element: Element | null): Element | null {
  for (let at = element?.parentElement ?? null; at !== null && at !== document.body; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at);
    if (overflowY === "auto" || overflowY === "scroll") return at;
  }
  return null;
}

/**
 * Pixels per point for a page `pointsWide` wide shown `cssWide` CSS pixels
 * wide: the displayed size times the device pixel ratio, and never more than
 * one CSS pixel per point (72 dpi) times that ratio. The extra pixel covers
 * the library's rounding of the picture's edges.
 */
export function previewScale(cssWide: number, pointsWide: number): number {
  const ratio = window.devicePixelRatio || 1;
  if (!(pointsWide > 0) || !(cssWide > 0)) return ratio;
  return Math.min(ratio, (cssWide * ratio + 1) / pointsWide);
}

// Memoised: the grid renders again whenever what it draws over the pictures
// changes (a cut line moving on each sheet in turn), and a picture that has
// not changed need not render with it.
const PagePreview = memo(function PagePreview({
  previews,
  index,
  page,
  maxHeight,
  className,
  elements,
}: {
  previews: PreviewSet;
  index: number;
  page: PageSize;
  maxHeight: number | undefined;
  className: string;
  /** Where the grid finds each page's element, by page. */
  elements: Map<number, Element>;
}) {
  const subscribe = useCallback((listener: () => void) => previews.subscribe(listener), [previews]);
  const status = useSyncExternalStore(subscribe, () => previews.status(index));
  const register = useCallback(
    (element: Element | null) => {
      if (element) elements.set(index, element);
      else elements.delete(index);
    },
    [elements, index],
  );
  // The page's proportions, and where the height is limited, the width that keeps them.
  const size: CSSProperties = {
    aspectRatio: `${page.width} / ${page.height}`,
    ...(maxHeight === undefined ? {} : { width: `min(100%, ${(maxHeight * page.width) / page.height}px)` }),
  };
  const label = `Page ${index + 1}`;
  if (status.state === "failed") {
    return (
      <div
        ref={register}
        data-page={index}
        role="img"
        aria-label={label}
        className={`${className} preview-failed flex items-center justify-center text-sm`}
        style={size}
      >
        Preview failed
      </div>
    );
  }
  return (
    <img
      ref={register}
      data-page={index}
      src={status.state === "ready" ? status.url : undefined}
      alt={label}
      className={`${className} bg-white`}
      style={size}
    />
  );
});
