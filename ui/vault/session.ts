import { batch, signal } from '@preact/signals';
import {
  IDLE_LOCK_MS,
  messageOf,
  type DeviceAccess,
  type PassphraseRequest,
  type SessionEnvironment,
  type SessionVaultApi,
  type WorkspaceHandle,
} from './session-types';
import type { SharedWindows } from './access';
import type { VaultDocument } from '../records';

export const MESSAGES = {
  cannotRead: 'Cannot read your local vault. Storage may be unavailable.',
  unlockFailed: 'Could not unlock. Check your passphrase or restore a valid backup.',
  createFailed: 'Could not create vault',
  mismatch: 'Passphrases do not match',
  locked: 'Vault is locked',
  lockSaveFailed: 'Save failed. Your draft is still in memory.',
  closeFailed: 'Could not save before closing. Your draft is still open.',
  hiddenSaveFailed: 'Could not save your draft',
  changedElsewhere: 'Another window changed this vault. Reopen it and try again.',
  protectOnTitle: 'Turn on password protection',
  vaultGone: 'The vault is no longer available',
} as const;

/**
 * One window's vault session: the only holder of the unlocked key and of the
 * envelope text its next compare-and-swap expects. Screens read its signals;
 * every transition goes through the methods below.
 */
export class VaultSession {
  readonly loading = signal(true);
  readonly ready = signal(false);
  readonly unlocked = signal(false);
  readonly busy = signal(false);
  readonly vaultExists = signal(false);
  readonly protected = signal(true);
  readonly notice = signal('');
  readonly status = signal('');
  readonly document;
  readonly locking = signal(false);
  readonly closing = signal(false);
  readonly workspace = signal<WorkspaceHandle | null>(null);
  readonly prompt = signal<PassphraseRequest | null>(null);

  /** Bumped by every unlock attempt and every lock: a slower unlock that sees it moved is dropped. */
  generation = 0;
  lastActivity = 0;
  envelope: string | null = null;
  legacyEnvelope: string | null = null;
  private key: CryptoKey | null = null;
  private salt = '';
  private db: IDBDatabase | null = null;
  private readonly dismissers = new Set<() => void>();
  private reopenWhenShown = false;
  /** The window session this window belongs to (window sharing); null while on its own. */
  windowSession: SharedWindows | null = null;

  constructor(
    private readonly api: SessionVaultApi,
    private readonly env: SessionEnvironment,
  ) {
    this.document = signal<VaultDocument>(api.newDocument());
  }

  get hasKey(): boolean {
    return this.key !== null;
  }

  private get hidden(): boolean {
    return this.env.window.document.hidden;
  }

  /** The first read of the page: decides between the lock screen and opening at once. */
  async start(): Promise<void> {
    try {
      const db = await this.api.openDatabase();
      this.db = db;
      const current = await this.api.readCurrent(db);
      const access = current === null ? null : await this.api.readDeviceAccess(db);
      batch(() => {
        this.vaultExists.value = current !== null;
        this.ready.value = true;
      });
      if (current === null || access !== null) {
        // The automatic unlock runs behind the opening screen, so a first run
        // never flashes a lock screen it does not need.
        await this.open(true, '', '');
      }
      this.loading.value = false;
    } catch {
      batch(() => {
        this.loading.value = false;
        this.notice.value = MESSAGES.cannotRead;
      });
    }
  }

  /** The lock screen's submit: opens the vault with a passphrase, or creates it with a repeated one. */
  unlock(passphrase: string, repeat = ''): Promise<void> {
    return this.open(false, passphrase, repeat);
  }

