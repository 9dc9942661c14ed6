// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { convertBookHere } from './convert';
import { MSG } from './errors';
import { png, zip } from './fixtures';

const W =
  'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"';
const DOCUMENT = `<?xml version="1.0"?><w:document ${W}><w:body>
<w:p><w:pPr><w:pStyle w:val="heading2"/></w:pPr><w:r><w:t>Heading</w:t></w:r></w:p>
<w:p><w:bookmarkStart w:id="0" w:name="mark"/><w:r><w:rPr><w:b/><w:i/></w:rPr><w:t xml:space="preserve">bold italic </w:t></w:r><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>&lt;c&gt;</w:t></w:r>
  <w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:r><w:instrText>HYPERLINK</w:instrText></w:r></w:p>
<w:p/>
<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>
<w:p><w:r><w:drawing><a:blip r:embed="rImg"/></w:drawing></w:r><w:r><w:drawing><a:blip r:embed="rWeb"/></w:drawing></w:r></w:p>
<w:sectPr><w:t>hidden</w:t></w:sectPr>
</w:body></w:document>`;
const RELS = `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rImg" Type="image" Target="media/pic.png"/>
<Relationship Id="rWeb" Type="image" Target="https://example.org/x.png" TargetMode="External"/></Relationships>`;
const CORE = `<?xml version="1.0"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Report</dc:title><dc:creator>Jo</dc:creator></cp:coreProperties>`;

const ODT_CONTENT = `<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:xlink="http://www.w3.org/1999/xlink">
<office:scripts><office:script>evil()</office:script></office:scripts>
<office:body><office:text>
<text:h text:outline-level="9">Deep</text:h><text:h>Top</text:h>
<text:p>a<text:s text:c="3"/>b<text:tab/>c<text:line-break/><text:span>d</text:span><text:s text:c="1000"/>|</text:p>
<text:list><text:list-item><text:p>item</text:p></text:list-item></text:list>
<table:table><table:table-row><table:table-cell><text:p>cell</text:p></table:table-cell></table:table-row></table:table>
<draw:frame><draw:image xlink:href="Pictures/p.png"/></draw:frame>
</office:text></office:body></office:document-content>`;
const ODT_META = `<?xml version="1.0"?><office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><office:meta><dc:title>Notes</dc:title><meta:initial-creator>Kim</meta:initial-creator></office:meta></office:document-meta>`;

describe('DOCX', () => {
  it('converts headings, runs, tables, images and metadata', async () => {
    const doc = await convertBookHere(
      zip({
        'word/document.xml': DOCUMENT,
        'word/_rels/document.xml.rels': RELS,
        'word/media/pic.png': png(4, 4),
        'docProps/core.xml': CORE,
      }),
      'docx',
    );
    expect(doc).toMatchObject({ format: 'DOCX', title: 'Report', author: 'Jo' });
    expect(doc.sections.map((s) => s.title)).toEqual(['Document']);
    const html = doc.sections[0]?.html ?? '';
    expect(html).toContain('<h2>Heading</h2>');
    expect(html).toContain(
      '<p><span data-book-anchor="mark"></span><strong><em>bold italic </em></strong>a\u3000b<br>&lt;c&gt;</p><p><br></p>',
    );
    expect(html).toContain('<table><tbody><tr><td><p>cell</p></td></tr></tbody></table>');
    expect(html).toMatch(
      /<p><img src="data:image\/png;base64,[^"]+" alt="Document illustration" loading="lazy" decoding="async"><\/p>/,
    );
    expect(html).not.toMatch(/gone|HYPERLINK|hidden|example\.org/);
  });

  it('a .docx that is really an ODT is read as ODT', async () => {
    const doc = await convertBookHere(zip({ 'content.xml': ODT_CONTENT }), 'docx');
    expect(doc.format).toBe('ODT');
  });
});

describe('ODT', () => {
  it('converts headings, spaces, lists, tables, images and metadata', async () => {
    const doc = await convertBookHere(
      zip({
        mimetype: 'application/vnd.oasis.opendocument.text',
        'content.xml': ODT_CONTENT,
        'meta.xml': ODT_META,
        'Pictures/p.png': png(3, 3),
      }),
      'odt',
    );
    expect(doc).toMatchObject({ format: 'ODT', title: 'Notes', author: 'Kim' });
    const html = doc.sections[0]?.html ?? '';
    expect(html).toContain('<h6>Deep</h6><h1>Top</h1>');
    expect(html).toContain(`<p>a   b\u3000c<br><span>d</span>${' '.repeat(100)}|</p>`);
    expect(html).toContain('<ul><li><p>item</p></li></ul>');
    expect(html).toContain('<table><tbody><tr><td><p>cell</p></td></tr></tbody></table>');
    expect(html).toMatch(/<img src="data:image\/png;base64,[^"]+" alt="Document illustration"/);
    expect(html).not.toContain('evil');
  });

  it('refuses parts with XML entities', async () => {
    await expect(
      convertBookHere(zip({ 'content.xml': '<!DOCTYPE x [<!ENTITY a "b">]><x/>' }), 'odt'),
    ).rejects.toThrow(MSG.xmlEntities);
  });
});
