// Small books built in code for the conversion tests (unit and real-engine).
import { strToU8, zipSync, type Zippable } from 'fflate';

/** A PNG header claiming the given size; enough for sniffing. */
export function png(width: number, height: number): Uint8Array {
  const b = new Uint8Array(33);
  b.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  const view = new DataView(b.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  return b;
}

export function zip(files: Record<string, string | Uint8Array>): Uint8Array {
  const entries: Zippable = {};
  for (const [name, content] of Object.entries(files)) {
    entries[name] = typeof content === 'string' ? strToU8(content) : content;
  }
  return zipSync(entries);
}

const CONTAINER = `<?xml version="1.0"?>
<container xmlns="urn:oasis:names:tc:opendocument:xmlns:container" version="1.0">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>`;

export interface EpubChapter {
  id: string;
  href: string;
  body: string;
  linear?: boolean;
  title?: string;
}

/** A small EPUB 3 with a package in OEBPS/, chapters and optional extra files. */
export function epub(
  chapters: EpubChapter[],
  options: { metadata?: string; manifest?: string; extra?: Record<string, string | Uint8Array> } = {},
): Record<string, string | Uint8Array> {
  const items = chapters
    .map((c) => `<item id="${c.id}" href="${c.href}" media-type="application/xhtml+xml"/>`)
    .join('');
  const spine = chapters
    .map((c) => `<itemref idref="${c.id}"${c.linear === false ? ' linear="no"' : ''}/>`)
    .join('');
  const files: Record<string, string | Uint8Array> = {
    mimetype: 'application/epub+zip',
    'META-INF/container.xml': CONTAINER,
    'OEBPS/content.opf': `<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">${options.metadata ?? '<dc:title>Sample</dc:title>'}</metadata>
  <manifest>${items}${options.manifest ?? ''}</manifest>
  <spine>${spine}</spine>
</package>`,
  };
  for (const c of chapters) {
    files[`OEBPS/${c.href}`] = `<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head>${c.title === undefined ? '' : `<title>${c.title}</title>`}</head><body>${c.body}</body></html>`;
  }
  return { ...files, ...options.extra };
}

export interface TarEntry {
  name: string;
  content?: string | Uint8Array;
  /** The size the header claims, when it should differ from the content's. */
  declaredSize?: number;
  /** `0` file (the default), `5` folder. */
  type?: '0' | '5';
}

/** A ustar archive, as a tar comic is written; headers may lie about sizes. */
export function tar(entries: TarEntry[]): Uint8Array {
  const blocks: Uint8Array[] = [];
  const octal = (value: number, width: number) => value.toString(8).padStart(width - 1, '0');
  for (const entry of entries) {
    const data =
      typeof entry.content === 'string' ? strToU8(entry.content) : (entry.content ?? new Uint8Array());
    const header = new Uint8Array(512);
    const put = (text: string, at: number) => header.set(strToU8(text), at);
    put(entry.name, 0);
    put(octal(0o644, 8), 100);
    put(octal(0, 8), 108);
    put(octal(0, 8), 116);
    put(octal(entry.declaredSize ?? data.length, 12), 124);
    put(octal(0, 12), 136);
    put('        ', 148);
    put(entry.type ?? '0', 156);
    put('ustar\u000000', 257);
    put(
      `${octal(
        header.reduce((sum, b) => sum + b, 0),
        7,
      )}\u0000`,
      148,
    );
    blocks.push(header, data, new Uint8Array((512 - (data.length % 512)) % 512));
  }
  blocks.push(new Uint8Array(1024));
  const out = new Uint8Array(blocks.reduce((sum, b) => sum + b.length, 0));
  let at = 0;
  for (const block of blocks) {
    out.set(block, at);
    at += block.length;
  }
  return out;
}
