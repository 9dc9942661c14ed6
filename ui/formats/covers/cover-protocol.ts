// Messages between the library's cover maker and its worker.
import type { CoverBox } from './thumbnail';

export interface CoverJob {
  job: number;
  /** The stored file's extension, lower case. */
  extension: string;
  /** The stored file as the vault keeps it (Base64); decoded in the worker. */
  data: string;
  box: CoverBox;
}

/** A cover picture already found (by a book's own reader): only shrunk in the worker. */
export interface PictureJob {
  job: number;
  picture: Uint8Array;
  box: CoverBox;
}

/**
 * `cover` is a `data:` URL of the thumbnail (the page's policy admits images
 * from data URLs, not from blob URLs), or null when the book has no readable
 * cover picture.
 */
export type CoverReply = { job: number; cover: string | null } | { job: number; error: string };
