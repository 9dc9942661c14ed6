import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { Icon } from '../kit/icons';
import { isTheme, type Theme } from '../kit/theme';

export interface SettingsPageProps {
  theme: Theme;
  onThemeChange: (next: Theme) => void;
  onBack: () => void;
  busy?: boolean;
  /** Sections supplied by the vault and the reader, shown in this order after Appearance. */
  privacy?: ComponentChildren;
  backup?: ComponentChildren;
  folderImport?: ComponentChildren;
  status?: string;
  error?: string;
}

/** The settings page; it takes the place of the reading panes while open. */
export function SettingsPage(props: SettingsPageProps) {
  const heading = useRef<HTMLHeadingElement>(null);
  const { onBack } = props;

  useEffect(() => {
    heading.current?.focus();
  }, []);

  useEffect(() => {
    // A menu or dialog that handled Escape first prevents its default.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      onBack();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onBack]);

  return (
    <section class="kavra-settings" aria-labelledby="kavra-settings-heading">
      <header class="kavra-settings-header">
        <button type="button" class="kavra-button kavra-button-quiet" onClick={onBack}>
          <Icon name="arrow-left" size={16} />
          Back to Read
        </button>
        <h1 id="kavra-settings-heading" ref={heading} tabIndex={-1}>
          Settings
        </h1>
        <p class="kavra-settings-lead">Preferences and backups for this vault.</p>
      </header>
      <section class="kavra-settings-section" aria-labelledby="kavra-settings-appearance">
        <h2 id="kavra-settings-appearance">Appearance</h2>
        <div class="kavra-settings-row">
          <div>
            <label class="kavra-settings-label" for="kavra-settings-theme">
              Colour theme
            </label>
            <p class="kavra-settings-help" id="kavra-settings-theme-help">
              Choose the appearance of your workspace.
            </p>
          </div>
          <select
            id="kavra-settings-theme"
            class="kavra-select"
            aria-describedby="kavra-settings-theme-help"
            value={props.theme}
            disabled={props.busy}
            onChange={(event) => {
              const next = event.currentTarget.value;
              if (isTheme(next) && next !== props.theme) props.onThemeChange(next);
            }}
          >
            <option value="light">Light</option>
            <option value="dark">Dark</option>
          </select>
        </div>
      </section>
      {props.privacy}
      {props.backup}
      {props.folderImport}
      <p class="kavra-settings-status" role="status">
        {props.status}
      </p>
      <p class="kavra-settings-error" role="alert">
        {props.error}
      </p>
    </section>
  );
}
