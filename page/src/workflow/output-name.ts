/**
 * The name the split document is offered under: the chosen file's name up to
 * (not including) its first dot, then "_A4.pdf". A name without a dot is taken
 * whole, so "notes" gives "notes_A4.pdf" and ".pdf" gives "_A4.pdf".
 *
 * The browser hands us the bare file name (no folders), so nothing is stripped
 * before the first dot.
 */
export function outputFileName(sourceName: string): string {
  const dot = sourceName.indexOf(".");
  const stem = dot === -1 ? sourceName : sourceName.slice(0, dot);
  return `${stem}_A4.pdf`;
}
