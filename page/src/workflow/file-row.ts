import type { SaveListener, SaveOptions } from "../engine/engine-protocol";
import type { CommonOptions } from "../model/split-options";

// What the panel reads of a file and what it gives a file's steps: the row
// with how far the file has come, and the settings Crop and Download take.

/** How far a file has come. */
export type Progress = "waiting" | "opening" | "opened" | "cropping" | "cropped" | "saving" | "saved" | "failed";

/** A file's row as the panel lists it. */
export interface FileRow {
  readonly name: string;
  /** Its number of sheets, once opened. */
  readonly sheets: number | null;
  /** The address of a small picture of its first sheet, once drawn. */
  readonly thumbnail: string | null;
  readonly progress: Progress;
  /** The saved file's name, once saved. */
  readonly savedAs: string | null;
  /**
   * Whether savedAs is the name on disk, as the desktop shell told it, or
   * only the name the browser was given (it may have numbered or renamed it).
   */
  readonly savedAsKnown: boolean;
  /** Why it failed, as the user reads it, once failed. */
  readonly failure: string | null;
}

/**
 * A file's row as it changes: how far it has come and what it came to. Each
 * change is told, so that the panel shows it.
 */
export class RowState {
  progress: Progress = "waiting";
  sheets: number | null = null;
  savedAs: string | null = null;
  savedAsKnown = false;
  failure: string | null = null;
  private readonly changed: () => void;

  constructor(changed: () => void) {
    this.changed = changed;
  }

  row(name: string, thumbnail: string | null): FileRow {
    const { sheets, progress, savedAs, savedAsKnown, failure } = this;
    return { name, sheets, thumbnail, progress, savedAs, savedAsKnown, failure };
  }

  set(progress: Progress): void {
    this.progress = progress;
    this.changed();
  }

  fail(failure: string): void {
    this.failure = failure;
    this.set("failed");
  }

  /** Saved as `name`, which is the name on disk when `known`. */
  saved(name: string, known: boolean): void {
    this.savedAs = name;
    this.savedAsKnown = known;
    this.failure = null;
    this.set("saved");
  }
}

/** What Crop and Download take from the options row. */
export interface CropSettings {
  readonly common: CommonOptions;
  /** Whether the cut of each sheet is put in the gap found between its pages. */
  readonly findCuts: boolean;
  /** Whether Download takes out of each half what lies outside it; it changes nothing Crop makes. */
  readonly removeHiddenContent: boolean;
  /** Whether Download leaves out the halves that hold no ink. */
  readonly leaveOutBlankPages?: boolean;
}

/** A save other than the plain one: its options, and who hears it as it goes. */
export interface SaveRequest {
  options: SaveOptions;
  listener: SaveListener;
}
