// The page parts of a session environment that unit tests rarely care about:
// the window-sharing channels on an in-memory bus, an address kept in a
// variable, and a Save dialog that records what it was given.
import type { SaveOutcome } from '../../kit/download';
import type { OpenerDeps } from '../note-window';
import type { SessionEnvironment } from '../session-types';
import { WindowBus } from './window-bus';

export interface SavedFile {
  text: string;
  name: string;
  mime: string;
}

export interface PageParts {
  windows: OpenerDeps;
  location(): string;
  replaceLocation(href: string): void;
  saveFile(file: Blob, name: string): Promise<SaveOutcome>;
}

export interface PagePartsState {
  bus: WindowBus;
  href: string;
  saved: SavedFile[];
  /** What the next Save dialog answers. */
  outcome: SaveOutcome;
}

export function pageParts(
  state: Partial<PagePartsState> = {},
): PageParts & { state: PagePartsState } & Pick<SessionEnvironment, 'windows'> {
  const full: PagePartsState = {
    bus: state.bus ?? new WindowBus(),
    href: state.href ?? 'http://kavra.localhost/index.html',
    saved: state.saved ?? [],
    outcome: state.outcome ?? { kind: 'downloaded' },
  };
  return {
    state: full,
    windows: {
      ...full.bus.deps(),
      hasLocks: () => true,
      host: () => undefined,
      openPopup: () => null,
      pagePath: () => new URL(full.href).pathname,
    },
    location: () => full.href,
    replaceLocation: (href) => {
      full.href = href;
    },
    saveFile: async (file, name) => {
      const outcome = full.outcome;
      if (outcome.kind === 'saved' || outcome.kind === 'downloaded')
        full.saved.push({ text: await file.text(), name, mime: file.type });
      return outcome;
    },
  };
}
