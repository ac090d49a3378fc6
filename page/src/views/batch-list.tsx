import { rowWords, type Batch } from "../workflow/batch-rows";

const sheetCount = (sheets: number) => (sheets === 1 ? "1 sheet" : `${sheets} sheets`);

/**
 * The files chosen together, one row each: a small picture of its first
 * sheet, its name, its number of sheets and how far it has come. Choosing a
 * row shows that file's sheets below; a screen reader hears which.
 */
export function BatchList({ batch, onShow }: { batch: Batch; onShow: (index: number) => void }) {
  const shown = batch.rows[batch.shown];
  return (
    <div className="batch">
      <ul className="batch-list" aria-label="Chosen files">
        {batch.rows.map((row, index) => (
          <li key={index}>
            <button
              type="button"
              className="batch-row"
              aria-current={index === batch.shown ? "true" : undefined}
              onClick={() => onShow(index)}
            >
              {row.thumbnail !== null ? (
                <img className="batch-thumbnail" src={row.thumbnail} alt="" />
              ) : (
                <span className="batch-thumbnail" aria-hidden="true" />
              )}
              <span className="batch-name">{row.name}</span>
              <span className="batch-sheets">{row.sheets === null ? "" : sheetCount(row.sheets)}</span>
              <span className={`batch-state batch-state-${row.step}`} data-row-state={row.step}>
                {rowWords(row)}
              </span>
            </button>
          </li>
        ))}
      </ul>
      <p className="visually-hidden" aria-live="polite">
        {shown ? `Showing ${shown.name}` : ""}
      </p>
    </div>
  );
}
