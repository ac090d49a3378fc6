import * as words from "../../generated/protocol-strings";
import type { HandedFile } from "../model/handed-file";
import type { JpegCutterByReference, JpegDecoder } from "../model/jpeg-picture";
import { messages } from "../model/messages";
import type { RandomAccessBytes } from "../model/random-access-bytes";

// The desktop shell's side of the page's origin: every address, header and
// answer that the page and the shell agree on, and the requests that use
// them. The shell keeps the files it hands the page (from the command line,
// a second start or a drop) and serves each set of them once as JSON, each
// readable file with an opaque id; the page reads a file by its id in
// ranges and gives the shell the update of its split to save after it. The
// page never names a path. Anywhere else (a browser on sheetcleave-serve, the
// development server) these addresses answer 404 or the page itself.
//
// The shell also decodes the scanned pictures of a file it holds (one handed
// over, or one chosen in the file chooser it showed), asked by reference.
//
// The views take the handed files, the workflow gives the updates, and the
// document engine's worker reads the files and asks for pictures; the PDF
// layer sees only a reader and a decoder. The words themselves (routes,
// events, headers, query parameters) come from protocol/strings.txt, which
// the shell's header is made from too.

/** Where the files handed by the command line or a second start wait. */
export const HANDED_FILES_ROUTE = words.HANDED_FILES_ROUTE;
/** Where the files of the last drop on the window wait. */
export const DROPPED_FILES_ROUTE = words.DROPPED_FILES_ROUTE;
/** Dispatched on the window by the shell when files wait at HANDED_FILES_ROUTE. */
export const FILES_HANDED_EVENT = words.FILES_HANDED_EVENT;

/** Where the shell serves the bytes of a handed file, in ranges. */
export function handedFileRoute(file: Pick<HandedFile, "id">): string {
  return `${words.HANDED_ROUTE}${encodeURIComponent(file.id)}`;
}

/** The header that carries, URI-encoded, why the shell refused a request about a handed file. */
export const FILE_ERROR_HEADER = words.FILE_ERROR_HEADER;

/**
 * The shell's answer about a handed file whose size or modification time
 * changed since it was handed; the page says it in messages.fileChanged.
 */
export const FILE_CHANGED_STATUS = 409;

/** Where the shell answers which of its files a chosen file is, by name, size and time. */
const CHOSEN_FILE_ROUTE = words.CHOSEN_FILE_ROUTE;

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
  file: Pick<HandedFile, "id">,
  update: ArrayBuffer,
  fileName: string,
  fetcher: typeof fetch = fetch,
): Promise<string> {
  const route = handedFileRoute(file);
  const response = await fetcher(`${route}/${words.UPDATE_ROUTE}`, { method: "POST", body: update, cache: "no-store" });
  const kept = response.ok ? ((await response.json()) as { download?: unknown }) : null;
  if (typeof kept?.download !== "string") {
    const reason = response.headers.get(FILE_ERROR_HEADER);
    throw new Error(reason === null ? `the update was not kept (${response.status})` : decodeURIComponent(reason));
  }
  const name = `${words.NAME_PARAMETER}=${encodeURIComponent(fileName)}`;
  return `${route}/${words.DOWNLOAD_ROUTE}/${encodeURIComponent(kept.download)}?${name}`;
}

/** Dispatched on the window by the shell when a download ended, saved or not (a CustomEvent). */
export const DOWNLOAD_ENDED_EVENT = words.DOWNLOAD_ENDED_EVENT;

/** A save the shell could not make; the shell has told the user already, in its own bar. */
export class ShellSaveFailure extends Error {}

/**
 * The name the shell saved the download of `address` under (a numbered one
 * when the name was taken, "exam_A4 (1).pdf"), once it says so; rejects with
 * a ShellSaveFailure and the shell's reason when nothing was saved. Listen
 * before the download starts. The event's detail is
 * {"address":…,"saved":"name"} or {"address":…,"failure":"why"}.
 */
