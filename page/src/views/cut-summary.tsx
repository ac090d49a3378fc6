import { messages } from "../model/messages";

/**
 * Above the sheets: the sheets whose cut runs through text, and those where
 * no gap was found, each number a button that brings its sheet's line into
 * view and focuses it. It stays while there is anything to say, so that the
 * user need not scroll every sheet to find the labels. Sheets are counted
 * from 0 here, from 1 on screen.
 */
export function CutSummary({
  throughText,
  noGap,
  onShowSheet,
}: {
  throughText: readonly number[];
  noGap: readonly number[];
  onShowSheet: (sheet: number) => void;
}) {
  if (throughText.length === 0 && noGap.length === 0) return null;
  const line = (words: string, sheets: readonly number[], warning: boolean) => (
    <p className={warning ? "cut-summary-line cut-summary-warning" : "cut-summary-line"}>
      <span>{words}</span>
      {sheets.map((sheet) => (
        <button
          key={sheet}
          type="button"
          className="cut-summary-sheet"
          aria-label={`Show sheet ${sheet + 1}`}
          onClick={() => onShowSheet(sheet)}
        >
          {sheet + 1}
        </button>
      ))}
    </p>
  );
  return (
    <section className="cut-summary" aria-label="Cuts to look at">
      {throughText.length > 0 && line(messages.sheetsThroughText(throughText.length), throughText, true)}
      {noGap.length > 0 && line(messages.sheetsWithoutGap(noGap.length), noGap, false)}
    </section>
  );
}
