/// <reference lib="webworker" />
// The document engine's worker: a thin adapter that takes requests from the
// page, runs them on the engine one at a time, most urgent first, and answers
// each. Every request waits for the library to start; if it cannot start,
// every request fails with the reason.
import {
  failureReason,
  type EngineCancel,
  type EngineMethod,
  type EngineOperations,
  type EngineRequest,
  type EngineResponse,
} from "./engine-protocol";
import { JobQueue } from "./job-queue";

declare const self: DedicatedWorkerGlobalScope;

// Imported here rather than at the top so that a library that fails to load
// becomes an answer to the page instead of a worker that never speaks.
const engine = import("./document-engine").then(({ startEngine }) => startEngine());
const waiting = new JobQueue<EngineRequest>();
let running = false;

self.onmessage = (event: MessageEvent<EngineRequest | EngineCancel>) => {
  const message = event.data;
  if ("cancel" in message) {
    // A job dropped before it started is answered at once, so the page knows
    // the worker holds nothing of it; one already running answers when done.
    if (waiting.cancel(message.cancel)) self.postMessage({ id: message.cancel, ok: false, message: "cancelled" });
  } else {
    waiting.push(message);
    schedule();
  }
};

// One job per task, so that cancellations and more urgent requests that
// arrive meanwhile are seen before the next job is picked.
function schedule(): void {
  if (running || waiting.size === 0) return;
  running = true;
  setTimeout(() => void runNext(), 0);
}

async function runNext(): Promise<void> {
  const request = waiting.take();
  try {
    if (request) {
      const response = await answer(request);
      // Bytes (a saved file) are moved to the page, not copied.
      self.postMessage(response, response.ok ? savedBytes(response.value) : []);
    }
  } finally {
    running = false;
    schedule();
  }
}

async function answer(request: EngineRequest): Promise<EngineResponse> {
  try {
    const operations = await engine;
    const method = operations[request.method] as (...args: unknown[]) => unknown;
    const value = method.apply(operations, request.args) as ReturnType<EngineOperations[EngineMethod]>;
    return { id: request.id, ok: true, value };
  } catch (error) {
    return { id: request.id, ok: false, message: failureReason(error) };
  }
}

function savedBytes(value: unknown): ArrayBuffer[] {
  if (typeof value !== "object" || value === null) return [];
  const saved = value as { appended?: unknown; whole?: unknown };
  return [saved.appended, saved.whole].filter((bytes): bytes is ArrayBuffer => bytes instanceof ArrayBuffer);
}
