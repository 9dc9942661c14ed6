import type { ComponentChildren } from 'preact';
import { useCallback } from 'preact/hooks';
import { prefStore } from './prefs';
import { Rail, type RailTool } from './rail';
import { SettingsPage, type SettingsPageProps } from './settings-page';
import { chooseTheme, theme } from './theme';
import { useTitleBarBack } from './title-bar-back';

export type SettingsSlots = Pick<
  SettingsPageProps,
  'privacy' | 'backup' | 'folderImport' | 'status' | 'error' | 'busy'
>;

export interface WorkspaceProps {
  rail: { top: readonly RailTool[]; bottom: readonly RailTool[] };
  settingsOpen: boolean;
  closeSettings: () => void;
  settings?: SettingsSlots;
  /** A book is the active tab, so Back leads to the collection. */
  bookActive?: boolean;
  /** Shows the library's "All books" view. */
  showAllBooks?: () => void;
  /** A book is read in focus mode: the rail steps aside. */
  focusReading?: boolean;
  /** The library's panes; hidden and inert while the settings page is open. */
  children: ComponentChildren;
}

/** The rail beside the feature area, where the library or the settings page is shown. */
export function Workspace(props: WorkspaceProps) {
  const { settingsOpen, closeSettings, showAllBooks } = props;
  const back = useCallback(() => {
    if (settingsOpen) closeSettings();
    else showAllBooks?.();
  }, [settingsOpen, closeSettings, showAllBooks]);
  const canBack = settingsOpen || Boolean(props.bookActive);
  useTitleBarBack(canBack, back);
  const mark = (tools: readonly RailTool[]) =>
    tools.map((tool) => (tool.id === 'settings' && settingsOpen ? { ...tool, current: true } : tool));

  return (
    <div class={`kavra-workspace${props.focusReading ? ' kavra-workspace-focus' : ''}`}>
      {!props.focusReading && (
        <Rail top={mark(props.rail.top)} bottom={mark(props.rail.bottom)} navigation={{ canBack, back }} />
      )}
      <div class="kavra-workspace-main">
        <div class="kavra-workspace-panes" hidden={settingsOpen} inert={settingsOpen}>
          {props.children}
        </div>
        {settingsOpen && (
          <SettingsPage
            {...props.settings}
            theme={theme.value}
            onThemeChange={(next) => chooseTheme(next, prefStore)}
            onBack={closeSettings}
          />
        )}
      </div>
    </div>
  );
}
