import { ANGLE_STEP_DEGREES, type HalfAngleState } from "../workflow/half-angle-states";

// Beside a straightened half's preview: the angle it is turned back by, in
// tenths of a degree, arrows that turn it a tenth more or less, and a reset
// to the angle found once it is set by hand. A half whose angle could not
// be told says so, and is left as it is until an arrow turns it.

export function AngleControl({ page, state, onSet }: { page: number; state: HalfAngleState; onSet(degrees: number | null): void }) {
  const shown = state.set ?? state.found;
  const words =
    shown === undefined ? "reading angle" : shown === null ? "angle not told" : `${degreesText(shown)}${state.set === null ? "" : " set"}`;
  return (
    <div role="group" aria-label={`Angle of page ${page + 1}`} className="angle-control">
      <button type="button" aria-label={`Turn page ${page + 1} back less`} onClick={() => onSet((shown ?? 0) - ANGLE_STEP_DEGREES)}>
        ‹
      </button>
      <span role="status">{words}</span>
      <button type="button" aria-label={`Turn page ${page + 1} back more`} onClick={() => onSet((shown ?? 0) + ANGLE_STEP_DEGREES)}>
        ›
      </button>
      {state.set !== null && (
        <button type="button" aria-label={`Page ${page + 1} at the angle found`} onClick={() => onSet(null)}>
          reset
        </button>
      )}
    </div>
  );
}

/** An angle as the control shows it: to a tenth of a degree, with its sign. */
export function degreesText(degrees: number): string {
  const tenths = Math.round(degrees * 10) / 10 + 0;
  return `${tenths > 0 ? "+" : ""}${tenths.toFixed(1)}°`;
}