export function downloadEnded(address: string, events: EventTarget = window): Promise<string> {
  return new Promise((resolve, reject) => {
    const heard = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail as { address?: unknown; saved?: unknown; failure?: unknown } | null;
      if (detail?.address !== address) return;
      events.removeEventListener(DOWNLOAD_ENDED_EVENT, heard);
      if (typeof detail.saved === "string") resolve(detail.saved);
      else reject(new ShellSaveFailure(typeof detail.failure === "string" ? detail.failure : "the download was not saved"));
    };
    events.addEventListener(DOWNLOAD_ENDED_EVENT, heard);
  });
}

/** Where the shell takes a download that the page writes in pieces. */
const WRITTEN_ROUTE = words.WRITTEN_ROUTE;

/** A file the shell takes a download into, a piece at a time, in the downloads folder. */
export interface WrittenFile {
  /** Appends the next piece; rejects with the shell's reason (a full disk, a file let go). */
  append(piece: ArrayBuffer): Promise<void>;
  /** The address that downloads the file as `fileName`; the shell moves it into place. */
  address(fileName: string): string;
  /** Lets the file go: the save that wrote it was given up. Never waited on. */
  drop(): void;
}

// Why the shell refused, from its header, or what the answer was.
function refusal(response: Response, what: string): Error {
  const reason = response.headers.get(FILE_ERROR_HEADER);
  return new Error(reason === null ? `${what} (${response.status})` : decodeURIComponent(reason));
}

/**
 * A new file for a download written in pieces, where the shell takes one (the
 * desktop window); null anywhere else (a browser on sheetcleave-serve or the
 * development server answers 404 or the page itself), where the page makes a
 * Blob of the pieces. Rejects with the shell's reason when it is there but
 * cannot make the file (the downloads folder cannot be written).
 */
export async function startWrittenFile(fetcher: typeof fetch = fetch): Promise<WrittenFile | null> {
  let response: Response;
  try {
    response = await fetcher(WRITTEN_ROUTE, { method: "POST", cache: "no-store" });
  } catch {
    return null;
  }
  if (!response.ok && response.headers.get(FILE_ERROR_HEADER) !== null) throw refusal(response, "");
  if (!response.ok || !(response.headers.get("Content-Type") ?? "").startsWith("application/json")) {
    await response.body?.cancel();
    return null;
  }
  const { id } = ((await response.json().catch(() => null)) ?? {}) as { id?: unknown };
  if (typeof id !== "string" || id === "") return null;
  const route = `${WRITTEN_ROUTE}/${encodeURIComponent(id)}`;
  return {
    async append(piece) {
      const answer = await fetcher(route, { method: "POST", body: piece, cache: "no-store" });
      await answer.body?.cancel();
      if (!answer.ok) throw refusal(answer, "the piece was not kept");
    },
    address: (fileName) => `${route}/${encodeURIComponent(fileName)}`,
    drop() {
      void fetcher(route, { method: "DELETE", cache: "no-store" }).then(
        (answer) => answer.body?.cancel(),
        () => {},
      );
    },
  };
}

/** Where the shell hears of a save that failed before its download started. */
const SAVE_FAILED_ROUTE = words.SAVE_FAILED_ROUTE;

/**
 * Tells the shell that `fileName` could not be saved, for `reason`: it says
 * so in its bar, with the failures of downloads it saves itself. False where
 * there is no shell (anywhere else the address is the page itself) or it did
 * not answer.
 */
export async function tellSaveFailed(fileName: string, reason: string, fetcher: typeof fetch = fetch): Promise<boolean> {
  // Percent-encoded, not as a form: the shell reads "+" as itself.
  const query = `${words.NAME_PARAMETER}=${encodeURIComponent(fileName)}&${words.REASON_PARAMETER}=${encodeURIComponent(reason)}`;
  try {
    const response = await fetcher(`${SAVE_FAILED_ROUTE}?${query}`, { method: "POST", cache: "no-store" });
    if (!response.ok || !(response.headers.get("Content-Type") ?? "").startsWith("application/json")) {
      await response.body?.cancel();
      return false;
    }
    const { told } = ((await response.json().catch(() => null)) ?? {}) as { told?: unknown };
    return told === true;
  } catch {
    return false;
  }
}