  /** An unlock, or the automatic open of a first run or a device-access vault. */
  private async open(automatic: boolean, pass: string, repeat: string): Promise<void> {
    batch(() => {
      this.busy.value = true;
      this.notice.value = '';
    });
    const attempt = ++this.generation;
    const stale = () => {
      if (this.generation !== attempt) return true;
      // An automatic open dropped only because the window was hidden is
      // retried when it is shown: nobody could type the passphrase it hides.
      if (this.hidden && automatic) this.reopenWhenShown = true;
      return this.hidden;
    };
    let existed = false;
    try {
      const db = this.requireDb();
      const text = await this.api.readCurrent(db);
      this.envelope = text;
      let opened: { key: CryptoKey; salt: string; doc: VaultDocument; legacy: string | null } | null;
      if (text !== null) {
        existed = true;
        this.vaultExists.value = true;
        const header = this.api.parseEnvelope(text);
        const access = automatic ? await this.api.readDeviceAccess(db) : null;
        const usable = access !== null && access.salt === header.salt;
        const key = usable ? access.key : await this.api.deriveVaultKey(pass, header.salt);
        const raw = await this.api.open(header, key);
        this.protected.value = !usable;
        if (stale()) return;
        opened = {
          key,
          salt: header.salt,
          doc: this.api.openDocument(raw),
          legacy: raw.version === 1 ? text : null,
        };
      } else {
        opened = await this.create(db, automatic, pass, repeat);
        if (stale()) return;
      }
      this.key = opened.key;
      this.salt = opened.salt;
      this.legacyEnvelope = opened.legacy;
      batch(() => {
        this.document.value = opened.doc;
        this.unlocked.value = true;
      });
      this.lastActivity = this.env.now();
      this.env.requestPersistence().catch(() => undefined);
    } catch (error) {
      this.key = null;
      this.salt = '';
      batch(() => {
        this.document.value = this.api.newDocument();
        this.notice.value = existed ? MESSAGES.unlockFailed : messageOf(error, MESSAGES.createFailed);
      });
    } finally {
      this.busy.value = false;
    }
  }

  private async create(db: IDBDatabase, automatic: boolean, pass: string, repeat: string) {
    if (!automatic && pass !== repeat) throw new Error(MESSAGES.mismatch);
    const secret = automatic ? hex(this.env.randomBytes(32)) : pass;
    const { key, salt } = await this.api.newVaultKey(secret);
    const doc = this.api.newDocument();
    const deviceAccess = automatic ? { key, salt } : null;
    const text = await this.api.store(db, { document: doc, key, salt, expected: null, deviceAccess });
    batch(() => {
      this.protected.value = !automatic;
      this.vaultExists.value = true;
    });
    this.envelope = text;
    return { key, salt, doc, legacy: null };
  }

  /** Encrypts and stores a whole document against the envelope this window last saw. */
  readonly save = async (doc: VaultDocument): Promise<void> => {
    const key = this.key;
    if (!key) throw new Error(MESSAGES.locked);
    const text = await this.api.store(this.requireDb(), {
      document: doc,
      key,
      salt: this.salt,
      expected: this.envelope,
      legacyCopy: this.legacyEnvelope,
    });
    this.envelope = text;
    this.legacyEnvelope = null;
  };

  /** Lock: save what the workspace holds, then reload so no decrypted object survives. */
  async lock(force = false): Promise<void> {
    for (const dismiss of [...this.dismissers]) dismiss();
    if (this.locking.value && !force) return;
    this.generation++;
    if (!this.unlocked.value) {
      this.clearSecrets();
      return;
    }
    batch(() => {
      this.locking.value = true;
      this.notice.value = '';
    });
    this.cancelPrompt();
    try {
      if (!force) await this.workspace.value?.flush();
      this.clearSecrets();
      this.env.reload();
    } catch (error) {
      this.notice.value = messageOf(error, MESSAGES.lockSaveFailed);
    }
  }

  /** The curtain's "Return to your draft". */
  returnToDraft(): void {
    batch(() => {
      this.locking.value = false;
      this.notice.value = '';
    });
  }

  /** The host (or the title bar) asked to close this window: save first, then let it go. */
  async close(): Promise<void> {
    if (this.closing.value) return;
    this.closing.value = true;
    try {
      await this.workspace.value?.flush();
      const host = this.env.host();
      if (host) await host.invoke('kavra_window', { action: 'close' });
      // Without a host there is no window to destroy; a browser tab stays usable.
      else this.closing.value = false;
    } catch {
      batch(() => {
        this.closing.value = false;
        this.notice.value = MESSAGES.closeFailed;
      });
    }
  }

  /** The document went hidden: a protected vault locks, an open one saves. */
  async hide(): Promise<void> {
    if (!this.unlocked.value) return;
    if (this.protected.value) return this.lock();
    try {
      await this.workspace.value?.flush();
    } catch (error) {
      this.notice.value = messageOf(error, MESSAGES.hiddenSaveFailed);
    }
  }

  /** The window is shown again: retry an automatic open that was dropped while it was hidden. */
  async show(): Promise<void> {
    if (!this.reopenWhenShown || this.unlocked.value || this.busy.value) return;
    this.reopenWhenShown = false;
    await this.open(true, '', '');
  }

