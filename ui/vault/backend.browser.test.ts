import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { defaultReadingState, newDocument, type OpCall, type VaultDocument } from '../records';
import { createVaultAccess } from './access';
import { createEncryptedBackend } from './backend';
import { openVault, parseEnvelope } from './cipher';
import { openVaultDatabaseNamed, readCurrent } from './storage';
import { createVaultWriter } from './vault-writer';
import { deleteDatabase, randomBase64 } from './testing/vaults';

const KIND = 'read';
// A database of its own keeps this suite apart from the app's vault.
const DATABASE = 'kavra-read-backend-test-v1';
const SALT = 'AAECAwQFBgcICQoLDA0ODw==';
const MiB = 1024 * 1024;

let sequence = 0;
function call(op: string, args: Record<string, unknown>): OpCall {
  sequence++;
  return {
    opId: `op${String(sequence).padStart(24, '0')}`,
    op,
    args,
    at: '2026-12-14T09:00:00',
    actor: { who: 'vantel', device: 'desk' },
  };
}

const books = Array.from({ length: 4 }, (_, i) => ({
  id: `book-${String(i).repeat(64)}`,
  note: `note:b${i}`,
  name: `book ${i}.pdf`,
  mime: 'application/pdf',
  size: 8 * MiB,
  data: randomBase64(8 * MiB),
  added: '2026-12-14T06:00:00.000Z',
}));

/** The window's main-thread tasks of 50 ms and over, and the longest stall of a light 4 ms timer. */
async function watched<T>(work: () => Promise<T>) {
  const tasks: number[] = [];
  const observer = new PerformanceObserver((list) =>
    list.getEntries().forEach((e) => tasks.push(e.duration)),
  );
  observer.observe({ type: 'longtask' });
  let stall = 0;
  let running = true;
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    stall = Math.max(stall, now - last - 4);
    last = now;
    if (running) setTimeout(tick, 4);
  };
  setTimeout(tick, 4);
  const started = performance.now();
  const value = await work();
  const elapsed = performance.now() - started;
  running = false;
  await new Promise((resolve) => setTimeout(resolve, 60));
  observer.disconnect();
  return { value, elapsed, tasks, stall };
}

let key: CryptoKey;
beforeAll(async () => {
  await deleteDatabase(DATABASE);
  key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
});
afterAll(() => deleteDatabase(DATABASE));

describe('encrypted backend over the save worker', () => {
  it('commits a reading position in a library of 32 MiB of books, and the vault reopens with it', async () => {
    const db = await openVaultDatabaseNamed(DATABASE);
    const writer = createVaultWriter({ kind: KIND, db });
    let envelope: string | null = null;
    const save = async (document: VaultDocument) => {
      envelope = await writer.save({ document, key, salt: SALT, expected: envelope });
    };
    const vault = createEncryptedBackend({
      document: newDocument(),
      save,
      onChange: () => {},
      access: createVaultAccess<VaultDocument>({ loadStored: async () => undefined, windows: () => null }),
    });
    for (const book of books) {
      const answer = await vault.backend.submit(
        call('kavra.book.import', { id: book.note, title: book.name, body: '', details: {}, asset: book }),
      );
      expect(answer.status).toBe('applied');
    }
    expect(writer.mode).toBe('worker');

    const state = { ...defaultReadingState(), total: 40, section: 7, offset: 0.25 };
    const commit = await watched(() =>
      vault.backend.submit(call('kavra.reader.update', { id: 'note:b2', state, base: null })),
    );
    expect(commit.value.status).toBe('applied');
    // The budget is the benchmark's business; this records what the engine did.
    console.info(
      `32 MiB reading-position commit: ${commit.elapsed.toFixed(0)} ms, longest timer stall ` +
        `${commit.stall.toFixed(0)} ms, main-thread long tasks: ` +
        `${commit.tasks.map((t) => t.toFixed(0)).join(', ') || 'none'}`,
    );

    writer.close();
    db.close();
    const again = await openVaultDatabaseNamed(DATABASE);
    const stored = await readCurrent(again);
    again.close();
    expect(stored).toBe(envelope);
    const reopened = (await openVault(parseEnvelope(stored!, KIND), key)) as VaultDocument;
    expect(reopened.notebook?.reading?.['note:b2']).toEqual(state);
    expect(reopened.notebook?.attachments.map((a) => [a.id, a.note, a.size])).toEqual(
      books.map((b) => [b.id, b.note, b.size]),
    );
    expect(reopened.notebook?.attachments.every((a, i) => a.data === books[i]!.data)).toBe(true);
  }, 240_000);
});
