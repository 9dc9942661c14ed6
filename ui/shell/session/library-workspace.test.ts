// @vitest-environment happy-dom
// The rail of the library workspace: the stored order of `read.rail` decides
// where every tool goes, the shell's own tools included.
import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { createClock, createDispatcher, newDocument, type Notebook, type VaultState } from '../../records';
import { createMemoryBackend } from '../../records/testing/memory-backend';
import { convertBook } from '../../formats';
import { createLibrary } from '../../library';
import type { RailTool } from '../rail';
import { libraryRail } from './library-workspace';

function library(storedRail: unknown) {
  const backend = createMemoryBackend(newDocument());
  const state = signal<VaultState>(backend.state);
  const dispatch = createDispatcher({
    backend,
    clock: createClock(() => Date.UTC(2026, 11, 1, 9, 0, 0)),
    actor: () => ({ who: 'vantel', device: 'test' }),
    publish: (next) => (state.value = next),
    showError: () => undefined,
  });
  return createLibrary({
    state,
    notebook: signal<Notebook | undefined>(backend.document.notebook),
    ready: signal(true),
    dispatch,
    prefs: { get: (key) => (key === 'read.rail' ? storedRail : undefined), set: () => undefined },
    convertBook,
    saveUnsavedWork: async () => undefined,
    vaultIdle: async () => undefined,
    retryPreferences: async () => undefined,
  });
}

const shell: RailTool[] = ['theme', 'settings', 'lock'].map((id) => ({
  id,
  label: id,
  icon: 'settings',
  run: () => undefined,
}));
const ids = (rail: { top: RailTool[]; bottom: RailTool[] }) => ({
  top: rail.top.map((tool) => tool.id),
  bottom: rail.bottom.map((tool) => tool.id),
});

describe('the library rail', () => {
  it.each([
    {
      name: 'the default order without a stored one',
      stored: undefined,
      expected: {
        top: ['new-tab', 'search', 'files', 'bookmarks', 'recent'],
        bottom: ['theme', 'settings', 'lock'],
      },
    },
    {
      name: 'a stored order, shell tools moved up and library tools down',
      stored: {
        top: ['settings', 'files', 'new-tab'],
        bottom: ['search', 'lock', 'bookmarks', 'recent', 'theme'],
      },
      expected: {
        top: ['settings', 'files', 'new-tab'],
        bottom: ['search', 'lock', 'bookmarks', 'recent', 'theme'],
      },
    },
    {
      name: 'an order saved before Import books existed, which goes in before search',
      stored: { top: ['files', 'search', 'bookmarks', 'recent'], bottom: ['theme', 'settings', 'lock'] },
      expected: {
        top: ['files', 'new-tab', 'search', 'bookmarks', 'recent'],
        bottom: ['theme', 'settings', 'lock'],
      },
    },
  ])('places the tools in $name', ({ stored, expected }) => {
    expect(ids(libraryRail(library(stored), shell))).toEqual(expected);
  });

  it('leaves out a shell tool the session does not offer (no lock without a vault session)', () => {
    const rail = libraryRail(library(undefined), shell.slice(0, 2));
    expect(ids(rail).bottom).toEqual(['theme', 'settings']);
  });

  it('names the tools and marks the view on screen', async () => {
    const lib = library(undefined);
    const tool = (id: string) => libraryRail(lib, shell).top.find((entry) => entry.id === id)!;
    expect(tool('new-tab')).toMatchObject({ label: 'Import books', icon: 'plus' });
    expect(tool('search')).toMatchObject({ label: 'Search books and commands', keyHint: 'mod+k' });
    expect(tool('files').current).toBe(true);
    await tool('bookmarks').run();
    expect(tool('bookmarks').current).toBe(true);
    expect(tool('files').current).toBe(false);
  });
});
