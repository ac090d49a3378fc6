// A stand-in for the document engine, for the workflow's tests and the
// panel's. A "file" holds text such as "pages=3" (a handed file, in its id):
//
//   pages=N          N pages (without it the file is no PDF)
//   open-error=...   opening fails with this reason
//   preview-error=N  page N's preview fails (counted from 0, in the file and in its split)
//   saving=whole     its split is saved whole rather than after the file
//   portrait=N       page N stands upright, every other lies
//   provisional=N    opening knows the sizes of the first N pages only
//   gapN=12          the gap of page N lies 12 mm right of the middle; gapN=none: no gap
//   split-error=...  its split fails with this reason (one word)
//   save-error=...   saving its split fails with this reason (one word)
//
// Saved with hidden content removed, a split is written whole, one piece a
// page ("%page N of LABEL\n"), each page told as done before its piece.
//
// Every call can be held back and finished later, which is how tests
// interleave steps. Like the engine's client, a call whose signal aborts
// rejects at once with an AbortError, keeps the engine busy until its work is
// done, and a document that work makes is released. Every document it makes
// is counted: releasing one twice fails at once, and lettingGo() says which
// are neither released nor gone with an ended engine.
import { expect } from "vitest";

import type { DocumentPages, SavedFile, SaveOptions } from "../../engine/engine-protocol";
import { isHandedFile } from "../../model/handed-file";
import { messages } from "../../model/messages";
import type { PageSize } from "../../model/page-size";
import type { SplitOptions } from "../../model/split-options";
import type { SheetInk } from "../../model/cut-ink";
import type { DocumentService, EngineDocument } from "../dependencies";

export interface FakeDocument extends EngineDocument {
  label: string;
  pages: number;
  previewError?: number;
  savedWhole?: boolean;
  portrait?: number;
  provisionalFrom?: number;
  gaps: Record<number, number | null>;
  /** Where a cut of each sheet would cross its ink ("ink3=-5:5" in the file): none where not said. */
  inks?: Record<number, SheetInk>;
  splitError?: string;
  saveError?: string;
  /** Pages of its split that hold no ink ("blank=1,2" in the source's text). */
  blankPages?: number[];
  released: boolean;
  /** The engine was ended while this document was open: it is gone with it. */
  gone: boolean;
}

export interface Faults {
  splitError?: string;
  saveError?: unknown;
  startError?: string;
  /** The engine says it has nothing in hand even while it has. */
  neverBusy?: boolean;
}

interface Held<T> {
  resolve(value: T): void;
  reject(error: unknown): void;
  /** Its signal aborted: the caller has its answer, the work goes on unheard. */
  aborted?: boolean;
}

const abortError = () => new DOMException("the work was abandoned", "AbortError");

/** A3 lying, or standing where the file says so. */
export const sizeOf = (document: { portrait?: number }, index: number): PageSize =>
  index === document.portrait ? { width: 595, height: 842 } : { width: 842, height: 595 };

/** What the update appended to a file says. */
export const savedUpdate = (document: FakeDocument) => `\n%saved ${document.label}`;

// jsdom's Blob has no text(); its FileReader reads it.
function textOf(file: Blob): Promise<string> {
  if (typeof file.text === "function") return file.text();
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.readAsText(file);
  });
}

