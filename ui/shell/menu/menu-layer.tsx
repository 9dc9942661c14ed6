import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { appStore } from '../app-store';
import { Icon } from '../../kit/icons';
import { localKeyCaps } from '../key-hints';
import {
  filterEntries,
  firstEnabled,
  isAction,
  isEnabled,
  lastEnabled,
  moveHighlight,
  type MenuAction,
  type MenuEntry,
} from './items';
import {
  backToParent,
  closeMenu,
  closeMenuFromPress,
  openMenuState,
  openSubmenu,
  type OpenMenu,
} from './menu-service';
import { placeMenu, type MenuAnchor } from './placement';

function anchorOf(open: OpenMenu): MenuAnchor {
  if ('element' in open.origin) return { kind: 'element', rect: open.origin.element.getBoundingClientRect() };
  return { kind: 'point', ...open.origin.point };
}

function MenuRow({
  entry,
  id,
  highlighted,
  checked,
  onRun,
  onHover,
}: {
  entry: MenuAction;
  id: string;
  highlighted: boolean;
  checked: boolean | undefined;
  onRun: () => void;
  onHover: () => void;
}) {
  const disabled = Boolean(entry.disabled);
  const classes = ['kavra-menu-item'];
  if (highlighted) classes.push('kavra-menu-item-active');
  if (entry.danger) classes.push('kavra-menu-item-danger');
  return (
    <div
      id={id}
      class={classes.join(' ')}
      role={checked === undefined ? 'menuitem' : 'menuitemcheckbox'}
      aria-checked={checked === undefined ? undefined : checked}
      aria-disabled={disabled || undefined}
      aria-haspopup={entry.submenu ? 'menu' : undefined}
      data-tooltip={typeof entry.disabled === 'string' ? entry.disabled : undefined}
      onPointerMove={onHover}
      onClick={(event) => {
        event.preventDefault();
        if (!disabled) onRun();
      }}
    >
      <span class="kavra-menu-lead" aria-hidden="true">
        {checked !== undefined ? (
          checked && <Icon name="check" size={16} />
        ) : entry.swatch ? (
          <span class="kavra-menu-swatch" style={{ backgroundColor: entry.swatch }} />
        ) : (
          entry.icon && <Icon name={entry.icon} size={16} />
        )}
      </span>
      <span class="kavra-menu-label">{entry.label}</span>
      {entry.hint && <span class="kavra-menu-hint">{entry.hint}</span>}
      {entry.keyHint && (
        <span class="kavra-key-hint" aria-hidden="true">
          {localKeyCaps(entry.keyHint).map((cap, index) => (
            <kbd key={index}>{cap}</kbd>
          ))}
        </span>
      )}
      {entry.submenu && <Icon name="chevron-right" size={16} class="kavra-menu-more" />}
    </div>
  );
}

