// What the Kindle decoding worker answers with.

/** A place in the book: the parser's chapter id and an element id inside it. */
export interface KindleLink {
  id: string;
  anchor: string;
}

export interface KindleTocEntry extends KindleLink {
  label: string;
  depth: number;
}

export interface KindleResult {
  format: 'AZW3' | 'MOBI';
  title: string;
  /** All authors, joined by ", ". */
  author: string;
  language: string;
  /** Chapter markup as the parser gives it, in reading order; not yet sanitised. */
  sections: Array<{ id: string; html: string }>;
  toc: KindleTocEntry[];
  /** Every link target found in the markup that leads into the book. */
  links: Map<string, KindleLink>;
  /** Picture bytes by the source the markup uses for them. */
  images: Map<string, Uint8Array>;
  /** The book's cover record, when it has one. */
  cover?: Uint8Array;
}

export type KindleReply = { result: KindleResult } | { error: string };
