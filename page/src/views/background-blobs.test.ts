import { describe, expect, it } from "vitest";

import { drawBlobStyles } from "./background-blobs";

/** A source that gives 0, 1/35, 2/35, ... so every draw can be traced back to its position. */
function counting() {
  let calls = 0;
  const random = () => calls++ / 35;
  return { random, calls: () => calls };
}

describe("drawBlobStyles", () => {
  it("draws seven numbers per blob, blob 0 first, in the order red, green, blue, width, height, left, top", () => {
    const source = counting();
    const styles = drawBlobStyles(source.random);
    expect(source.calls()).toBe(35);

    const value = (draw: number) => draw / 35;
    styles.forEach((style, blob) => {
      const first = blob * 7;
      expect(style.backgroundColor).toBe(
        `rgba(${value(first) * 255}, ${value(first + 1) * 255}, ${value(first + 2) * 255}, 0.3)`,
      );
      expect(style.width).toBe(`${value(first + 3) * 10 + 5}rem`);
      expect(style.height).toBe(`${value(first + 4) * 10 + 5}rem`);
      expect(style.left).toBe(`${value(first + 5) * 100}%`);
      expect(style.top).toBe(`${value(first + 6) * 100}%`);
    });
  });

  it.each([
    { name: "lowest draw", draw: 0, size: "5rem", place: "0%", channel: "0" },
    { name: "highest draw", draw: 0.999, size: "14.99rem", place: "99.9%", channel: "254.745" },
  ])("$name keeps sizes in 5-15rem, places in 0-100% and colours unrounded", ({ draw, size, place, channel }) => {
    const [style] = drawBlobStyles(() => draw);
    expect(style).toMatchObject({
      width: size,
      height: size,
      left: place,
      top: place,
      backgroundColor: `rgba(${channel}, ${channel}, ${channel}, 0.3)`,
    });
  });

  it("delays each blob's animation by half a second per index", () => {
    expect(drawBlobStyles(Math.random).map((style) => style.animationDelay)).toEqual(["0s", "0.5s", "1s", "1.5s", "2s"]);
  });
});
