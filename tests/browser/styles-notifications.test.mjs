// The stylesheet's computed values and the notifications' stacking and motion,
// in Chromium, on a small page of their own (page/test-page) that carries the
// real stylesheet and notification host and nothing else. That page is built
// into out/test-page here and served by a throwaway static server; it is never
// part of the asset table.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFile } from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { launchChromium, repoRoot, waitFor } from "./lib/harness.mjs";

const pageDir = path.join(repoRoot, "page");
const siteDir = path.join(repoRoot, "out/test-page");
const contentTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" };

function buildTestPage() {
  const vite = path.join(pageDir, "node_modules/vite/bin/vite.js");
  const result = spawnSync(process.execPath, [vite, "build", "--config", "vite.test-page.config.ts"], {
    cwd: pageDir,
    encoding: "utf8",
  });
  assert.equal(result.status, 0, `test page build failed:\n${result.stdout}\n${result.stderr}`);
}

async function serveTestPage() {
  const server = http.createServer(async (request, response) => {
    const urlPath = new URL(request.url, "http://localhost").pathname;
    const file = path.join(siteDir, urlPath === "/" ? "index.html" : path.normalize(urlPath));
    try {
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": contentTypes[path.extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { baseUrl: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

let site;
let chromium;

before(async () => {
  buildTestPage();
  site = await serveTestPage();
  chromium = await launchChromium();
});

after(async () => {
  await chromium?.close();
  await site?.close();
});

async function openTestPage({ width = 800, height = 600, reducedMotion = "no-preference" } = {}) {
  const context = await chromium.browser.newContext({ viewport: { width, height }, reducedMotion });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.goto(site.baseUrl);
  await page.locator(".min-w-\\[250px\\]").waitFor({ state: "attached" });
  return {
    page,
    async close() {
      await context.close();
      assert.deepEqual(errors, []);
    },
  };
}

/**
 * Computed values on new elements inside #stage (400 by 200px): for each
 * [className, properties] sample, the values of those properties.
 */
function computedMany(page, samples, { tag = "div" } = {}) {
  return page.evaluate(
    ({ samples, tag }) =>
      samples.map(([className, properties]) => {
        const element = document.createElement(tag);
        element.className = className;
        element.textContent = "sample";
        document.getElementById("stage").append(element);
        const style = getComputedStyle(element);
        const values = Object.fromEntries(properties.map((p) => [p, style.getPropertyValue(p)]));
        element.remove();
        return values;
      }),
    { samples, tag },
  );
}

async function computed(page, className, properties, options) {
  const [values] = await computedMany(page, [[className, properties]], options);
  return values;
}

const composed = (rotate = 0, scale = 1) => {
  const r = (rotate * Math.PI) / 180;
  const f = (n) => Number(n.toFixed(4));
  return [f(scale * Math.cos(r)), f(scale * Math.sin(r)), f(-scale * Math.sin(r)), f(scale * Math.cos(r)), 0, 0];
};

function matrixOf(transform) {
  if (transform === "none") return composed();
  const numbers = transform.match(/-?[\d.e-]+/g).map(Number);
  return numbers.map((n) => Number(n.toFixed(4)));
}

describe("stylesheet", () => {
  // [class, { property: expected computed value }], read at 800 by 600 in a 400 by 200 box.
  const utilityCases = [
    ["relative", { position: "relative" }],
    ["absolute inset-0", { position: "absolute", top: "0px", right: "0px", bottom: "0px", left: "0px" }],
    ["absolute top-10 left-10", { top: "40px", left: "40px" }],
    ["absolute bottom-10 right-10", { bottom: "40px", right: "40px" }],
    ["absolute top-1/4 right-1/4", { top: "50px", right: "100px" }],
    ["relative z-0", { "z-index": "0" }],
    ["relative z-10", { "z-index": "10" }],
    ["mx-4 my-10", { "margin-left": "16px", "margin-right": "16px", "margin-top": "40px", "margin-bottom": "40px" }],
    ["mb-1", { "margin-bottom": "4px" }],
    ["mb-6", { "margin-bottom": "24px" }],
    ["mb-8", { "margin-bottom": "32px" }],
    ["ml-2 mr-2 mt-16", { "margin-left": "8px", "margin-right": "8px", "margin-top": "64px" }],
    ["inline-block", { display: "inline-block" }],
    ["flex", { display: "flex" }],
    ["grid", { display: "grid" }],
    ["flex hidden", { display: "none" }],
    ["h-12 w-12", { height: "48px", width: "48px" }],
    ["h-16 w-16", { height: "64px", width: "64px" }],
    ["h-20 w-20", { height: "80px", width: "80px" }],
    ["h-[400px]", { height: "400px" }],
    ["h-full w-full", { height: "200px", width: "400px" }],
    ["min-h-screen", { "min-height": "600px" }],
    ["min-w-[250px]", { "min-width": "250px" }],
    ["max-w-[70vw]", { "max-width": "560px" }],
    // The bounce runs on a layer of its own.
    ["animate-bounce", { "animation-name": "bounce", "animation-duration": "1s", "animation-iteration-count": "infinite", "will-change": "transform" }],
    ["cursor-pointer", { cursor: "pointer" }],
    ["select-none", { "user-select": "none" }],
    ["flex flex-col items-center justify-center", { "flex-direction": "column", "align-items": "center", "justify-content": "center" }],
    ["gap-x-2 gap-y-4", { "column-gap": "8px", "row-gap": "16px" }],
    ["overflow-hidden", { overflow: "hidden" }],
    ["rounded-lg", { "border-top-left-radius": "8px" }],
    ["rounded-xl", { "border-top-left-radius": "12px" }],
    ["rounded-full", { "border-top-left-radius": "9999px" }],
    ["border-4 border-blue-300", { "border-top-width": "4px", "border-top-style": "solid", "border-top-color": "rgb(147, 197, 253)" }],
    ["bg-[#fd4d0772]", { "background-color": "rgba(253, 77, 7, 0.447)" }],
    ["bg-yellow-300", { "background-color": "rgb(253, 224, 71)" }],
    ["bg-gradient-to-b from-blue-100 to-white", { "background-image": "linear-gradient(rgb(219, 234, 254), rgb(255, 255, 255))" }],
    ["bg-gradient-to-b from-blue-100", { "background-image": "linear-gradient(rgb(219, 234, 254), rgba(219, 234, 254, 0))" }],
    ["bg-gradient-to-r from-[#FD8F2F] to-[#FD4D07]", { "background-image": "linear-gradient(to right, rgb(253, 143, 47), rgb(253, 77, 7))" }],
    ["bg-gradient-to-r from-[#FD8F2F]", { "background-image": "linear-gradient(to right, rgb(253, 143, 47), rgba(253, 143, 47, 0))" }],
    ["bg-clip-text", { "background-clip": "text" }],
    ["p-4", { "padding-top": "16px", "padding-left": "16px" }],
    ["px-6 py-3 pb-10", { "padding-left": "24px", "padding-right": "24px", "padding-top": "12px", "padding-bottom": "40px" }],
    ["text-center", { "text-align": "center" }],
    ["text-sm", { "font-size": "14px", "line-height": "20px" }],
    ["text-xl", { "font-size": "20px", "line-height": "28px" }],
    ["text-2xl", { "font-size": "24px", "line-height": "32px" }],
    ["font-semibold", { "font-weight": "600" }],
    ["font-extrabold", { "font-weight": "800" }],
    ["text-white", { color: "rgb(255, 255, 255)" }],
    ["text-gray-500", { color: "rgb(107, 114, 128)" }],
    ["text-[#FD4D07]", { color: "rgb(253, 77, 7)" }],
    ["text-transparent", { color: "rgba(0, 0, 0, 0)" }],
    ["opacity-50", { opacity: "0.5" }],
    ["opacity-70", { opacity: "0.7" }],
    ["mix-blend-multiply", { "mix-blend-mode": "multiply" }],
    ["shadow-lg", { "box-shadow": "rgba(0, 0, 0, 0) 0px 0px 0px 0px, rgba(0, 0, 0, 0) 0px 0px 0px 0px, rgba(0, 0, 0, 0.1) 0px 10px 15px -3px, rgba(0, 0, 0, 0.1) 0px 4px 6px -4px" }],
    ["filter blur-xl", { filter: "blur(24px)" }],
    ["filter", { filter: "none" }],
    ["transform", { transform: "matrix(1, 0, 0, 1, 0, 0)" }],
    ["transition-all", { "transition-property": "all", "transition-duration": "0.15s", "transition-timing-function": "cubic-bezier(0.4, 0, 0.2, 1)" }],
    ["transition-all duration-300 ease-in-out", { "transition-duration": "0.3s", "transition-timing-function": "cubic-bezier(0.4, 0, 0.2, 1)" }],
    // A duration alone still animates every change, with the default easing.
    ["duration-300", { "transition-property": "all", "transition-duration": "0.3s", "transition-timing-function": "ease" }],
    // The blobs stand still.
    ["animate-float", { "animation-name": "none" }],
    ["absolute top-0 bottom-0 -ml-px", { top: "0px", bottom: "0px", "margin-left": "-1px" }],
    ["h-4 w-4 max-w-full", { height: "16px", width: "16px", "max-width": "100%" }],
    ["flex flex-wrap gap-2", { "flex-wrap": "wrap", "column-gap": "8px", "row-gap": "8px" }],
    ["gap-x-4 gap-y-2", { "column-gap": "16px", "row-gap": "8px" }],
    ["gap-x-3 px-3", { "column-gap": "12px", "padding-left": "12px", "padding-right": "12px" }],
    ["border border-orange-200", { "border-top-width": "1px", "border-top-style": "solid", "border-top-color": "rgb(254, 215, 170)" }],
    ["border-l-2 border-dashed border-[#FD4D07]", { "border-left-width": "2px", "border-left-style": "dashed", "border-left-color": "rgb(253, 77, 7)", "border-top-width": "0px" }],
    ["bg-white", { "background-color": "rgb(255, 255, 255)" }],
    ["bg-white/70", { "background-color": "rgba(255, 255, 255, 0.7)" }],
    ["px-2 py-1", { "padding-left": "8px", "padding-right": "8px", "padding-top": "4px", "padding-bottom": "4px" }],
    ["px-4 py-2", { "padding-left": "16px", "padding-right": "16px", "padding-top": "8px", "padding-bottom": "8px" }],
    ["pointer-events-none", { "pointer-events": "none" }],
    ["accent-[#FD4D07]", { "accent-color": "rgb(253, 77, 7)" }],
  ];

  test("utility classes compute to their values", async () => {
    const session = await openTestPage();
    try {
      const actual = await computedMany(
        session.page,
        utilityCases.map(([className, expected]) => [className, Object.keys(expected)]),
      );
      utilityCases.forEach(([className, expected], i) => assert.deepEqual(actual[i], expected, className));
    } finally {
      await session.close();
    }
  });

  test("reset and root rules", async () => {
    const session = await openTestPage({ width: 300 });
    try {
      const { page } = session;
      const root = await page.evaluate(() => {
        const html = getComputedStyle(document.documentElement);
        const body = getComputedStyle(document.body);
        return {
          fontFamily: html.fontFamily,
          lineHeight: html.lineHeight,
          color: html.color,
          background: html.backgroundColor,
          bodyMargin: body.margin,
          bodyWidth: document.body.getBoundingClientRect().width,
          scrollsSideways: document.documentElement.scrollWidth > window.innerWidth,
          rootTextAlign: getComputedStyle(document.getElementById("root")).textAlign,
        };
      });
      assert.match(root.fontFamily, /^"Comic Sans MS", cursive, Inter, system-ui, Avenir, Helvetica, Arial, sans-serif$/);
      assert.deepEqual(
        { ...root, fontFamily: undefined },
        {
          fontFamily: undefined,
          lineHeight: "24px",
          color: "rgb(51, 51, 51)",
          background: "rgb(255, 255, 255)",
          bodyMargin: "0px",
          bodyWidth: 320,
          scrollsSideways: true,
          rootTextAlign: "center",
        },
      );
      assert.deepEqual(await computed(page, "", ["display", "max-width", "height"], { tag: "img" }), {
        display: "block",
        "max-width": "100%",
        height: "0px",
      });
      assert.deepEqual(await computed(page, "border-4", ["border-top-style", "border-top-color", "box-sizing"]), {
        "border-top-style": "solid",
        "border-top-color": "rgb(229, 231, 235)",
        "box-sizing": "border-box",
      });
      assert.deepEqual(await computed(page, "", ["background-color", "cursor", "user-select", "font-size"], { tag: "button" }), {
        "background-color": "rgba(0, 0, 0, 0)",
        cursor: "pointer",
        "user-select": "none",
        "font-size": "16px",
      });
    } finally {
      await session.close();
    }
  });

  const breakpointCases = [
    // [class, property, value below the edge, value from the edge, edge]
    // A grid without a template has the one implicit column.
    ["sm:grid-cols-2 grid", "grid-template-columns", "1", "2", 640],
    ["sm:text-lg", "font-size", "16px", "18px", 640],
    ["sm:text-3xl", "font-size", "16px", "30px", 640],
    ["sm:text-3xl", "line-height", "24px", "36px", 640],
    ["md:mx-8", "margin-left", "0px", "32px", 768],
    ["h-12 md:h-20", "height", "48px", "80px", 768],
    ["md:grid-cols-2 grid", "grid-template-columns", "1", "2", 768],
    ["md:grid-cols-4 grid", "grid-template-columns", "1", "4", 768],
    ["gap-x-2 md:gap-x-4", "column-gap", "8px", "16px", 768],
    ["text-sm sm:text-lg md:text-xl", "font-size", "18px", "20px", 768],
    ["text-2xl sm:text-3xl md:text-4xl", "font-size", "30px", "36px", 768],
    ["text-2xl md:text-4xl lg:text-6xl", "font-size", "36px", "60px", 1024],
    ["lg:text-6xl", "line-height", "24px", "60px", 1024],
  ];
  const titleClass =
    "title flex flex-col justify-center text-2xl sm:text-3xl md:text-4xl lg:text-6xl select-none hover:scale-105 transform duration-300 font-extrabold text-transparent bg-clip-text bg-gradient-to-r from-[#FD8F2F] to-[#FD4D07] mb-6";

  test("breakpoint variants switch at 640, 768 and 1024px; the title keeps a normal line height", async () => {
    const session = await openTestPage();
    try {
      const { page } = session;
      const columns = (value) => String(value.split(" ").length);
      for (const width of [639, 640, 767, 768, 1023, 1024]) {
        await page.setViewportSize({ width, height: 600 });
        for (const [className, property, below, from, edge] of breakpointCases) {
          if (width !== edge && width !== edge - 1) continue;
          let value = (await computed(page, className, [property]))[property];
          if (property === "grid-template-columns") value = columns(value);
          assert.equal(value, width >= edge ? from : below, `${className} ${property} at ${width}px`);
        }
        const title = await computed(page, titleClass, ["line-height", "display", "font-weight"], { tag: "h1" });
        assert.deepEqual(title, { "line-height": "normal", display: "flex", "font-weight": "800" }, `title at ${width}px`);
      }
    } finally {
      await session.close();
    }
  });

  test("hover variants compose with the transform and apply only while hovered", async () => {
    const session = await openTestPage();
    try {
      const { page } = session;
      await page.evaluate(() => {
        const stage = document.getElementById("stage");
        stage.innerHTML = `
          <div id="grow" class="transform hover:scale-105" style="width:100px;height:40px"></div>
          <div id="both" class="hover:scale-105 hover:rotate-3" style="width:100px;height:40px"></div>
          <a id="link" class="hover:underline" href="#">link</a>`;
      });
      const read = () =>
        page.evaluate(() => ({
          grow: getComputedStyle(document.getElementById("grow")).transform,
          both: getComputedStyle(document.getElementById("both")).transform,
          link: getComputedStyle(document.getElementById("link")).textDecorationLine,
        }));
      const idle = await read();
      assert.deepEqual(matrixOf(idle.grow), composed());
      assert.equal(idle.both, "none");
      assert.equal(idle.link, "none");

      await page.hover("#grow");
      assert.deepEqual(matrixOf((await read()).grow), composed(0, 1.05));
      await page.hover("#both");
      assert.deepEqual(matrixOf((await read()).both), composed(3, 1.05));
      await page.hover("#link");
      assert.equal((await read()).link, "underline");
    } finally {
      await session.close();
    }
  });

  test("the bounce keyframes, still under reduced motion, and blobs that stand still either way", async () => {
    // The square (64 pixels high) above its rest, in whole pixels, at each
    // 24th of a second, held until it changes: down along
    // cubic-bezier(0.8, 0, 1, 1), back up along cubic-bezier(0, 0, 0.2, 1),
    // a quarter of its height, once a second.
    const keyframes = [];
    for (let i = 0; i <= 24; i++) {
      const offset = i / 24;
      const up = offset <= 0.5 ? 1 - cubicBezier(0.8, 0, 1, 1, 2 * offset) : cubicBezier(0, 0, 0.2, 1, 2 * offset - 1);
      const pixels = Math.round(16 * up);
      const transform = pixels === 0 ? "none" : `translateY(-${(pixels / 64) * 100}%)`;
      if (i === 24 || keyframes.at(-1)?.transform !== transform) keyframes.push({ offset, transform, easing: "steps(1)" });
    }
    const near = (frames) =>
      frames?.map(({ offset, transform, easing }) => ({ offset: Number(offset.toFixed(3)), transform, easing })) ?? null;
    for (const [reducedMotion, bounceFrames] of [
      ["no-preference", near(keyframes)],
      ["reduce", null],
    ]) {
      const session = await openTestPage({ reducedMotion });
      try {
        const { page } = session;
        assert.equal((await computed(page, "animate-float", ["animation-name"]))["animation-name"], "none");
        const bounce = await page.evaluate(() => {
          const element = document.createElement("div");
          element.className = "animate-bounce";
          document.getElementById("stage").append(element);
          const [animation] = element.getAnimations();
          const frames =
            animation?.effect.getKeyframes().map((k) => ({
              offset: k.offset,
              transform: k.transform,
              easing: k.easing,
            })) ?? null;
          element.remove();
          return frames;
        });
        assert.deepEqual(near(bounce), bounceFrames, `bounce with motion preference "${reducedMotion}"`);
      } finally {
        await session.close();
      }
    }
  });
});

/** CSS's cubic-bezier(x1, y1, x2, y2) easing at progress `x`. */
function cubicBezier(x1, y1, x2, y2, x) {
  const at = (t, a, b) => 3 * (1 - t) ** 2 * t * a + 3 * (1 - t) * t * t * b + t ** 3;
  let [low, high] = [0, 1];
  for (let step = 0; step < 60; step++) {
    const middle = (low + high) / 2;
    if (at(middle, x1, x2) < x) low = middle;
    else high = middle;
  }
  return at((low + high) / 2, y1, y2);
}

/** The card and its wrapper of the notification showing `message`. */
async function parts(page, message) {
  const card = page.locator(`[role="status"]:text-is("${message}")`).locator("..");
  await card.waitFor();
  return { card, wrapper: card.locator("..") };
}

function wrapperTop(wrapper) {
  return wrapper.evaluate((element) => element.getBoundingClientRect().top);
}

function animatedProperties(card) {
  return card.evaluate((element) =>
    element
      .getAnimations()
      .map((animation) => ({
        name: animation.animationName,
        properties: [
          ...new Set(
            animation.effect.getKeyframes().flatMap((k) => Object.keys(k).filter((key) => !["offset", "easing", "composite", "computedOffset"].includes(key))),
          ),
        ].sort(),
      })),
  );
}

describe("notifications", () => {
  test("two cards stack 8px apart and the older slides up when the newer leaves", async () => {
    const session = await openTestPage();
    try {
      const { page } = session;
      const ids = await page.evaluate(() => ({
        older: window.notify.loading("Older"),
        newer: window.notify.loading("Newer"),
      }));
      const older = await parts(page, "Older");
      const newer = await parts(page, "Newer");
      const newerHeight = await newer.wrapper.evaluate((element) => element.getBoundingClientRect().height);
      assert.ok(newerHeight > 20, `the newer card has a height (${newerHeight})`);

      // The older wrapper eases down once the newer card is measured; wait
      // until both stand still where the gap puts them.
      const place = (wrapper) =>
        wrapper.evaluate((element) => ({
          top: element.getBoundingClientRect().top,
          moving: element.getAnimations().length > 0,
        }));
      await waitFor(
        async () => {
          const [a, b] = [await place(newer.wrapper), await place(older.wrapper)];
          return !a.moving && !b.moving && a.top === 16 && b.top === 16 + newerHeight + 8;
        },
        { what: `the newer card 16px from the top and the older one ${newerHeight} + 8px below it` },
      );

      // Listen on the older wrapper before the dismissal, then wait for the
      // slide it starts to end.
      await older.wrapper.evaluate((element) => {
        window.slid = new Promise((resolve) => {
          const events = [];
          setTimeout(() => resolve({ timedOut: true, events, top: element.getBoundingClientRect().top }), 10000);
          for (const type of ["transitionrun", "transitioncancel", "transitionend"]) {
            element.addEventListener(type, (event) => {
              events.push(`${type}:${event.propertyName}`);
              if (type === "transitionend" && events.includes("transitionrun:transform")) {
                resolve({ events, top: element.getBoundingClientRect().top });
              }
            });
          }
        });
      });
      await page.evaluate((id) => window.notify.dismiss(id), ids.newer);
      const { top, timedOut, events } = await page.evaluate(() => window.slid);
      assert.ok(!timedOut, `the older card slid within 10 s (events: ${events})`);
      assert.equal(top, 16);
      assert.deepEqual(
        (await animatedProperties(newer.card)).map((a) => a.name),
        ["notification-leave-top"],
      );
      await waitFor(async () => (await page.locator('[role="status"]:text-is("Newer")').count()) === 0, {
        what: "the dismissed card to leave the page",
      });
    } finally {
      await session.close();
    }
  });

  for (const [reducedMotion, entering, leaving, wrapperTransition] of [
    ["no-preference", "notification-enter-top", "notification-leave-top", "0.23s"],
    ["reduce", "notification-fade-in", "notification-fade-out", "0s"],
  ]) {
    test(`cards enter and leave with motion preference "${reducedMotion}"`, async () => {
      const session = await openTestPage({ reducedMotion });
      try {
        const { page } = session;
        const id = await page.evaluate(() => window.notify.success("Loaded successfully!"));
        const { card, wrapper } = await parts(page, "Loaded successfully!");
        const movingParts = reducedMotion === "reduce" ? ["opacity"] : ["opacity", "transform"];

        await waitFor(async () => (await animatedProperties(card)).length > 0, { what: "the entering animation" });
        assert.deepEqual(await animatedProperties(card), [{ name: entering, properties: movingParts }]);
        assert.equal(await wrapper.evaluate((e) => getComputedStyle(e).transitionDuration), wrapperTransition);

        await page.evaluate((toastId) => window.notify.dismiss(toastId), id);
        await waitFor(async () => (await animatedProperties(card))[0]?.name === leaving, { what: "the leaving animation" });
        assert.deepEqual(await animatedProperties(card), [{ name: leaving, properties: movingParts }]);
      } finally {
        await session.close();
      }
    });
  }
});
