// Keys typed between the palette's shortcut and the moment its field has the
// focus. The shortcut only asks for the palette; the field exists a render
// later, and a fast typist's first letters would otherwise land on whatever
// had the focus (or nowhere). They are held here and handed to the field.

export interface TypedAhead {
  /** The characters typed, Backspace applied. */
  text: string;
  /** Enter was pressed after them: run the first result. */
  enter: boolean;
}

export interface TypeAhead {
  /** Starts holding keys (again from nothing). */
  start(): void;
  /** Stops holding keys and returns what was held. */
  take(): TypedAhead;
}

/**
 * Holds printable keys, Backspace and Enter from the window's keydown (capture
 * phase, so no view acts on them meanwhile). Escape stops and calls `onEscape`.
 * A key with Ctrl, ⌘ or Alt is left alone: it is a shortcut, not text.
 */
export function createTypeAhead(target: Window, onEscape: () => void): TypeAhead {
  let held: TypedAhead = { text: '', enter: false };
  let listening = false;
  const stop = () => {
    if (listening) target.removeEventListener('keydown', onKey, true);
    listening = false;
  };
  function onKey(event: KeyboardEvent): void {
    if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return;
    if (event.key === 'Escape') {
      stop();
      held = { text: '', enter: false };
      onEscape();
    } else if (event.key === 'Enter') held = { ...held, enter: true };
    else if (event.key === 'Backspace') held = { ...held, text: [...held.text].slice(0, -1).join('') };
    else if ([...event.key].length === 1 && !held.enter) held = { ...held, text: held.text + event.key };
    else return;
    event.preventDefault();
    event.stopPropagation();
  }
  return {
    start() {
      held = { text: '', enter: false };
      if (!listening) target.addEventListener('keydown', onKey, true);
      listening = true;
    },
    take() {
      stop();
      const out = held;
      held = { text: '', enter: false };
      return out;
    },
  };
}