/** What handedReader needs of XMLHttpRequest. */
export type SyncRequest = Pick<XMLHttpRequest, "open" | "setRequestHeader" | "send" | "status" | "response" | "responseType">;

/** What handedReader needs of fetch. */
export type Fetch = (address: string, init: { headers: Record<string, string> }) => Promise<Pick<Response, "status" | "arrayBuffer">>;

/**
 * A file the shell holds, read a range at a time, waited for (only workers
 * may wait for a request, which the library's synchronous reading needs) or
 * not. Any answer but the range asked for (the shell's FILE_CHANGED_STATUS,
 * a file gone, an origin without the shell) means the file read is not the
 * one opened.
 */
export function handedReader(
  file: HandedFile,
  request: () => SyncRequest = () => new XMLHttpRequest(),
  fetchLater: Fetch = (address, init) => fetch(address, init),
): RandomAccessBytes {
  const route = handedFileRoute(file);
  const answered = (status: number, body: unknown, position: number, last: number): Uint8Array => {
    if (status !== 206 || !(body instanceof ArrayBuffer) || body.byteLength !== last - position + 1) {
      throw new Error(messages.fileChanged);
    }
    return new Uint8Array(body);
  };
  return {
    size: file.size,
    readLater: async (position, length) => {
      const last = Math.min(file.size, position + length) - 1;
      if (last < position) return new Uint8Array(0);
      const response = await fetchLater(route, { headers: { Range: `bytes=${position}-${last}` } }).catch(() => {
        throw new Error(messages.fileChanged);
      });
      return answered(response.status, await response.arrayBuffer(), position, last);
    },
    read: (position, length) => {
      const last = Math.min(file.size, position + length) - 1;
      if (last < position) return new Uint8Array(0);
      const xhr = request();
      xhr.open("GET", route, false);
      xhr.responseType = "arraybuffer";
      xhr.setRequestHeader("Range", `bytes=${position}-${last}`);
      try {
        xhr.send();
      } catch {
        throw new Error(messages.fileChanged);
      }
      return answered(xhr.status, xhr.response, position, last);
    },
  };
}

// Where a picture is in its file, as the shell's picture routes are asked.
const pictureQuery = (at: number, object: number, length: number) =>
  new URLSearchParams({ [words.AT_PARAMETER]: String(at), [words.OBJECT_PARAMETER]: String(object), [words.LENGTH_PARAMETER]: String(length) });
const edgeParameters = [[words.X0_PARAMETER, "x0"], [words.Y0_PARAMETER, "y0"], [words.X1_PARAMETER, "x1"], [words.Y1_PARAMETER, "y1"]] as const;

/**
 * The shell's decoder for pictures in `file`, asked on the application's
 * own origin (`base`). Where there is none (the development server, a plain
 * web server) or it does not answer as it should, the first failure is
 * remembered, so pictures are not asked about again for the rest of the
 * session; a picture it refuses (one it cannot find or decode, one too large)
 * is left to the library alone.
 */
export function handedJpegDecoder(file: Pick<HandedFile, "id">, base: string | URL): JpegDecoder {
  const address = new URL(`${handedFileRoute(file)}/${words.PICTURE_ROUTE}`, base);
  let available = true;
  const unavailable = () => {
    available = false;
    return null;
  };
  return async ({ at, object, length }, scale, samples) => {
    if (!available) return null;
    const query = pictureQuery(at, object, length);
    query.set(words.SCALE_PARAMETER, String(scale));
    if (samples === "grey") query.set(words.GREY_PARAMETER, "1");
    let response: Response;
    try {
      response = await fetch(`${address.href}?${query}`, { cache: "no-store" });
    } catch {
      return unavailable();
    }
    if (response.status === 400 || response.status === FILE_CHANGED_STATUS || response.status === 413) {
      await response.body?.cancel();
      return null;
    }
    const width = Number(response.headers.get(words.IMAGE_WIDTH_HEADER));
    const height = Number(response.headers.get(words.IMAGE_HEIGHT_HEADER));
    const components = Number(response.headers.get(words.IMAGE_COMPONENTS_HEADER));
    if (!response.ok || !(width > 0) || !(height > 0) || (components !== 1 && components !== 3 && components !== 4)) {
      await response.body?.cancel();
      return unavailable();
    }
    let decoded: Uint8Array;
    try {
      decoded = new Uint8Array(await response.arrayBuffer());
    } catch {
      return null;
    }
    if (decoded.length !== width * height * components) return null;
    return { width, height, components, samples: decoded };
  };
}

