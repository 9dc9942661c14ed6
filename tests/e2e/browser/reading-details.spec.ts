// A book that arrives with a place in its details but no reading state of its
// own (a vault from another installation or an older version) opens at that
// place and has its reading state saved at once, before the reader does
// anything.
import type { Page } from '@playwright/test';
import { epub, zip } from '../../../ui/formats/fixtures';
import { APP_ORIGIN, expect, openApp, test } from './fixtures';

const TITLE = 'Twelve Rivers';

function twelveChapters(): Buffer {
  const chapters = Array.from({ length: 12 }, (_, i) => ({
    id: `c${i + 1}`,
    href: `c${i + 1}.xhtml`,
    title: `River ${i + 1}`,
    body: `<h1>River ${i + 1}</h1><p>The water of river number ${i + 1} runs cold and clear.</p>`,
  }));
  return Buffer.from(zip(epub(chapters, { metadata: `<dc:title>${TITLE}</dc:title>` })));
}

/** A page on the application origin without the application, so nothing else writes the vault meanwhile. */
const BLANK = `${APP_ORIGIN}/__vault-workbench__`;

interface StoredBook {
  id: string;
  details: Record<string, string>;
}

interface StoredVault {
  envelope: string;
  books: StoredBook[];
  reading: Record<string, { section: number; total: number }>;
}

// Runs in the page. The stored envelope, opened with the device-access key
// the application keeps beside it; with `edit`, the changed document is
// sealed again under a fresh nonce and written back in place of the old one.
async function vaultInPage(edit: { bookPage: string } | null): Promise<StoredVault> {
  const DETAILS = 'kavra-product-details';
  const request = <T>(r: IDBRequest<T>) =>
    new Promise<T>((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const open = indexedDB.open('kavra-read-v1', 1);
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
  try {
    const store = () => db.transaction('vault', 'readonly').objectStore('vault');
    const envelopeText = await request(store().get('current') as IDBRequest<string>);
    const access = await request(
      store().get('device-access') as IDBRequest<{ key: CryptoKey; salt: string }>,
    );
    const envelope = JSON.parse(envelopeText) as Record<string, string | number>;
    if (access.salt !== envelope.salt) throw new Error('device access belongs to another envelope');
    const b64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    const aad = new TextEncoder().encode(
      ['quib-read-vault/1', envelope.app, 'PBKDF2-SHA256', '600000', envelope.salt].join(':'),
    );
    const plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: b64(String(envelope.iv)), additionalData: aad, tagLength: 128 },
      access.key,
      b64(String(envelope.ciphertext)),
    );
    const doc = JSON.parse(new TextDecoder().decode(plain)) as {
      recs: Array<{ id: string; body?: { properties?: Array<{ id: string; value: unknown }> } }>;
      notebook?: { reading?: Record<string, { section: number; total: number }> };
    };
    const detailsProp = (rec: (typeof doc.recs)[number]) =>
      rec.body?.properties?.find((p) => p.id === DETAILS);
    let stored = envelopeText;
    if (edit) {
      for (const rec of doc.recs) {
        const prop = detailsProp(rec);
        if (!prop) continue;
        prop.value = JSON.stringify({ ...(JSON.parse(String(prop.value)) as object), page: edit.bookPage });
        delete doc.notebook?.reading?.[rec.id];
      }
      const iv = crypto.getRandomValues(new Uint8Array(12));
      const sealed = await crypto.subtle.encrypt(
        { name: 'AES-GCM', iv, additionalData: aad, tagLength: 128 },
        access.key,
        new TextEncoder().encode(JSON.stringify(doc)),
      );
      const toB64 = (bytes: Uint8Array) => {
        let s = '';
        for (let i = 0; i < bytes.length; i += 0x8000) {
          s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        }
        return btoa(s);
      };
      const next = JSON.stringify({ ...envelope, iv: toB64(iv), ciphertext: toB64(new Uint8Array(sealed)) });
      const tx = db.transaction('vault', 'readwrite');
      tx.objectStore('vault').put(next, 'current');
      await new Promise<void>((resolve, reject) => {
        tx.oncomplete = () => resolve();
        tx.onabort = () => reject(tx.error);
      });
      stored = next;
    }
    const books = doc.recs.flatMap((rec) => {
      const prop = detailsProp(rec);
      return prop ? [{ id: rec.id, details: JSON.parse(String(prop.value)) as Record<string, string> }] : [];
    });
    return { envelope: stored, books, reading: doc.notebook?.reading ?? {} };
  } finally {
    db.close();
  }
}

const readVault = (page: Page) => page.evaluate(vaultInPage, null);

const collection = (page: Page) => page.getByRole('region', { name: /^(All books|Bookmarks)$/ }).first();

test('a book whose details say page 5 of 12 opens at section 5 and saves that place at once', async ({
  page,
}) => {
  await page.route(BLANK, (route) =>
    route.fulfill({
      status: 200,
      contentType: 'text/html; charset=utf-8',
      body: '<!doctype html><title>-</title>',
    }),
  );

  // The application makes the vault and stores the imported book by its own rules.
  await openApp(page);
  await expect(page.getByRole('navigation', { name: 'Workspace tools' })).toBeVisible();
  await page.locator('input[data-import-input]').first().setInputFiles({
    name: 'twelve-rivers.epub',
    mimeType: 'application/epub+zip',
    buffer: twelveChapters(),
  });
  await expect(collection(page).getByRole('button', { name: `Open book ${TITLE}` })).toBeVisible();
  await expect.poll(async () => (await readVault(page)).books.map((b) => b.details.pages)).toEqual(['12']);

  // With the application gone, the stored book is given a place in its
  // details and no reading state, as a vault from elsewhere would bring it.
  await page.goto(BLANK);
  const prepared = await page.evaluate(vaultInPage, { bookPage: '5' });
  expect(prepared.books.map((b) => [b.details.page, b.details.pages])).toEqual([['5', '12']]);
  const bookId = prepared.books[0]!.id;
  expect(prepared.reading[bookId]).toBeUndefined();

  await openApp(page);
  await collection(page)
    .getByRole('button', { name: `Open book ${TITLE}` })
    .click();
  await expect(page.locator('.kavra-reading-position')).toHaveText('Section 5 of 12');
  await expect(page.locator('.kavra-reading-text')).toContainText('river number 5 runs');

  // Saved without any input: the stored vault now holds this book's place.
  await expect.poll(async () => (await readVault(page)).reading[bookId]?.section).toBe(5);
  const saved = await readVault(page);
  expect(saved.envelope).not.toBe(prepared.envelope);
  expect(saved.reading[bookId]?.total).toBe(12);
  await expect(page.locator('.kavra-reader-footer')).toContainText('Your reading stays on this device');
});
