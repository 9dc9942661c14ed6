// Keys and touch swipes of a reading view. Arrow keys and swipes follow the
// reading direction; paging keys apply to paged text only.

import type { ReadingController } from './controller';
import { sizeStep } from './options';
import { MESSAGES } from './position';

const FIELDS = 'input, select, textarea, button, a';
const SWIPE_DISTANCE = 70;
const SWIPE_DRIFT = 45;
/** Ctrl/⌘ with these keys makes the text (a PDF's or comic's page) bigger, smaller, or its usual size. */
const SIZE_KEYS: Readonly<Record<string, 1 | -1 | 0>> = { '=': 1, '+': 1, '-': -1, _: -1, '0': 0 };

/** Keys of the active tab; returns whether the key was used. */
export function readingKey(reader: ReadingController, event: KeyboardEvent): boolean {
  if (event.defaultPrevented || event.isComposing) return false;
  if (event.altKey || event.ctrlKey || event.metaKey) {
    const mod = (event.ctrlKey || event.metaKey) && !event.altKey;
    const step = mod ? SIZE_KEYS[event.key] : undefined;
    if (step !== undefined) {
      const mode = reader.mode.peek();
      const patch = sizeStep(mode === 'pdf' || mode === 'comic', reader.options.peek(), step);
      if (patch) reader.setOptions(patch);
      return true;
    }
    const find = (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'f';
    if (find && reader.mode.peek() === 'comic') {
      reader.showNotice(MESSAGES.noComicSearch);
      return true;
    }
    return false;
  }
  if (event.target instanceof Element && event.target.closest(FIELDS)) return false;
  if (event.key === 'Escape') {
    if (reader.panel.peek()) reader.closePanel();
    else if (reader.focusMode.peek()) reader.setFocusMode(false);
    else return false;
    return true;
  }
  const paged = reader.paged;
  const forward = (): boolean => (reader.next(), true);
  const back = (): boolean => (reader.previous(), true);
  switch (event.key) {
    case 'ArrowRight':
      return reader.reversed ? back() : forward();
    case 'ArrowLeft':
      return reader.reversed ? forward() : back();
    case 'PageDown':
      return paged ? forward() : false;
    case 'PageUp':
      return paged ? back() : false;
    case ' ':
      if (!paged) return false;
      return event.shiftKey ? back() : forward();
    default:
      return false;
  }
}

/** Whether touch swipes turn pages now: paged text, any PDF page, or a comic zoomed to at most 100%. */
export function swipesTurn(reader: ReadingController): boolean {
  if (reader.mode.peek() === 'pdf') return true;
  if (reader.mode.peek() === 'comic') return reader.options.peek().zoom <= 100;
  return reader.paged;
}

/** A finished touch movement; a leftward swipe goes forward (backward when reversed). */
export function readingSwipe(reader: ReadingController, dx: number, dy: number): boolean {
  if (!swipesTurn(reader) || Math.abs(dx) <= SWIPE_DISTANCE || Math.abs(dy) >= SWIPE_DRIFT) return false;
  if (reader.hasSelection()) return false;
  if (dx < 0 !== reader.reversed) reader.next();
  else reader.previous();
  return true;
}
