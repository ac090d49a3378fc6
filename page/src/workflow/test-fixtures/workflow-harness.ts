// The workflow as the panel drives it, with the fake engine, notifications
// that write down what was raised, and page facilities that write down every
// object address and download: what the workflow's and the stack's tests share.
import { expect } from "vitest";

import type { HandedFile } from "../../model/handed-file";
import { ShellSaveFailure, type WrittenFile } from "../../shell/protocol";
import type { FileRow } from "../file-row";
import type { PreviewSet } from "../preview-set";
import { SplitWorkflow } from "../split-workflow";
import { fakeEngine, type Faults } from "./fake-engine";

export type Harness = ReturnType<typeof setUp>;

/** A row as the tests read it: name, sheets, how far it came, and "+" for its picture. */
export const rows = (t: Harness) =>
  t.workflow.state.stack?.rows.map((row: FileRow) => {
    const progress = row.progress === "saved" ? `saved as ${row.savedAs}` : row.progress === "failed" ? row.failure : row.progress;
    return `${row.name}: ${row.sheets ?? "-"} ${progress}${row.thumbnail ? " +" : ""}`;
  });

/**
 * `window`: the desktop shell takes downloads written in pieces (else they
 * make a Blob), hears of failures to save (else the page tells them) and
 * tells the name each download was saved under (numbered when taken),
 * `appendError` its refusal of a piece, `shellRefusal` its refusal of a
 * download, `wordsLater` its words held until `tellWords()`; `turnsLater`:
 * each download waits for its turn until `giveTurns()`; `held`: the shell
 * holds the files chosen.
 */
