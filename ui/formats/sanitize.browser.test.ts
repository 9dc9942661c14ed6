import { describe, expect, it } from 'vitest';
import { sanitize } from './sanitize';
import { dangers, HOSTILE } from './sanitize.cases';

// The same hostile table in the real engine: its parser, not a test double,
// decides how the tricky markup nests, and the result is put into a live page.
describe('sanitiser in the real engine', () => {
  it.each(HOSTILE)('$name', async ({ markup, text }) => {
    const out = sanitize(markup, {
      image: (src) => (src.startsWith('data:image/png') ? src : undefined),
      link: () => undefined,
    });
    expect(dangers(out.html)).toEqual([]);
    if (text !== undefined) expect(out.text).toBe(text);

    const fired: string[] = [];
    const w = window as unknown as { alert: (m: string) => void };
    const realAlert = w.alert;
    w.alert = (m: string) => fired.push(m);
    try {
      const host = document.createElement('div');
      host.innerHTML = out.html;
      document.body.append(host);
      await new Promise((resolve) => setTimeout(resolve, 20));
      host.remove();
    } finally {
      w.alert = realAlert;
    }
    expect(fired).toEqual([]);
  });
});
