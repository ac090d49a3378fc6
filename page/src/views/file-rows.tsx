import { messages } from "../model/messages";
import type { FileRow, Progress } from "../workflow/file-row";
import type { StackView } from "../workflow/split-workflow";

const WORDS: Record<Exclude<Progress, "saved" | "failed">, string> = {
  waiting: messages.waiting,
  opening: messages.rowOpening,
  opened: messages.rowOpened,
  cropping: messages.rowCropping,
  cropped: messages.rowCropped,
  saving: messages.rowSaving,
};

/** How far a row's file has come, in words. */
export function rowWords(row: FileRow): string {
  if (row.progress === "saved") return (row.savedAsKnown ? messages.savedAs : messages.downloadedAs)(row.savedAs ?? "");
  if (row.progress === "failed") return row.failure ?? "";
  return WORDS[row.progress];
}

/**
 * The files chosen together, one row each: a small picture of its first
 * sheet, its name, its number of sheets and how far it has come. Choosing a
 * row shows that file's sheets below; a screen reader hears which.
 */
export function FileRows({ stack, onShow }: { stack: StackView; onShow: (index: number) => void }) {
  const shown = stack.rows[stack.shown];
  return (
    <div className="stack">
      <ul className="stack-list" aria-label="Chosen files">
        {stack.rows.map((row, index) => (
          <li key={index}>
            <button
              type="button"
              className="stack-row"
              aria-current={index === stack.shown ? "true" : undefined}
              onClick={() => onShow(index)}
            >
              {row.thumbnail !== null ? (
                <img className="stack-thumbnail" src={row.thumbnail} alt="" />
              ) : (
                <span className="stack-thumbnail" aria-hidden="true" />
              )}
              <span className="stack-name">{row.name}</span>
              <span className="stack-sheets">{row.sheets === null ? "" : messages.sheets(row.sheets)}</span>
              <span className={`stack-state stack-state-${row.progress}`} data-row-state={row.progress}>
                {rowWords(row)}
              </span>
            </button>
          </li>
        ))}
      </ul>
      <p className="visually-hidden" aria-live="polite">
        {shown ? messages.showing(shown.name) : ""}
      </p>
    </div>
  );
}
