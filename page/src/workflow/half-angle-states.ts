// The angle of each half of one split, while it is straightened: found by
// the engine behind the previews, and set by the user where it was not
// found as it should be. The engine draws and saves each half by its angle;
// this is what the halves' grid shows of it.
import { isAbortError } from "../engine/engine-protocol";
import type { EngineDocument } from "./dependencies";

/** What the grid shows of a half's angle. */
export interface HalfAngleState {
  /** Degrees clockwise found, null when it cannot be told, undefined while it is read. */
  found: number | null | undefined;
  /** Degrees set by hand, replacing the found angle; null for none. */
  set: number | null;
}

/** The angles one press of an arrow moves by, and the furthest a hand may set. */
export const ANGLE_STEP_DEGREES = 0.1;
export const ANGLE_LIMIT_DEGREES = 5;

export class HalfAngleStates {
  private statesNow: readonly HalfAngleState[];
  private readonly asking = new AbortController();

  constructor(
    pageCount: number,
    private readonly document: EngineDocument,
    private readonly changed: () => void,
  ) {
    this.statesNow = Array.from({ length: pageCount }, () => ({ found: undefined, set: null }));
    for (let page = 0; page < pageCount; page++) {
      document.halfAngle?.(page, this.asking.signal).then(
        (found) => this.update(page, { found }),
        // A half whose angle cannot be read is left as it is.
        (error: unknown) => !isAbortError(error) && this.update(page, { found: null }),
      );
    }
  }

  /** Each half's angle, in the split's order; a new array whenever one changes. */
  get states(): readonly HalfAngleState[] {
    return this.statesNow;
  }

  /** The user turns half `page` by `degrees` (within the limits, to a tenth), or back to the angle found (null). */
  async set(page: number, degrees: number | null): Promise<void> {
    const within = degrees === null ? null : Math.round(Math.max(-ANGLE_LIMIT_DEGREES, Math.min(ANGLE_LIMIT_DEGREES, degrees)) * 10) / 10 + 0;
    this.update(page, { set: within });
    await this.document.setHalfAngle?.(page, within);
  }

  stop(): void {
    this.asking.abort();
  }

  private update(page: number, change: Partial<HalfAngleState>): void {
    if (this.asking.signal.aborted || page >= this.statesNow.length) return;
    this.statesNow = this.statesNow.map((state, index) => (index === page ? { ...state, ...change } : state));
    this.changed();
  }
}
