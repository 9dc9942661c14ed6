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

/** `cover` is null when the book has no readable cover picture. */
export type CoverReply = { job: number; cover: Blob | null } | { job: number; error: string };
