import { useEffect, useState } from 'preact/hooks';
import { appStore, trackWindowWidth } from './appStore';
import { Icon } from './icons';
import { openMenu } from './menu/menuService';
import { Pane, Separator } from './panes/Separator';
import { paneStore } from './panes/paneStore';
import { prefStore } from './prefs';
import { railUtilities } from './Rail';
import { listenForTheme, theme, toggleTheme } from './theme';
import { Workspace } from './Workspace';
import { WorkspaceFrame } from './WorkspaceFrame';

export const PRODUCT_NAME = 'Quib Read';

/** The frame with its rail, book sidebar and settings, before any vault is attached. */
export function App() {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [sidebarHidden, setSidebarHidden] = useState(false);

  useEffect(() => trackWindowWidth(appStore), []);
  useEffect(() => listenForTheme(), []);

  const utilities = railUtilities({
    theme: theme.value,
    toggleTheme: () => toggleTheme(prefStore),
    openSettings: () => setSettingsOpen(true),
    busy: false,
  });
  const bottom = [utilities.theme, utilities.settings].filter((tool) => tool !== null);
  const sidebarShown = !sidebarHidden && (appStore.width.value > 700 || !paneStore.collapsed('tree'));

  return (
    <WorkspaceFrame product="read" opening={false} openingStatus={null} unlocked lockScreen={null}>
      <Workspace
        rail={{ top: [], bottom }}
        settingsOpen={settingsOpen}
        closeSettings={() => setSettingsOpen(false)}
      >
        <div class="kavra-library-frame">
          {sidebarShown && (
            <>
              <Pane pane="tree" label="Book list sidebar" class="kavra-sidebar">
                <p class="kavra-sidebar-empty">Imported books appear here.</p>
              </Pane>
              <Separator pane="tree" edge="end" onHide={() => setSidebarHidden(true)} />
            </>
          )}
          <main class="kavra-library-main">
            <header class="kavra-library-bar">
              <button
                type="button"
                class="kavra-icon-button"
                aria-label="Pane actions"
                aria-haspopup="menu"
                data-tooltip="Pane actions"
                onClick={(event) =>
                  openMenu(
                    {
                      label: 'Pane actions',
                      items: [
                        sidebarHidden
                          ? {
                              label: 'Show sidebar',
                              icon: 'panel-left',
                              keyHint: 'mod+\\',
                              run: () => setSidebarHidden(false),
                            }
                          : {
                              label: 'Hide sidebar',
                              icon: 'panel-left',
                              keyHint: 'mod+\\',
                              run: () => setSidebarHidden(true),
                            },
                        { label: 'Settings', icon: 'settings', run: () => setSettingsOpen(true) },
                      ],
                    },
                    { element: event.currentTarget },
                  )
                }
              >
                <Icon name="ellipsis" />
              </button>
            </header>
            <div class="kavra-library-welcome">
              <h1 class="kavra-product-name">{PRODUCT_NAME}</h1>
            </div>
          </main>
        </div>
      </Workspace>
    </WorkspaceFrame>
  );
}
