import { batch, signal } from '@preact/signals';
import { APP } from '../kit/app';
import {
  IDLE_LOCK_MS,
  messageOf,
  type DeviceAccess,
  type PassphraseRequest,
  type SessionEnvironment,
  type SessionVaultApi,
  type WorkspaceHandle,
} from './session-types';
import type { VaultDocument } from '../records';
import { BACKUP_MIME, VaultBackup, type BackupHost } from './backup';
import {
  connectToOpener,
  type OpenerConnection,
  NOTE_PARAM,
  NOTE_WINDOW_MESSAGES,
  openNoteWindow,
  readParam,
  SESSION_PARAM,
  WINDOW_PARAM,
  withParams,
} from './note-window';
import { isWindowId } from './window-protocol';
import { WindowSession } from './window-session';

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
  unlockBeforeWindow: 'Unlock the vault before opening a note window',
  windowLimit: 'Up to eight note windows can be open at once',
  lockedWhileOpening: 'This window locked before it finished opening',
  protectionAbort: 'Password protection could not be changed. Return to your draft.',
  pageReloaded:
    'This window stopped unexpectedly and was reloaded, so changes from the last moments before it stopped may not have been saved: open your space and check your latest notes and marks.',
} as const;

/** Set by the desktop host on the address of a page it reloaded after the page's process stopped. */
export const RECOVERED_PARAM = 'kavra-recovered';

