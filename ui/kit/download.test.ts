// @vitest-environment happy-dom
import { afterEach, describe, expect, test, vi } from 'vitest';
import { DOWNLOAD_SETTLED_EVENT, saveFile, saveOutcomeText, type SaveOutcome } from './download';

type HostWindow = Window & { __KAVRA_HOST__?: unknown };

/** Records the object URLs the page clicks and revokes. */
function watchLinks() {
  const clicked: Array<{ url: string; name: string }> = [];
  const revoked: string[] = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicked.push({ url: this.href, name: this.download });
  });
  const revoke = URL.revokeObjectURL.bind(URL);
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => {
    revoked.push(url);
    revoke(url);
  });
  return { clicked, revoked };
}

function settle(detail: unknown) {
  window.dispatchEvent(new CustomEvent(DOWNLOAD_SETTLED_EVENT, { detail }));
}

afterEach(() => {
  vi.restoreAllMocks();
  delete (window as HostWindow).__KAVRA_HOST__;
});

describe('saving a file', () => {
  test('in a browser tab the browser takes the download under the suggested name', async () => {
    const { clicked } = watchLinks();
    await expect(saveFile(['text'], 'notes.md', 'text/markdown')).resolves.toEqual({ kind: 'downloaded' });
    expect(clicked.map((c) => c.name)).toEqual(['notes.md']);
  });

  test("in the desktop app it waits for the host's answer about its own URL, then lets the URL go", async () => {
    (window as HostWindow).__KAVRA_HOST__ = { invoke: () => Promise.resolve() };
    const cases: Array<[detail: Record<string, unknown>, outcome: SaveOutcome]> = [
      [
        { outcome: 'saved', path: '/home/ana/Backups/library.kavra' },
        { kind: 'saved', path: '/home/ana/Backups/library.kavra' },
      ],
      [{ outcome: 'cancelled' }, { kind: 'cancelled' }],
      [{ outcome: 'failed', message: 'Permission denied' }, { kind: 'failed' }],
      [{ outcome: 'saved' }, { kind: 'failed' }],
    ];
    for (const [detail, outcome] of cases) {
      const { clicked, revoked } = watchLinks();
      let result: SaveOutcome | undefined;
      const saving = saveFile(['{}'], 'library.kavra', 'application/json').then((r) => (result = r));
      const url = clicked[0]?.url ?? '';
      // Another download's answer, and a malformed one, are not this one's.
      settle({ url: 'blob:other', outcome: 'saved', path: '/elsewhere' });
      settle(null);
      await Promise.resolve();
      expect(result).toBeUndefined();
      expect(revoked).not.toContain(url);
      settle({ url, ...detail });
      await saving;
      expect(result).toEqual(outcome);
      expect(revoked).toContain(url);
      vi.restoreAllMocks();
    }
  });

  test.each([
    [{ kind: 'saved', path: '/home/ana/Books/a.pdf' }, 'Saved to /home/ana/Books/a.pdf.'],
    [{ kind: 'cancelled' }, 'a.pdf was not saved.'],
    [{ kind: 'failed' }, 'a.pdf could not be saved there. Choose another folder and try again.'],
    [{ kind: 'downloaded' }, "a.pdf was handed to your browser's downloads."],
  ] as const)('the status line for %o', (outcome, text) => {
    expect(saveOutcomeText(outcome, 'a.pdf')).toBe(text);
  });
});
