import type { DocumentPages } from "../engine/engine-protocol";
import type { EngineDocument, PageFacilities } from "./dependencies";

// The small picture of a file's first sheet in its row: drawn once, kept
// while the row is, its address revoked when the entry goes.

// Pixels per point of the first sheet.
const THUMBNAIL_SCALE = 0.12;

export class RowThumbnail {
  private readonly page: Pick<PageFacilities, "createObjectURL" | "revokeObjectURL">;
  private url: string | null = null;

  constructor(page: Pick<PageFacilities, "createObjectURL" | "revokeObjectURL">) {
    this.page = page;
  }

  /** The picture's address, once drawn. */
  get address(): string | null {
    return this.url;
  }

  /**
   * Draws the first sheet of `opened`, once; resolves true when it drew it.
   * A sheet that cannot be drawn leaves none; nor does `signal` aborting, or
   * `gone` saying the entry went meanwhile.
   */
  async draw(opened: DocumentPages<EngineDocument>, signal: AbortSignal, gone: () => boolean): Promise<boolean> {
    if (this.url !== null) return false;
    const picture = await opened.document.render(0, THUMBNAIL_SCALE, false, signal).catch(() => null);
    if (picture === null || signal.aborted || gone() || this.url !== null) return false;
    this.url = this.page.createObjectURL(picture);
    return true;
  }

  /** The picture goes. */
  revoke(): void {
    if (this.url !== null) this.page.revokeObjectURL(this.url);
    this.url = null;
  }
}
