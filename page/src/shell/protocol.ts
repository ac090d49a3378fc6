import type { HandedFile } from "../model/handed-file";

// The desktop shell's side of the page's origin: every address, header and
// answer that the page and the shell agree on, and the requests that use
// them. The shell keeps the files it hands the page (from the command line,
// a second start or a drop) and serves each set of them once as JSON, each
// readable file with an opaque id; the page reads a file by its id in
// ranges and gives the shell the update of its split to save after it. The
// page never names a path. Anywhere else (a browser on sheetcleave-serve, the
// development server) these addresses answer 404 or the page itself.
//
// The views take the handed files, the workflow gives the updates, and the
// document engine's worker reads the files; the PDF layer sees only bytes.

/** Where the files handed by the command line or a second start wait. */
export const HANDED_FILES_ROUTE = "/opened-files";
/** Where the files of the last drop on the window wait. */
export const DROPPED_FILES_ROUTE = "/dropped-files";
/** Dispatched on the window by the shell when files wait at HANDED_FILES_ROUTE. */
export const FILES_HANDED_EVENT = "sheetcleave-file-opened";

/** Where the shell serves the bytes of a handed file, in ranges. */
export function handedFileRoute(file: Pick<HandedFile, "id">): string {
  return `/handed/${encodeURIComponent(file.id)}`;
}

/** The header that carries, URI-encoded, why the shell refused a request about a handed file. */
export const FILE_ERROR_HEADER = "X-File-Error";

/** Files handed together, as the page takes them: the readable ones in order, and why each other one cannot be read. */
export interface HandedFiles {
  files: HandedFile[];
  failures: string[];
}

const isText = (value: unknown): value is string => typeof value === "string";
const isCount = (value: unknown): value is number => typeof value === "number" && Number.isSafeInteger(value) && value >= 0;

/** The files in the shell's JSON, or null for anything else; an entry of another shape is left out. */
export function parseHandedFiles(json: unknown): HandedFiles | null {
  const entries = (json as { files?: unknown } | null)?.files;
  if (!Array.isArray(entries)) return null;
  const handed: HandedFiles = { files: [], failures: [] };
  for (const entry of entries as Record<string, unknown>[]) {
    if (typeof entry !== "object" || entry === null || !isText(entry.name)) continue;
    const { id, name, size, lastModified, error } = entry;
    if (isText(error)) handed.failures.push(`${name}: ${error}`);
    else if (isText(id) && isCount(size) && typeof lastModified === "number") {
      handed.files.push({ id, name, size, lastModified });
    }
  }
  return handed;
}

/** The files waiting at `route` (HANDED_FILES_ROUTE or DROPPED_FILES_ROUTE), or null when none wait. */
export async function fetchHandedFiles(route: string, fetcher: typeof fetch = fetch): Promise<HandedFiles | null> {
  const response = await fetcher(route, { cache: "no-store" });
  if (!response.ok || !(response.headers.get("Content-Type") ?? "").startsWith("application/json")) return null;
  return parseHandedFiles(await response.json().catch(() => null));
}

/**
 * Posts the update of a handed file's split to the shell, which keeps it;
 * gives the address that downloads the file followed by it, named
 * `fileName` (the shell saves such a download itself, and never sees the
 * link's download attribute). Rejects with the shell's reason, such as the
 * file having changed on disk.
 */
export async function keepUpdate(
  file: HandedFile,
  update: ArrayBuffer,
  fileName: string,
  fetcher: typeof fetch = fetch,
): Promise<string> {
  const route = handedFileRoute(file);
  const response = await fetcher(`${route}/update`, { method: "POST", body: update, cache: "no-store" });
  const kept = response.ok ? ((await response.json()) as { download?: unknown }) : null;
  if (typeof kept?.download !== "string") {
    const reason = response.headers.get(FILE_ERROR_HEADER);
    throw new Error(reason === null ? `the update was not kept (${response.status})` : decodeURIComponent(reason));
  }
  return `${route}/download/${encodeURIComponent(kept.download)}?name=${encodeURIComponent(fileName)}`;
}
