import { abortError } from "../engine/engine-protocol";

/**
 * The callers waiting for a piece of work behind the previews (every sheet's
 * gap, every sheet's ink, every half judged) to be done: each wait ends when
 * the work says it is done, or on its own when its signal aborts.
 */
export class DoneWaiters {
  private readonly waiting = new Set<() => void>();

  /** Resolves at the next `release()`; rejects with an AbortError when `signal` aborts first. */
  wait(signal: AbortSignal): Promise<void> {
    if (signal.aborted) return Promise.reject(abortError(signal));
    return new Promise((resolve, reject) => {
      const settle = () => {
        this.waiting.delete(settle);
        signal.removeEventListener("abort", abort);
        resolve();
      };
      const abort = () => {
        this.waiting.delete(settle);
        reject(abortError(signal));
      };
      this.waiting.add(settle);
      signal.addEventListener("abort", abort, { once: true });
    });
  }

  /** Ends every wait begun so far. */
  release(): void {
    for (const settle of [...this.waiting]) settle();
  }
}
