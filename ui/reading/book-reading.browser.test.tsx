// A book tab over the real record layer: the book imported through its
// operation, opened from the notebook's stored file, and its reading state
// saved back through `kavra.reader.update`.
import { signal } from '@preact/signals';
import { render } from 'preact';
import { expect, it } from 'vitest';
import { createClock, createDispatcher, detailsOf, newDocument } from '../records';
import { createMemoryBackend } from '../records/testing/memory-backend';
import { encodeBase64 } from '../kit/base64';
import { BookReading } from './book-reading';
import type { ReadingController } from './controller';
import { dispatchSave } from './unsaved';

it('opens the stored file and saves the place into the notebook and the book details', async () => {
  const backend = createMemoryBackend(newDocument());
  const state = signal(backend.state);
  const notebook = signal(backend.document.notebook);
  const dispatch = createDispatcher({
    backend,
    clock: createClock(() => Date.UTC(2026, 11, 14, 9)),
    actor: () => ({ who: 'vantel', device: 'desk' }),
    publish: (next) => {
      state.value = next;
      notebook.value = backend.document.notebook;
    },
    showError: (text) => {
      throw new Error(`unexpected toast: ${text}`);
    },
  });
  const text = Array.from({ length: 11000 }, (_, i) => `Line ${i} of the tale.`).join('\n\n');
  const bytes = new TextEncoder().encode(text);
  await dispatch('kavra.book.import', {
    id: 'note:b',
    title: 'Tale',
    body: '',
    details: { source: 'tale.txt', page: '2', pages: '3' },
    asset: {
      id: 'book-' + 'a'.repeat(64),
      note: 'note:b',
      name: 'tale.txt',
      mime: 'text/plain',
      size: bytes.length,
      data: encodeBase64(bytes),
      added: '2026-12-14T09:00:00.000Z',
    },
  });

  const host = document.createElement('div');
  host.style.width = '900px';
  host.style.height = '600px';
  document.body.appendChild(host);
  let reader: ReadingController | undefined;
  render(
    <BookReading
      bookId="note:b"
      active
      state={state}
      notebook={notebook}
      save={dispatchSave(dispatch)}
      onReady={(r) => (reader = r)}
    />,
    host,
  );
  const end = performance.now() + 5000;
  while (!reader || reader.loading.value) {
    if (performance.now() > end) throw new Error('the book did not open');
    await new Promise((r) => setTimeout(r, 20));
  }
  expect(host.querySelector('.kavra-reading-position')?.textContent).toBe('Section 2 of 3');
  await reader.flush();
  expect(backend.document.notebook?.reading?.['note:b']).toMatchObject({ section: 2, total: 3 });
  const part = reader.book.value!.sections[2]!.text;
  reader.next();
  expect(host.querySelector('.kavra-reading-text')?.textContent).toBe(part);
  reader.finish();
  await reader.flush();
  expect(backend.document.notebook?.reading?.['note:b']).toMatchObject({ section: 3, total: 3, offset: 1 });
  expect(detailsOf(backend.state.recs.get('note:b')?.body?.properties)).toMatchObject({
    page: '3',
    pages: '3',
    status: 'Finished',
  });
  render(null, host);
  host.remove();
});