export function fakeEngine(faults: Faults = {}) {
  const opened: FakeDocument[] = [];
  const splits: FakeDocument[] = [];
  const splitOptions: SplitOptions[] = [];
  const renders: { label: string; index: number; scale: number; visible: boolean; cancelled: boolean }[] = [];
  const gapQuestions: { label: string; index: number; cancelled: boolean }[] = [];
  // Every save asked for, with how many arguments it was given.
  const saves: { label: string; argumentCount: number; options?: SaveOptions }[] = [];
  const unsettled = new Set<Held<never>>();
  let abandoned = 0;
  let hold = false;
  const held: (() => void)[] = [];

  // Settles now, or when released with finishHeld() while holding.
  // `aborted` hears of the signal's abort; `unheard` gets what the work makes
  // after it.
  function call<T>(
    work: () => Promise<T> | T,
    signal: AbortSignal,
    { aborted, unheard }: { aborted?: () => void; unheard?: (value: T) => void } = {},
  ): Promise<T> {
    if (signal.aborted) return Promise.reject(abortError());
    let handle!: Held<T>;
    const promise = new Promise<T>((resolve, reject) => (handle = { resolve, reject }));
    const entry = handle as Held<never>;
    unsettled.add(entry);
    signal.addEventListener("abort", () => {
      if (!unsettled.has(entry) || entry.aborted) return;
      entry.aborted = true;
      aborted?.();
      handle.reject(abortError());
    });
    const settle = () => {
      if (!unsettled.has(entry)) return;
      Promise.resolve()
        .then(work)
        .then(
          (value) => {
            if (!unsettled.delete(entry)) return;
            if (entry.aborted) unheard?.(value);
            else handle.resolve(value);
          },
          (error) => unsettled.delete(entry) && handle.reject(error),
        );
    };
    if (hold) held.push(settle);
    else settle();
    return promise;
  }
  const releaseUnheard = { unheard: (made: DocumentPages<EngineDocument>) => made.document.release() };

  const live = (document: FakeDocument) => {
    if (document.gone || document.released) throw new Error(`${document.label} is no longer open`);
  };

  function pagesOf(document: FakeDocument): DocumentPages<FakeDocument> {
    const provisionalFrom = document.provisionalFrom ?? document.pages;
    return {
      document,
      // Past what opening knows, every page stands at the first page's size.
      pages: Array.from({ length: document.pages }, (_, index) => sizeOf(document, index < provisionalFrom ? index : 0)),
      provisionalFrom,
      saving: document.savedWhole ? "whole" : "appended",
    };
  }

  function makeDocument(fields: Omit<FakeDocument, keyof EngineDocument | "released" | "gone">): FakeDocument {
    const document: FakeDocument = {
      ...fields,
      released: false,
      gone: false,
      split(options, signal) {
        splitOptions.push(options);
        return call(
          () => {
            live(document);
            const splitError = faults.splitError ?? document.splitError;
            if (splitError) throw new Error(splitError);
            const split = makeDocument({
              label: `split-of-${document.label}`,
              pages: document.pages * 2,
              previewError: document.previewError,
              savedWhole: document.savedWhole,
              gaps: {},
              saveError: document.saveError,
              blankPages: document.blankPages,
            });
            splits.push(split);
            return pagesOf(split);
          },
          signal,
          releaseUnheard,
        );
      },
      render(index, scale, visible, signal) {
        const record = { label: document.label, index, scale, visible, cancelled: false };
        renders.push(record);
        return call(
          () => {
            live(document);
            if (document.previewError === index) throw new Error(`cannot render page ${index}`);
            return new Blob([`${document.label}/${index + 1}`]);
          },
          signal,
          { aborted: () => (record.cancelled = true) },
        );
      },
      pageSizes(from, count, signal) {
        return call(() => {
          live(document);
          return Array.from({ length: Math.max(0, Math.min(count, document.pages - from)) }, (_, i) => sizeOf(document, from + i));
        }, signal);
      },
      inkOf(index, signal) {
        return call(() => {
          live(document);
          return document.inks?.[index] ?? [];
        }, signal);
      },
      findGap(index, signal) {
        const record = { label: document.label, index, cancelled: false };
        gapQuestions.push(record);
        return call(
          () => {
            live(document);
            return document.gaps[index] ?? null;
          },
          signal,
          { aborted: () => (record.cancelled = true) },
        );
      },
      save(signal, ...rest) {
        const [options, listener] = rest;
        saves.push({ label: document.label, argumentCount: 1 + rest.length, ...(options && { options }) });
        return call((): SavedFile => {
          live(document);
          if (faults.saveError !== undefined) throw faults.saveError;
          if (document.saveError !== undefined) throw new Error(document.saveError);
          if (options?.removeHiddenContent) {
            let written = 0;
            for (let page = 0; page < document.pages; page++) {
              listener?.progress?.({ done: page + 1, total: document.pages });
              const piece = new TextEncoder().encode(`%page ${page + 1} of ${document.label}\n`).buffer as ArrayBuffer;
              written += piece.byteLength;
              listener?.piece?.(piece);
            }
            return { wholeInPieces: written };
          }
          const bytes = new TextEncoder().encode(savedUpdate(document)).buffer as ArrayBuffer;
          return document.savedWhole ? { whole: bytes } : { appended: bytes };
        }, signal);
      },
      isBlankPage(index, signal) {
        return call(() => {
          live(document);
          return document.blankPages?.includes(index) ?? false;
        }, signal);
      },
      release() {
        // As the engine's proxy: a document gone with its engine needs no release.
        if (document.gone) return;
        expect(document.released, `${document.label} released once`).toBe(false);
        document.released = true;
      },
    };
    return document;
  }

  const engine: DocumentService = {
    start: () => (faults.startError ? Promise.reject(new Error(faults.startError)) : Promise.resolve()),
    open(file, signal) {
      return call(
        async () => {
          const text = isHandedFile(file) ? file.id : await textOf(file);
          const failure = /^open-error=(.*)$/.exec(text);
          if (failure) throw new Error(failure[1]);
          const pages = /pages=(\d+)/.exec(text);
          if (!pages) throw new Error(messages.notPdf);
          const number = (key: string) => {
            const found = new RegExp(`${key}=(\\d+)`).exec(text);
            return found ? Number(found[1]) : undefined;
          };
          const gaps = [...text.matchAll(/gap(\d+)=(-?[\d.]+|none)/g)].map(([, page, gap]) => [page, gap === "none" ? null : Number(gap)]);
          const inks = [...text.matchAll(/ink(\d+)=(-?[\d.]+):(-?[\d.]+)/g)].map(([, page, from, to]) => [page, [[Number(from), Number(to)]]]);
          const document = makeDocument({
            label: `source#${opened.length + 1}`,
            pages: Number(pages[1]),
            previewError: number("preview-error"),
            savedWhole: text.includes("saving=whole"),
            portrait: number("portrait"),
            provisionalFrom: number("provisional"),
            gaps: Object.fromEntries(gaps),
            inks: Object.fromEntries(inks),
            splitError: /split-error=(\S+)/.exec(text)?.[1],
            saveError: /save-error=(\S+)/.exec(text)?.[1],
            blankPages: /blank=([\d,]+)/.exec(text)?.[1]?.split(",").map(Number),
          });
          opened.push(document);
          return pagesOf(document);
        },
        signal,
        releaseUnheard,
      );
    },
    get busy() {
      return !faults.neverBusy && unsettled.size > 0;
    },
    abandon() {
      abandoned++;
      for (const document of [...opened, ...splits]) if (!document.released) document.gone = true;
      for (const entry of unsettled) if (!entry.aborted) entry.reject(abortError());
      unsettled.clear();
    },
  };

  /** Waits until every promise chain started so far has run. */
  const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

  return {
    engine,
    opened,
    splits,
    splitOptions,
    renders,
    gapQuestions,
    saves,
    abandoned: () => abandoned,
    /** The documents still held in the engine: neither released nor gone with it. */
    held: () => [...opened, ...splits].filter((document) => !document.released && !document.gone).map((document) => document.label),
    /** Lets every call wait until finishHeld (or until holding stops). */
    holdCalls(on = true) {
      hold = on;
    },
    async finishHeld() {
      for (const settle of held.splice(0)) settle();
      await settled();
    },
    settled,
  };
}
