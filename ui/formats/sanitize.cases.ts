// Hostile markup shared by the unit and real-engine sanitiser suites. Each case
// states what must (or must not) be left once the markup has been sanitised.

export interface HostileCase {
  name: string;
  markup: string;
  /** Visible text the reader must still get, if any. */
  text?: string;
}

const PNG_1x1 =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
export const GOOD_DATA_URL = `data:image/png;base64,${PNG_1x1}`;

export const HOSTILE: HostileCase[] = [
  { name: 'script element', markup: '<p>a</p><script>alert(1)</script><p>b</p>', text: 'ab' },
  { name: 'mixed-case script', markup: '<ScRiPt SRC="https://evil.example/x.js"></sCrIpT>ok', text: 'ok' },
  { name: 'event handler', markup: '<div onclick="alert(1)" onmouseover=alert(2)>x</div>', text: 'x' },
  { name: 'image error handler', markup: '<img src=x onerror=alert(1) alt="pic">', text: 'pic' },
  { name: 'javascript link', markup: '<a href="javascript:alert(1)">go</a>', text: 'go' },
  { name: 'mixed-case javascript link', markup: '<a href=" JaVaScRiPt:alert(1)">go</a>', text: 'go' },
  {
    name: 'entity-encoded javascript',
    markup: '<a href="&#106;&#x61;vascript&colon;alert(1)">go</a>',
    text: 'go',
  },
  { name: 'data html link', markup: '<a href="data:text/html,<script>alert(1)</script>">go</a>', text: 'go' },
  { name: 'outside link', markup: '<a href="https://evil.example/">web</a>', text: 'web' },
  { name: 'xlink javascript', markup: '<svg><a xlink:href="javascript:alert(1)"><text>t</text></a></svg>' },
  {
    name: 'style element and attribute',
    markup: '<style>p{color:red}</style><p style="background:url(x)">s</p>',
    text: 's',
  },
  { name: 'iframe and srcdoc', markup: '<iframe srcdoc="<script>alert(1)</script>"></iframe>f', text: 'f' },
  { name: 'object and embed', markup: '<object data="x.swf"></object><embed src="x.swf">e', text: 'e' },
  {
    name: 'form controls',
    markup: '<form action="https://evil.example"><input value=v><button>b</button></form>z',
    text: 'z',
  },
  {
    name: 'meta refresh and base',
    markup: '<meta http-equiv="refresh" content="0;url=https://e"><base href="https://e/">m',
    text: 'm',
  },
  { name: 'stylesheet link', markup: '<link rel=stylesheet href="https://evil.example/s.css">l', text: 'l' },
  {
    name: 'svg script',
    markup: '<svg><script>alert(1)</script><foreignObject><iframe></iframe></foreignObject></svg>',
  },
  {
    name: 'svg animate',
    markup: '<svg><animate onbegin="alert(1)" attributeName="href" to="javascript:alert(1)"/></svg>',
  },
  {
    name: 'svg image keeps the picture only',
    markup: `<svg><image href="${GOOD_DATA_URL}" onload="alert(1)"/></svg>`,
  },
  {
    name: 'math mutation',
    markup:
      '<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>',
  },
  {
    name: 'noscript payload',
    markup: '<noscript><p title="</noscript><img src=x onerror=alert(1)>"></noscript>n',
  },
  { name: 'template payload', markup: '<template><script>alert(1)</script></template>t', text: 't' },
  {
    name: 'malformed nesting',
    markup: '<p><div></p></div><b><i>x</b>y</i><table><td>c<iframe></iframe></table>',
  },
  {
    name: 'namespaced script',
    markup: '<x:script xmlns:x="http://www.w3.org/1999/xhtml">alert(1)</x:script>',
  },
  {
    name: 'comment and cdata tricks',
    markup: '<!--><script>alert(1)</script>--><![CDATA[<script>x</script>]]>',
  },
  {
    name: 'svg data url image',
    markup: '<img src="data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9YWxlcnQoMSk+">',
  },
  {
    name: 'srcset and poster',
    markup: '<img srcset="https://evil.example/a.png 1x"><video poster="https://e/p.png"></video>',
  },
  {
    name: 'audio and source',
    markup: '<audio src="https://e/a.mp3"><source src="https://e/b.mp3"></audio>a',
    text: 'a',
  },
  {
    name: 'form on an allowed element',
    markup: '<p formaction="javascript:alert(1)" class="c" lang="x">p</p>',
    text: 'p',
  },
  { name: 'head and title', markup: '<html><head><title>T</title></head><body>b</body></html>', text: 'b' },
];

const ALLOWED_ELEMENTS = new Set(
  'p div section article h1 h2 h3 h4 h5 h6 span b strong i em u s del small sub sup blockquote pre code ul ol li dl dt dd table thead tbody tfoot tr th td caption hr br figure figcaption ruby rt rp a img'.split(
    ' ',
  ),
);
const SAFE_SRC = /^data:image\/(png|jpeg|gif|webp);base64,[A-Za-z0-9+/=]+$/;

/** Every reason the sanitised markup could still be dangerous; empty when it is clean. */
export function dangers(html: string): string[] {
  const doc = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html');
  const found: string[] = [];
  for (const el of Array.from(doc.body.querySelectorAll('*'))) {
    const name = el.localName;
    if (!ALLOWED_ELEMENTS.has(name) || el.namespaceURI !== 'http://www.w3.org/1999/xhtml') {
      found.push(`element ${name}`);
    }
    for (const a of Array.from(el.attributes)) {
      const ok =
        a.name === 'data-book-anchor' ||
        (a.name === 'dir' && /^(rtl|ltr|auto)$/.test(a.value)) ||
        ((a.name === 'colspan' || a.name === 'rowspan') && /^\d+$/.test(a.value)) ||
        (name === 'a' && a.name === 'href' && a.value === '#read-location') ||
        (name === 'a' && a.name === 'data-book-link') ||
        (name === 'img' && a.name === 'src' && SAFE_SRC.test(a.value)) ||
        (name === 'img' && ['alt', 'loading', 'decoding'].includes(a.name));
      if (!ok) found.push(`${name}[${a.name}=${a.value.slice(0, 40)}]`);
    }
  }
  return found;
}