  /** A pointer or key press: the idle clock starts over. */
  touch(): void {
    this.lastActivity = this.env.now();
  }

  /** The one-second idle check. */
  tick(): void {
    if (this.protected.value && this.unlocked.value && this.env.now() - this.lastActivity >= IDLE_LOCK_MS) {
      void this.lock();
    }
  }

  /** Page hide: nothing decrypted may outlive the page. */
  pageHide(): void {
    this.clearSecrets();
  }

  /** Password protection on or off (settings switch and rail). */
  async protectionChange(on: boolean): Promise<void> {
    if (!on) {
      if (!this.key || this.envelope === null) return;
      await this.workspace.value?.flush();
      const key = this.key;
      const expected = this.envelope;
      if (!key || expected === null) throw new Error(MESSAGES.locked);
      await this.api.setDeviceAccess(this.requireDb(), expected, { key, salt: this.salt });
      this.protected.value = false;
      return;
    }
    const passphrase = await this.askPassphrase(MESSAGES.protectOnTitle);
    if (passphrase === null) return;
    this.busy.value = true;
    try {
      await this.workspace.value?.flush();
      const db = this.requireDb();
      const key = this.key;
      const expected = this.envelope;
      if (!key || expected === null) throw new Error(MESSAGES.locked);
      const stored = await this.api.readCurrent(db);
      if (stored !== expected) throw new Error(MESSAGES.changedElsewhere);
      const next: DeviceAccess = await this.api.newVaultKey(passphrase);
      // A stored version-1 document is brought to the current form first: the
      // cipher only seals documents that pass today's check.
      const doc = this.api.openDocument(await this.api.open(this.api.parseEnvelope(stored), key));
      const text = await this.api.store(db, {
        document: doc,
        key: next.key,
        salt: next.salt,
        expected,
        legacyCopy: this.legacyEnvelope,
        deviceAccess: null,
      });
      this.envelope = text;
      this.key = next.key;
      this.salt = next.salt;
      this.legacyEnvelope = null;
      this.protected.value = true;
      await this.lock(true);
    } finally {
      this.busy.value = false;
    }
  }

  /** Asks for a new passphrase; null when the user cancels. A new request cancels a pending one. */
  askPassphrase(title: string): Promise<string | null> {
    this.cancelPrompt();
    return new Promise((resolve) => {
      const request = {
        title,
        resolve: (value: string | null) => {
          if (this.prompt.peek() === request) this.prompt.value = null;
          resolve(value);
        },
      };
      this.prompt.value = request;
    });
  }

  cancelPrompt(): void {
    this.prompt.peek()?.resolve(null);
  }

  /** Registers a confirmation dialog to be dismissed (as cancelled) when the vault locks. */
  onLockDismiss(dismiss: () => void): () => void {
    this.dismissers.add(dismiss);
    return () => this.dismissers.delete(dismiss);
  }

  /** The workspace lends its handle while mounted. */
  attachWorkspace(handle: WorkspaceHandle): () => void {
    this.workspace.value = handle;
    return () => {
      if (this.workspace.peek() === handle) this.workspace.value = null;
    };
  }

  /**
   * The vault access object's reload: the stored document when another writer
   * changed it since this window last read or wrote, nothing when unchanged.
   */
  windows(): SharedWindows | null {
    return this.windowSession;
  }

  async loadStored(): Promise<VaultDocument | undefined> {
    const key = this.key;
    if (!key) throw new Error(MESSAGES.locked);
    const text = await this.api.readCurrent(this.requireDb());
    if (text === this.envelope) return undefined;
    if (text === null) throw new Error(MESSAGES.vaultGone);
    const raw = await this.api.open(this.api.parseEnvelope(text), key);
    const doc = this.api.openDocument(raw);
    this.envelope = text;
    this.legacyEnvelope = raw.version === 1 ? text : null;
    return doc;
  }

  dispose(): void {
    this.clearSecrets();
    if (this.db) this.api.closeDatabase(this.db);
    this.db = null;
  }

  private clearSecrets(): void {
    this.key = null;
    this.salt = '';
  }

  private requireDb(): IDBDatabase {
    if (!this.db) throw new Error(MESSAGES.cannotRead);
    return this.db;
  }
}

function hex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}