/** Note windows beside the main window: the host refuses a ninth, and so does a browser tab. */
const MAX_NOTE_WINDOWS = 8;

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
  /** Why this page was reloaded, when the host had to; shown until dismissed or locked. */
  readonly reloadNotice = signal('');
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
  windowSession: WindowSession | null = null;
  /** Windows this one is opening; whole-vault steps wait for them. */
  private readonly openings = new Set<Promise<unknown>>();
  /** What the workspace opens first: the address's `kavra-note`, or a new window's book. */
  initialNote: string | null = null;
  readonly backup: VaultBackup;

  constructor(
    private readonly api: SessionVaultApi,
    private readonly env: SessionEnvironment,
  ) {
    this.document = signal<VaultDocument>(api.newDocument());
    this.initialNote = readParam(env.location(), NOTE_PARAM);
    if (readParam(env.location(), RECOVERED_PARAM) !== null) {
      this.reloadNotice.value = MESSAGES.pageReloaded;
      // Said once: a later reload (the lock) is not a recovery.
      env.replaceLocation(withParams(env.location(), { [RECOVERED_PARAM]: null }));
    }
    this.backup = new VaultBackup(this.backupHost());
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
      const token = readParam(this.env.location(), WINDOW_PARAM);
      if (token !== null) await this.startNoteWindow(token);
      else if (current === null || access !== null) {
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
      this.rejoinWindowSession();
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
      session: this.windowSession?.id ?? null,
    });
    this.envelope = text;
    this.legacyEnvelope = null;
  };

  /** Lock: save what the workspace holds, then reload so no decrypted object survives. */
  async lock(force = false): Promise<void> {
    this.dismissConfirmations();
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
      if (!force) {
        await this.prepareWindows();
        await this.workspace.value?.flush();
        this.windowSession?.lock();
      }
      this.clearSecrets();
      this.env.reload();
    } catch (error) {
      const reason = messageOf(error, MESSAGES.lockSaveFailed);
      this.notice.value = reason;
      this.windowSession?.abort(reason);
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
    this.leaveWindowSession();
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
      await this.prepareWindows();
      // What the other windows just saved is this window's to see first; a
      // write from outside the window session refuses the change below.
      await this.workspace.value?.refresh().catch(() => undefined);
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
      this.windowSession?.lock();
      await this.lock(true);
    } catch (error) {
      this.windowSession?.abort(MESSAGES.protectionAbort);
      throw error;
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

  private dismissConfirmations(): void {
    for (const dismiss of [...this.dismissers]) dismiss();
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

  /** The vault access object's view of the window session. */
  windows(): WindowSession | null {
    return this.windowSession;
  }

  /**
   * The vault access object's reload: the stored document when another window
   * of this window's session changed it since this window last read or
   * wrote, nothing when unchanged. A write from outside the session fails
   * with the compare-and-swap's conflict sentence.
   */
  async loadStored(): Promise<VaultDocument | undefined> {
    const key = this.key;
    if (!key) throw new Error(MESSAGES.locked);
    const loaded = await this.api.load(this.requireDb(), {
      key,
      known: this.envelope,
      session: this.windowSession?.id ?? null,
    });
    if (!this.key) throw new Error(MESSAGES.locked);
    if (loaded.kind === 'same') return undefined;
    this.envelope = loaded.text;
    this.legacyEnvelope = loaded.legacy ? loaded.text : null;
    return loaded.document;
  }

  /**
   * Opens `note` in a new window that shares this window's unlocked vault
   * (the workspace's "Open in new window"); resolves once it has opened.
   * The window itself is asked for at once, while the user's click still
   * counts as one; it gets the key once this window has saved its work.
   */
  openWindow(note: string): Promise<void> {
    const run = this.openWindowNow(note);
    this.openings.add(run);
    const forget = () => void this.openings.delete(run);
    run.then(forget, forget);
    return run;
  }

  private openWindowNow(note: string): Promise<void> {
    const usable = () => !this.locking.peek() && this.key !== null;
    if (!usable()) return Promise.reject(new Error(MESSAGES.unlockBeforeWindow));
    const others = this.windowSession?.livePeers().length ?? 0;
    if (others >= MAX_NOTE_WINDOWS) return Promise.reject(new Error(MESSAGES.windowLimit));
    try {
      if (!this.windowSession) this.joinWindowSession(this.env.windows.randomId());
    } catch (error) {
      return Promise.reject(error instanceof Error ? error : new Error(String(error)));
    }
    const session = this.windowSession;
    if (!session) return Promise.reject(new Error(MESSAGES.unlockBeforeWindow));
    const bootstrap = (async () => {
      await this.workspace.peek()?.flush();
      const key = this.key;
      if (!usable() || !key || this.windowSession !== session) throw new Error(MESSAGES.unlockBeforeWindow);
      return { cohort: session.id, key, salt: this.salt, note, members: session.members() };
    })();
    return openNoteWindow(bootstrap, this.env.windows).then((client) => {
      if (this.windowSession === session) session.expectPeer(client);
    });
  }

  /** Joins the window session `id` (leaving any other) and writes it into the address. */
  joinWindowSession(id: string): void {
    if (this.windowSession?.id === id && !this.windowSession.isClosed) return;
    if (!this.env.windows.hasLocks()) throw new Error(NOTE_WINDOW_MESSAGES.noLocksToJoin);
    this.leaveWindowSession();
    this.windowSession = new WindowSession(
      id,
      {
        refresh: async () => this.workspace.peek()?.refresh(),
        prepare: async () => {
          // Another window locks the vault: this one's confirmations close as for its own lock.
          this.dismissConfirmations();
          batch(() => {
            this.locking.value = true;
            this.notice.value = '';
          });
          try {
            await this.workspace.peek()?.flush();
          } catch (error) {
            this.notice.value = messageOf(error, MESSAGES.lockSaveFailed);
            throw error;
          }
        },
        locked: () => void this.lock(true),
        aborted: (reason) => {
          if (this.locking.peek()) this.notice.value = reason;
        },
      },
      this.env.windows,
    );
    this.env.replaceLocation(withParams(this.env.location(), { [SESSION_PARAM]: id }));
  }

  /** After an unlock: the window session the address names, as before the lock's reload. */
  private rejoinWindowSession(): void {
    const id = readParam(this.env.location(), SESSION_PARAM);
    if (!isWindowId(id)) return;
    try {
      this.joinWindowSession(id);
    } catch {
      // Without Web Locks the window works on its own, as it did before.
    }
  }

  private leaveWindowSession(): void {
    this.windowSession?.dispose();
    this.windowSession = null;
  }

  /** Before a whole-vault step: windows being opened finish, and every other window saves. */
  private async prepareWindows(): Promise<void> {
    await Promise.allSettled([...this.openings]);
    await this.windowSession?.flushPeers();
  }

  /**
   * A window opened by another one: meets its opener on the token's channel,
   * takes the key it hands over, opens the stored vault with it and joins
   * the opener's window session, all behind the opening screen.
   */
  private async startNoteWindow(token: string): Promise<void> {
    const attempt = this.generation;
    let connection: OpenerConnection | null = null;
    try {
      connection = await connectToOpener(token, this.env.windows);
      const { bootstrap } = connection;
      const db = this.requireDb();
      const text = await this.api.readCurrent(db);
      if (text === null) throw new Error(MESSAGES.vaultGone);
      const raw = await this.api.open(this.api.parseEnvelope(text), bootstrap.key);
      const access = await this.api.readDeviceAccess(db);
      if (this.generation !== attempt) throw new Error(MESSAGES.lockedWhileOpening);
      const doc = this.api.openDocument(raw);
      this.key = bootstrap.key;
      this.salt = bootstrap.salt;
      this.envelope = text;
      this.legacyEnvelope = raw.version === 1 ? text : null;
      this.initialNote = bootstrap.note;
      this.joinWindowSession(bootstrap.cohort);
      for (const member of bootstrap.members) this.windowSession?.expectPeer(member);
      this.env.replaceLocation(
        withParams(this.env.location(), { [WINDOW_PARAM]: null, [NOTE_PARAM]: bootstrap.note }),
      );
      batch(() => {
        this.protected.value = !(access !== null && access.salt === bootstrap.salt);
        this.vaultExists.value = true;
        this.document.value = doc;
        this.unlocked.value = true;
        this.loading.value = false;
      });
      this.lastActivity = this.env.now();
      const handle = await this.mountedWorkspace();
      await handle.whenReady();
      const client = this.windowSession?.client;
      if (client) connection.ready(client);
    } catch (error) {
      this.key = null;
      this.salt = '';
      this.leaveWindowSession();
      batch(() => {
        this.unlocked.value = false;
        this.document.value = this.api.newDocument();
        this.loading.value = false;
        this.notice.value = messageOf(error, NOTE_WINDOW_MESSAGES.noOpener);
      });
    } finally {
      connection?.close();
    }
  }

  /** The workspace's handle once it has mounted. */
  private mountedWorkspace(): Promise<WorkspaceHandle> {
    const now = this.workspace.peek();
    if (now) return Promise.resolve(now);
    return new Promise((resolve) => {
      const stop = this.workspace.subscribe((handle) => {
        if (!handle) return;
        queueMicrotask(() => stop());
        resolve(handle);
      });
    });
  }

  /** What backups and restores stand on. */
  private backupHost(): BackupHost {
    const locked = () => new Error(MESSAGES.locked);
    return {
      kind: APP.kind,
      now: () => new Date(this.env.now()),
      envelope: () => this.envelope,
      unlockedKey: () => (this.key ? { key: this.key, salt: this.salt } : null),
      isProtected: () => this.protected.peek(),
      isUnlocked: () => this.unlocked.peek(),
      refresh: async () => this.workspace.peek()?.refresh(),
      flush: async () => this.workspace.peek()?.flush(),
      askPassphrase: (title) => this.askPassphrase(title),
      reseal: async (passphrase) => {
        const key = this.key;
        const text = this.envelope;
        if (!key || text === null) throw locked();
        const next = await this.api.newVaultKey(passphrase);
        return this.api.resealFile(this.requireDb(), text, key, next, BACKUP_MIME);
      },
      fileOf: (text) => this.api.fileOf(this.requireDb(), text, BACKUP_MIME),
      saveFile: (file, name) => this.env.saveFile(file, name),
      openBackup: (file, passphrase) => this.api.openBackup(this.requireDb(), file, passphrase),
      prepareWindows: () => this.prepareWindows(),
      lockWindows: () => this.windowSession?.lock(),
      abortWindows: (reason) => this.windowSession?.abort(reason),
      compareStored: () =>
        this.api.compareStored(this.requireDb(), this.unlocked.peek() && this.key ? this.envelope : null),
      replace: (access) => this.api.replaceWithBackup(this.requireDb(), access),
      adopt: (text) => {
        this.envelope = text;
        this.legacyEnvelope = null;
        this.vaultExists.value = true;
      },
      lock: () => this.lock(true),
      busy: this.busy,
      notice: this.notice,
      status: this.status,
    };
  }

  dispose(): void {
    this.leaveWindowSession();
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
