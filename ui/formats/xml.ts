import { fail, MSG } from './errors';

const DOCTYPE = /<!DOCTYPE\b/gi;

/**
 * Removes document type declarations after refusing the dangerous kinds. The
 * declaration is found by hand because its quoted literals may hold `>`. One
 * pass over the text, so a file packed with declarations cannot make it slow.
 */
function stripDoctypes(text: string): string {
  // Most parts have no declarations at all; skip the case-insensitive scans for them.
  if (!text.includes('<!')) return text;
  if (/<!ENTITY\b/i.test(text)) fail(MSG.xmlEntities);
  const kept: string[] = [];
  let from = 0;
  DOCTYPE.lastIndex = 0;
  for (let match = DOCTYPE.exec(text); match; match = DOCTYPE.exec(text)) {
    let i = match.index + match[0].length;
    let quote = '';
    for (; i < text.length; i++) {
      const c = text[i];
      if (quote) {
        if (c === quote) quote = '';
      } else if (c === '"' || c === "'") quote = c;
      else if (c === '[') fail(MSG.xmlEntities);
      else if (c === '>') break;
    }
    if (i >= text.length) fail(MSG.xmlInvalid);
    kept.push(text.slice(from, match.index));
    from = i + 1;
    DOCTYPE.lastIndex = from;
  }
  kept.push(text.slice(from));
  return kept.join('');
}

/** Parses a book's XML part into an inert document, refusing entities outright. */
export function parseXml(text: string): Document {
  const clean = stripDoctypes(text);
  let doc: Document;
  try {
    doc = new DOMParser().parseFromString(clean, 'application/xml');
  } catch {
    return fail(MSG.xmlInvalid);
  }
  if (doc.getElementsByTagNameNS('*', 'parsererror').length > 0 || !doc.documentElement) fail(MSG.xmlInvalid);
  return doc;
}

export function all(root: Document | Element, localName: string): Element[] {
  return Array.from(root.getElementsByTagNameNS('*', localName));
}

export function first(root: Document | Element, localName: string): Element | undefined {
  return root.getElementsByTagNameNS('*', localName)[0] ?? undefined;
}

export function childElements(parent: Element, localName?: string): Element[] {
  const out: Element[] = [];
  for (let c = parent.firstElementChild; c; c = c.nextElementSibling) {
    if (localName === undefined || c.localName === localName) out.push(c);
  }
  return out;
}

/** An attribute by local name whatever its prefix (`l:href`, `xlink:href`, `full-path`). */
export function attr(element: Element, localName: string): string | undefined {
  const direct = element.getAttribute(localName);
  if (direct !== null) return direct;
  for (const a of Array.from(element.attributes)) if (a.localName === localName) return a.value;
  return undefined;
}

export function textOf(element: Element | undefined): string {
  return (element?.textContent ?? '').trim();
}
