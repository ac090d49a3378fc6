/**
 * A thin line over a sheet's preview where the cut will fall, `atPercent` of
 * the preview's width from its left edge. It goes inside the positioned box
 * that holds the preview and exactly covers it; it is decoration only, so it
 * takes no pointer events and is hidden from assistive technology.
 */
export function CutLine({ atPercent }: { atPercent: number }) {
  return (
    <div
      aria-hidden="true"
      data-cut-line=""
      className="absolute top-0 bottom-0 -ml-px border-l-2 border-dashed border-[#FD4D07] pointer-events-none"
      style={{ left: `${atPercent}%` }}
    />
  );
}
