/** The size of the pieces a saved file moves in: from the worker to the page, to the shell, into a Blob. */
export const PIECE_BYTES = 4 << 20;