function OpenMenuView({ open }: { open: OpenMenu }) {
  const { def } = open;
  const [filter, setFilter] = useState('');
  const entries = useMemo(() => filterEntries(def.items, filter), [def.items, filter]);
  const [highlight, setHighlight] = useState(() => firstEnabled(def.items));
  const [checks, setChecks] = useState<ReadonlyMap<MenuAction, boolean>>(new Map());
  const panel = useRef<HTMLDivElement>(null);
  const filterField = useRef<HTMLInputElement>(null);
  const sheet = appStore.phone.value;
  const idBase = `kavra-menu-${open.serial}`;

  useEffect(() => {
    (filterField.current ?? panel.current)?.focus();
  }, []);

  useLayoutEffect(() => {
    const element = panel.current;
    if (!element || sheet) return;
    const place = () => {
      element.style.maxHeight = '';
      const size = element.getBoundingClientRect();
      const at = placeMenu(anchorOf(open), size, { width: window.innerWidth, height: window.innerHeight });
      element.style.left = `${at.left}px`;
      element.style.top = `${at.top}px`;
      element.style.maxHeight = `${at.maxHeight}px`;
    };
    place();
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [open, sheet, entries.length]);

  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      if (event.target instanceof Node && panel.current?.contains(event.target)) return;
      closeMenuFromPress(event.target);
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, []);

  const checkedOf = (entry: MenuAction) => (checks.has(entry) ? checks.get(entry) : entry.checked);

  const run = (entry: MenuEntry | undefined) => {
    if (!entry || !isEnabled(entry)) return;
    if (entry.submenu) {
      openSubmenu(entry.submenu());
      return;
    }
    if (entry.keepOpen) {
      const next = !checkedOf(entry);
      setChecks((previous) => new Map(previous).set(entry, next));
      entry.run?.();
      return;
    }
    closeMenu();
    entry.run?.();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const inFilter = event.target === filterField.current;
    switch (event.key) {
      case 'ArrowDown':
      case 'ArrowUp':
        event.preventDefault();
        setHighlight((from) => moveHighlight(entries, from, event.key === 'ArrowDown' ? 1 : -1));
        return;
      case 'Home':
      case 'End':
        if (inFilter) return;
        event.preventDefault();
        setHighlight(event.key === 'Home' ? firstEnabled(entries) : lastEnabled(entries));
        return;
      case 'Enter':
        event.preventDefault();
        run(entries[highlight]);
        return;
      case ' ':
        if (inFilter) return;
        event.preventDefault();
        run(entries[highlight]);
        return;
      case 'Escape':
        event.preventDefault();
        event.stopPropagation();
        closeMenu();
        return;
      case 'Tab':
        event.preventDefault();
        closeMenu();
        return;
      case 'Backspace':
        if (inFilter && filter === '' && backToParent()) event.preventDefault();
        return;
    }
  };

  const activeId = highlight >= 0 && entries[highlight] ? `${idBase}-${highlight}` : undefined;
  const body = (
    <div
      ref={panel}
      class={sheet ? 'kavra-menu kavra-menu-sheet' : 'kavra-menu'}
      role="menu"
      aria-label={def.label}
      tabIndex={-1}
      aria-activedescendant={def.filter === undefined ? activeId : undefined}
      onKeyDown={onKeyDown}
    >
      {def.filter !== undefined && (
        <input
          ref={filterField}
          class="kavra-menu-filter"
          type="text"
          autocomplete="off"
          spellcheck={false}
          aria-label={def.filter}
          placeholder={def.filter}
          aria-activedescendant={activeId}
          aria-controls={`${idBase}-list`}
          value={filter}
          onInput={(event) => {
            const text = event.currentTarget.value;
            setFilter(text);
            setHighlight(firstEnabled(filterEntries(def.items, text)));
          }}
        />
      )}
      <div class="kavra-menu-list" id={`${idBase}-list`}>
        {entries.length === 0 && <p class="kavra-menu-empty">No match.</p>}
        {entries.map((entry, index) => {
          if (entry.kind === 'separator')
            return <div key={index} class="kavra-menu-separator" role="separator" />;
          if (entry.kind === 'heading')
            return (
              <div key={index} class="kavra-menu-heading" role="presentation">
                {entry.label}
              </div>
            );
          if (!isAction(entry)) return null;
          return (
            <MenuRow
              key={index}
              entry={entry}
              id={`${idBase}-${index}`}
              highlighted={index === highlight}
              checked={checkedOf(entry)}
              onRun={() => run(entry)}
              onHover={() => isEnabled(entry) && setHighlight(index)}
            />
          );
        })}
      </div>
    </div>
  );
  if (!sheet) return body;
  return <div class="kavra-menu-backdrop">{body}</div>;
}

/** Draws the one open menu above everything else. */
export function MenuLayer() {
  const open = openMenuState.value;
  if (!open) return null;
  return <OpenMenuView key={open.serial} open={open} />;
}