export function setUp(
  faults: Faults & { keepError?: string; window?: boolean; appendError?: string; held?: boolean; shellRefusal?: string; wordsLater?: boolean; turnsLater?: boolean } = {},
) {
  const fake = fakeEngine(faults);

  // Notifications: what was raised, in order, and which loading ones still show.
  const raised: { type: string; message: string }[] = [];
  const showingLoading = new Map<string, string>();
  let nextId = 0;
  const notify = {
    loading(message: string, changing?: string) {
      const id = changing ?? String(++nextId);
      raised.push({ type: "loading", message });
      showingLoading.set(id, message);
      return id;
    },
    info: (message: string) => void raised.push({ type: "info", message }),
    success: (message: string) => void raised.push({ type: "success", message }),
    error: (message: string) => void raised.push({ type: "error", message }),
    failure: (message: string) => void raised.push({ type: "failure", message }),
    dismiss: (id: string) => void showingLoading.delete(id),
  };

  let addressCount = 0;
  const addresses = new Map<string, Blob>();
  const revoked: string[] = [];
  const downloads: { url: string; name: string; blob: Blob }[] = [];
  const kept: { id: string; update: string }[] = [];
  // The names the window saved files under, in order.
  const savedNames: string[] = [];
  // With `wordsLater`: the shell's words on downloads, held until told.
  const words: (() => void)[] = [];
  // With `turnsLater`: the downloads waiting for their turn.
  const turns: (() => void)[] = [];
  // The files the shell took pieces into: what each holds, and whether it was let go.
  const written: { pieces: string[]; dropped: boolean }[] = [];
  const timers: { callback: () => void; ms: number }[] = [];
  // The failures to save told to the shell, as "name: reason".
  const told: string[] = [];
  const page = {
    createObjectURL(blob: Blob) {
      const url = `blob:${++addressCount}`;
      addresses.set(url, blob);
      return url;
    },
    revokeObjectURL(url: string) {
      expect(addresses.has(url), `${url} is live when revoked`).toBe(true);
      addresses.delete(url);
      revoked.push(url);
    },
    async startDownload(url: string, name: string): Promise<string | null> {
      downloads.push({ url, name, blob: addresses.get(url)! });
      if (faults.wordsLater) await new Promise<void>((resolve) => words.push(resolve));
      if (faults.shellRefusal) throw new ShellSaveFailure(faults.shellRefusal);
      // The window numbers a name taken already, as the shell's downloads folder does.
      if (!faults.window) return null;
      const taken = savedNames.filter((saved) => saved === name || saved.startsWith(`${name.replace(/\.pdf$/, "")} (`)).length;
      const onDisk = taken === 0 ? name : name.replace(/\.pdf$/, ` (${taken}).pdf`);
      savedNames.push(onDisk);
      return onDisk;
    },
    async heldFileId(file: File) {
      return faults.held ? `held-${file.name}` : null;
    },
    later: (callback: () => void, ms: number) => void timers.push({ callback, ms }),
    downloadTurn: async () => {
      if (faults.turnsLater) await new Promise<void>((resolve) => turns.push(resolve));
    },
    async keepUpdate(file: Pick<HandedFile, "id">, update: ArrayBuffer, name: string) {
      if (faults.keepError) throw new Error(faults.keepError);
      kept.push({ id: file.id, update: new TextDecoder().decode(update) });
      return `/handed/${file.id}/download/${kept.length}?name=${name}`;
    },
    async tellSaveFailed(name: string, reason: string) {
      if (!faults.window) return false;
      told.push(`${name}: ${reason}`);
      return true;
    },
    async startWrittenFile(): Promise<WrittenFile | null> {
      if (!faults.window) return null;
      const file = { pieces: [] as string[], dropped: false };
      const number = written.push(file);
      return {
        async append(piece) {
          await Promise.resolve();
          if (faults.appendError) throw new Error(faults.appendError);
          file.pieces.push(new TextDecoder().decode(piece));
        },
        address: (fileName) => `/written/${number}/${fileName}`,
        drop: () => void (file.dropped = true),
      };
    },
  };

  const workflow = new SplitWorkflow({ engine: fake.engine, notify, page });
  // What the panel would hear: each change of the Download button's state,
  // and each sheet's found cut as it comes.
  const busyChanges: boolean[] = [];
  const foundCuts: [sheet: number, offsetMm: number | null][] = [];
  let { saving, cuts } = workflow.state;
  workflow.subscribe(() => {
    const state = workflow.state;
    if (state.saving !== saving) busyChanges.push(state.saving);
    for (const [sheet, offset] of Object.entries(state.cuts.found)) {
      if (!(sheet in cuts.found)) foundCuts.push([Number(sheet), offset]);
    }
    ({ saving, cuts } = state);
  });

  const file = (name: string, contents: string) => new File([contents], name);

  return {
    ...fake,
    workflow,
    foundCuts,
    raised,
    showingLoading,
    downloads,
    savedNames,
    tellWords: () => words.splice(0).forEach((tell) => tell()),
    giveTurns: () => turns.splice(0).forEach((turn) => turn()),
    kept,
    written,
    told,
    timers,
    revoked,
    addresses,
    busyChanges,
    file,
    sheetPreviews: () => workflow.state.sheetPreviews,
    halfPreviews: () => workflow.state.halfPreviews,
    async load(name: string, contents: string) {
      await workflow.chooseFiles([file(name, contents)]);
    },
    async loadAndCrop(name: string, contents: string) {
      await workflow.chooseFiles([file(name, contents)]);
      await workflow.crop();
    },
    /** Asks for every page of a preview set at scale 1 and waits for the pictures. */
    async showAll(set: PreviewSet | null) {
      set?.pages.forEach((_, index) => set.want(index, 1, true));
      await fake.settled();
    },
    /** What each page of a set shows: its picture's text, "waiting", "failed" or "empty". */
    async shown(set: PreviewSet | null) {
      if (!set) return null;
      return Promise.all(
        set.pages.map(async (_, index) => {
          const status = set.status(index);
          return status.state === "ready" ? addresses.get(status.url)!.text() : status.state;
        }),
      );
    },
    /** Everything raised after the first `from` notifications, as "type: message". */
    raisedSince: (from: number) => raised.slice(from).map(({ type, message }) => `${type}: ${message}`),
  };
}