/**
 * The shell's lossless JPEG cut for pictures in `file`, asked on the
 * application's own origin (`base`): the cut and the rectangle it keeps, null
 * for a picture it cannot cut so (which the page's own cut would refuse
 * too), undefined where the shell gave no cut (the bytes there are not the
 * picture, the file changed, or there is no shell, which is remembered for the
 * rest of the session).
 */
export function handedJpegCutter(file: Pick<HandedFile, "id">, base: string | URL): JpegCutterByReference {
  const address = new URL(`${handedFileRoute(file)}/${words.JPEG_CUT_ROUTE}`, base);
  let available = true;
  return async ({ at, object, length }, wanted) => {
    if (!available) return undefined;
    const query = pictureQuery(at, object, length);
    for (const [parameter, edge] of edgeParameters) query.set(parameter, String(Math.max(0, Math.round(wanted[edge]))));
    let response: Response;
    try {
      response = await fetch(`${address.href}?${query}`, { cache: "no-store" });
    } catch {
      available = false;
      return undefined;
    }
    if (response.status === 422 || response.status === 400 || response.status === FILE_CHANGED_STATUS) {
      await response.body?.cancel();
      return response.status === 422 ? null : undefined;
    }
    const [x0, y0, x1, y1] = (response.headers.get(words.KEPT_RECT_HEADER) ?? "").split(" ").map(Number);
    if (!response.ok || ![x0, y0, x1, y1].every((edge) => Number.isInteger(edge) && edge! >= 0) || x1! <= x0! || y1! <= y0!) {
      await response.body?.cancel();
      available = false;
      return undefined;
    }
    try {
      return { bytes: new Uint8Array(await response.arrayBuffer()), kept: { x0: x0!, y0: y0!, x1: x1!, y1: y1! } };
    } catch {
      return undefined;
    }
  };
}

/**
 * The shell's decoder for pictures in a file chosen in the page, which the
 * shell knows of when it showed the chooser itself: the file's id, asked for
 * by the name, size and time the page sees. Null where the shell does not
 * know the file (a browser, files given by the test driver, two chosen files
 * alike): its pictures are left to the library.
 */
export async function chosenJpegDecoder(file: Pick<File, "name" | "size" | "lastModified">, base: string | URL): Promise<JpegDecoder | null> {
  const id = await chosenFileId(file, base);
  return id === null ? null : handedJpegDecoder({ id }, base);
}

/** The shell's lossless JPEG cut for a file chosen in the page, as chosenJpegDecoder finds the file; null where the shell does not know it. */
export async function chosenJpegCutter(file: Pick<File, "name" | "size" | "lastModified">, base: string | URL): Promise<JpegCutterByReference | null> {
  const id = await chosenFileId(file, base);
  return id === null ? null : handedJpegCutter({ id }, base);
}

/**
 * The shell's id of a file chosen in the page, which it holds when it showed
 * the chooser itself (its updates then go to the shell as a handed file's
 * do); null where the shell does not know the file.
 */
export async function chosenFileId(file: Pick<File, "name" | "size" | "lastModified">, base: string | URL): Promise<string | null> {
  // Percent-encoded, not as a form: the shell reads "+" as itself.
  const name = `${words.NAME_PARAMETER}=${encodeURIComponent(file.name)}`;
  const query = `${name}&${words.SIZE_PARAMETER}=${file.size}&${words.LAST_MODIFIED_PARAMETER}=${file.lastModified}`;
  try {
    const response = await fetch(new URL(`${CHOSEN_FILE_ROUTE}?${query}`, base), { cache: "no-store" });
    if (!response.ok) {
      await response.body?.cancel();
      return null;
    }
    const { id } = (await response.json()) as { id?: unknown };
    return typeof id === "string" && id !== "" ? id : null;
  } catch {
    return null;
  }
}
