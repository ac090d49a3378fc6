/// <reference lib="webworker" />
// The document engine's worker: a thin adapter that takes requests from the
// page, runs them on the engine one at a time, most urgent first, and answers
// each. Every request waits for the library to start; if it cannot start,
// every request fails with the reason.
import {
  failureReason,
  type EngineCancel,
  type EngineMessage,
  type EngineMethod,
  type EngineAnswer,
  type EngineRequest,
  type EngineResponse,
  type SaveReport,
} from "./engine-protocol";
import { JobQueue } from "./job-queue";

declare const self: DedicatedWorkerGlobalScope;

// Imported here rather than at the top so that a library that fails to load
// becomes an answer to the page instead of a worker that never speaks.
const engine = import("./start-engine").then(({ startEngine }) => startEngine());
const waiting = new JobQueue<EngineRequest>();
// The jobs under way that can stop part of the way through (a save between pages).
const stoppable = new Map<number, AbortController>();

const send = (message: EngineMessage, moved: ArrayBuffer[] = []) => self.postMessage(message, moved);

self.onmessage = (event: MessageEvent<EngineRequest | EngineCancel>) => {
  const message = event.data;
  if ("cancel" in message) {
    // A job dropped before it started is answered at once, so the page knows
    // the worker holds nothing of it; one already running answers when done.
    if (waiting.cancel(message.cancel)) send({ id: message.cancel, ok: false, message: "cancelled" });
    else stoppable.get(message.cancel)?.abort();
  } else {
    waiting.push(message);
    schedule();
  }
};

// How many jobs may be under way at once. The library runs one call at a
// time whatever this is; the others are waiting for pictures decoded outside
// it, which is done on the native side's threads, so several decodes are kept
// in flight while the next jobs read their pictures from the file.
const JOBS_UNDER_WAY = 4;
let underWay = 0;
let picking = false;

// One job started per task, so that cancellations and more urgent requests
// that arrive meanwhile are seen before the next job is picked; a job that
// waits for a decode lets the next one start. The next task is asked for
// with a message to ourselves, not a timer: timers set from timers are held
// back to 4 ms each after a few, which a run of jobs that do not wait for
// anything (the ink of 200 sheets of text) would pay on every job.
const nextTask = new MessageChannel();
nextTask.port1.onmessage = pickOne;

function schedule(): void {
  if (picking || underWay >= JOBS_UNDER_WAY || waiting.size === 0) return;
  picking = true;
  nextTask.port2.postMessage(null);
}

function pickOne(): void {
  picking = false;
  const request = waiting.take();
  if (!request) return;
  underWay++;
  void run(request).finally(() => {
    underWay--;
    schedule();
  });
  schedule();
}

async function run(request: EngineRequest): Promise<void> {
  const response = await answer(request);
  // Bytes (a saved file) are moved to the page, not copied.
  send(response, response.ok ? savedBytes(response.value) : []);
}

async function answer(request: EngineRequest): Promise<EngineResponse> {
  try {
    const operations = await engine;
    const method = operations[request.method] as (...args: unknown[]) => unknown;
    const args = request.method === "save" ? [request.args[0], request.args[1], reportOf(request.id)] : request.args;
    const value = (await method.apply(operations, args)) as EngineAnswer<EngineMethod>;
    return { id: request.id, ok: true, value };
  } catch (error) {
    return { id: request.id, ok: false, message: failureReason(error) };
  } finally {
    stoppable.delete(request.id);
  }
}

// A save tells the page how far it has come and sends the file's pieces as
// they are written, each moved; the page hears them in order, before the answer.
function reportOf(id: number): SaveReport {
  const controller = new AbortController();
  stoppable.set(id, controller);
  return {
    signal: controller.signal,
    progress: (progress) => send({ id, progress }),
    piece: (bytes) => send({ id, piece: bytes }, [bytes]),
  };
}

function savedBytes(value: unknown): ArrayBuffer[] {
  if (typeof value !== "object" || value === null) return [];
  const saved = value as { appended?: unknown; whole?: unknown };
  return [saved.appended, saved.whole].filter((bytes): bytes is ArrayBuffer => bytes instanceof ArrayBuffer);
}
