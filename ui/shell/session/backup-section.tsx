import { useState } from 'preact/hooks';
import type { VaultSession } from '../../vault/session';
import { messageOf } from '../../vault/session-types';

export const BACKUP_TEXTS = {
  heading: 'Backup & restore',
  exportLabel: 'Export backup',
  exportHelp:
    'Download your complete vault as an encrypted .kavra file, including records, attachments, bookmarks and preferences.',
  exporting: 'Exporting…',
  restoreLabel: 'Restore backup',
  restoreHelp:
    'Restore an encrypted .kavra backup. You’ll confirm before replacing this vault, and a backup of the current vault downloads first.',
  footnote: 'You’ll need the backup’s passphrase to open it.',
  exportFailed: 'Could not export a backup',
} as const;

export interface BackupSectionProps {
  session: VaultSession;
  /** The settings page's status and error lines. */
  onReport(report: { status?: string; error?: string }): void;
}

/** The settings page's "Backup & restore" section. */
export function BackupSection({ session, onReport }: BackupSectionProps) {
  const [exporting, setExporting] = useState(false);
  const busy = session.busy.value;

  const exportNow = async () => {
    setExporting(true);
    onReport({});
    try {
      onReport({ status: await session.backup.exportBackup(false) });
    } catch (error) {
      onReport({ error: messageOf(error, BACKUP_TEXTS.exportFailed) });
    } finally {
      setExporting(false);
    }
  };

  return (
    <section class="kavra-settings-section kavra-backup-section" aria-labelledby="kavra-backup-heading">
      <h2 id="kavra-backup-heading">{BACKUP_TEXTS.heading}</h2>
      <div class="kavra-settings-row">
        <div>
          <span class="kavra-settings-label">{BACKUP_TEXTS.exportLabel}</span>
          <p class="kavra-settings-help" id="kavra-backup-export-help">
            {BACKUP_TEXTS.exportHelp}
          </p>
        </div>
        <button
          type="button"
          class="kavra-button"
          aria-describedby="kavra-backup-export-help"
          disabled={busy || exporting}
          onClick={() => void exportNow()}
        >
          {exporting ? BACKUP_TEXTS.exporting : BACKUP_TEXTS.exportLabel}
        </button>
      </div>
      <div class="kavra-settings-row">
        <div>
          <span class="kavra-settings-label">{BACKUP_TEXTS.restoreLabel}</span>
          <p class="kavra-settings-help" id="kavra-backup-restore-help">
            {BACKUP_TEXTS.restoreHelp}
          </p>
        </div>
        <button
          type="button"
          class="kavra-button"
          aria-describedby="kavra-backup-restore-help"
          onClick={() => session.backup.openDialog()}
        >
          {BACKUP_TEXTS.restoreLabel}
        </button>
      </div>
      <p class="kavra-settings-help kavra-backup-footnote">{BACKUP_TEXTS.footnote}</p>
    </section>
  );
}
