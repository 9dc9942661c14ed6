import type { IconNode } from 'lucide';
import { Icon, type IconName } from '../kit/icons';
import type { Theme } from '../kit/theme';
import { themeToolHint } from './theme';
import { toasts } from './toasts';

export interface RailTool {
  id: string;
  label: string;
  icon: IconName | IconNode;
  /** Tooltip text; the label when absent. */
  hint?: string;
  keyHint?: string;
  pressed?: boolean;
  disabled?: boolean;
  /** Marks the tool of the view on screen. */
  current?: boolean;
  run: () => void | Promise<void>;
}

function runTool(tool: RailTool): void {
  try {
    const result = tool.run();
    if (result instanceof Promise) result.catch(reportFailure);
  } catch (error) {
    reportFailure(error);
  }
}

function reportFailure(error: unknown): void {
  const message = error instanceof Error && error.message ? error.message : 'That did not work. Try again.';
  toasts.show(message, { tone: 'error' });
}

function RailButton({ tool }: { tool: RailTool }) {
  return (
    <button
      type="button"
      class="kavra-rail-button"
      aria-label={tool.label}
      aria-pressed={tool.pressed}
      aria-current={tool.current ? 'page' : undefined}
      disabled={tool.disabled}
      data-tool={tool.id}
      data-tooltip={tool.hint ?? tool.label}
      data-key-hint={tool.keyHint}
      onClick={() => runTool(tool)}
    >
      <Icon name={tool.icon} size={20} />
    </button>
  );
}

export interface RailNavigation {
  canBack: boolean;
  back: () => void;
}

/**
 * The vertical strip of tools at the window's leading edge. In a plain
 * browser tab it starts with Back and Forward; under the desktop title bar,
 * which carries its own, they are hidden.
 */
export function Rail({
  top,
  bottom,
  navigation,
}: {
  top: readonly RailTool[];
  bottom: readonly RailTool[];
  navigation?: RailNavigation;
}) {
  return (
    <nav class="kavra-rail" aria-label="Workspace tools">
      {navigation && (
        <div class="kavra-rail-group kavra-rail-navigation" role="group" aria-label="Workspace navigation">
          <button
            type="button"
            class="kavra-rail-button"
            aria-label="Back"
            data-tooltip="Back"
            disabled={!navigation.canBack}
            onClick={navigation.back}
          >
            <Icon name="arrow-left" size={20} />
          </button>
          <button
            type="button"
            class="kavra-rail-button"
            aria-label="Forward"
            data-tooltip="Forward"
            disabled
          >
            <Icon name="arrow-right" size={20} />
          </button>
        </div>
      )}
      <div class="kavra-rail-group">
        {top.map((tool) => (
          <RailButton key={tool.id} tool={tool} />
        ))}
      </div>
      <div class="kavra-rail-group">
        {bottom.map((tool) => (
          <RailButton key={tool.id} tool={tool} />
        ))}
      </div>
    </nav>
  );
}

export interface RailUtilityOptions {
  theme: Theme;
  toggleTheme: () => void;
  openSettings: () => void;
  busy: boolean;
  /** Present while a vault session can lock: `protected` picks the hint, `run` locks or sets up protection. */
  lock?: { protected: boolean; run: () => void | Promise<void> };
}

/** The theme, settings and lock tools the rail keeps at its foot. */
export function railUtilities(
  options: RailUtilityOptions,
): Record<'theme' | 'settings' | 'lock', RailTool | null> {
  const dark = options.theme === 'dark';
  return {
    theme: {
      id: 'theme',
      label: 'Switch colour theme',
      icon: dark ? 'sun' : 'moon',
      hint: themeToolHint(options.theme),
      pressed: dark,
      run: options.toggleTheme,
    },
    settings: {
      id: 'settings',
      label: 'Settings',
      icon: 'settings',
      disabled: options.busy,
      run: options.openSettings,
    },
    lock: options.lock
      ? {
          id: 'lock',
          label: 'Lock',
          icon: 'lock',
          hint: options.lock.protected ? 'Lock · Ctrl/⌘ Shift L' : 'Set up password protection and lock',
          disabled: options.busy,
          run: options.lock.run,
        }
      : null,
  };
}
