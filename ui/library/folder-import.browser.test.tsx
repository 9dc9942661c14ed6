// Folder import from the settings page, in the real engine.
import { signal } from '@preact/signals';
import { render } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import { makeState, type Notebook } from '../records';
import { createLibrary } from './controller';
import { FolderImport } from './folder-import';

const hosts: HTMLElement[] = [];
afterEach(() => {
  for (const host of hosts.splice(0)) {
    render(null, host);
    host.remove();
  }
});

function inFolder(path: string, content: string): File {
  const file = new File([content], path.slice(path.lastIndexOf('/') + 1));
  Object.defineProperty(file, 'webkitRelativePath', { value: path });
  return file;
}

function mount() {
  const prefs: Record<string, unknown> = {};
  const imported: string[] = [];
  const library = createLibrary({
    state: signal(makeState([])),
    notebook: signal<Notebook | undefined>(undefined),
    ready: signal(true),
    dispatch: async (_name, args) => {
      imported.push(String(args?.title));
      return { changes: [] } as never;
    },
    prefs: { get: (key) => prefs[key], set: (key, value) => void (prefs[key] = value) },
    convertBook: async () => ({ sections: [{ text: '' }] }),
    saveUnsavedWork: async () => undefined,
    vaultIdle: async () => undefined,
    retryPreferences: async () => undefined,
  });
  const lines = { status: '', error: '' };
  const host = document.createElement('div');
  document.body.append(host);
  hosts.push(host);
  render(
    <FolderImport
      library={library}
      onStatus={(text) => void (lines.status = text)}
      onError={(text) => void (lines.error = text)}
    />,
    host,
  );
  const choose = async (files: File[]) => {
    const input = host.querySelector<HTMLInputElement>('input[data-folder-input]')!;
    // The picker chooses folders, not files.
    await until(() => input.webkitdirectory);
    const transfer = new DataTransfer();
    for (const file of files) transfer.items.add(file);
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  };
  return { choose, lines, prefs, imported };
}

async function until(check: () => boolean): Promise<void> {
  for (let i = 0; i < 200 && !check(); i += 1) await new Promise((resolve) => setTimeout(resolve, 10));
  expect(check()).toBe(true);
}

describe('import from a folder', () => {
  it('imports the books of the folder, remembers its name and says so', async () => {
    const { choose, lines, prefs, imported } = mount();
    await choose([
      inFolder('Shelf/a.txt', 'a'),
      inFolder('Shelf/sub/b.md', 'b'),
      inFolder('Shelf/cover.jpg', 'c'),
    ]);
    expect(lines.status).toBe('Importing books from your folder…');
    await until(() => lines.status.startsWith('Folder imported'));
    expect(lines.status).toBe(
      'Folder imported: Shelf. 2 books imported. Left out, not books: cover.jpg. Books are now in All books.',
    );
    expect(prefs['read.importFolder']).toBe('Shelf');
    expect(imported.sort()).toEqual(['a', 'b']);
  });

  it('shows the refusal of a folder without books', async () => {
    const { choose, lines, prefs } = mount();
    await choose([inFolder('Photos/cover.jpg', 'c')]);
    await until(() => lines.error !== '');
    expect(lines.error).toBe(
      'No supported books found. Choose PDF, EPUB, MOBI/AZW/AZW3, FB2, CBZ/CBR/CB7/CBT, TXT, Markdown, HTML, RTF, DOCX and ODT.',
    );
    expect(lines.status).toBe('');
    expect(prefs['read.importFolder']).toBeUndefined();
  });
});
