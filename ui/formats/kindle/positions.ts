// Where a link of an older MOBI book leads.

/**
 * A MOBI link names a position in the book's text; it belongs to the first
 * chapter ending after it. The parser's own lookup never finds the last
 * chapter (which has no end), so links and contents entries into it were lost.
 */
export function resolveMobiPosition(
  spine: Array<{ id: string; end?: number }>,
  href: string,
): { id: string; selector: string } | undefined {
  const position = /^filepos:(\d+)$/.exec(href)?.[1];
  if (position === undefined) return undefined;
  const chapter = spine.find((c) => (c.end ?? Number.POSITIVE_INFINITY) > Number(position));
  return chapter && { id: chapter.id, selector: `[id="filepos:${position}"]` };
}
