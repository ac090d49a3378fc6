import { useEffect, useRef, type KeyboardEvent } from "react";

import { messages } from "../model/messages";

/**
 * Crop's one question before it cuts through text: the sheets, and two
 * answers. It takes the focus (on Cancel, the answer that loses nothing)
 * and keeps it between its buttons; Escape cancels; the focus goes back
 * where it was once it is answered. Sheets are counted from 0 here.
 */
export function CropQuestion({
  sheets,
  file,
  onAnswer,
}: {
  sheets: readonly number[];
  /** The file, when several were chosen together. */
  file: string | null;
  onAnswer: (go: boolean) => void;
}) {
  const cancel = useRef<HTMLButtonElement>(null);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    cancel.current?.focus();
    return () => before?.focus();
  }, []);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onAnswer(false);
      return;
    }
    if (event.key !== "Tab") return;
    const buttons = [...(box.current?.querySelectorAll("button") ?? [])];
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const next = buttons[(at + (event.shiftKey ? buttons.length - 1 : 1)) % buttons.length];
    event.preventDefault();
    next?.focus();
  };
  return (
    <div className="crop-question-backdrop">
      <div
        ref={box}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="crop-question-title"
        aria-describedby="crop-question-text"
        className="crop-question"
        onKeyDown={onKeyDown}
      >
        <h2 id="crop-question-title" className="crop-question-title">
          {messages.cropThroughTextTitle}
        </h2>
        <p id="crop-question-text">{messages.cropThroughText(
            sheets.map((sheet) => sheet + 1),
            file,
          )}</p>
        <div className="crop-question-answers">
          <button ref={cancel} type="button" className="crop-question-cancel" onClick={() => onAnswer(false)}>
            {messages.cancel}
          </button>
          <button type="button" className="crop-question-go" onClick={() => onAnswer(true)}>
            {messages.cropAnyway}
          </button>
        </div>
      </div>
    </div>
  );
}
