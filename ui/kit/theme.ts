// The interface's two colour themes, chosen by `data-theme` on the root element.
export type Theme = 'light' | 'dark';

export function isTheme(value: unknown): value is Theme {
  return value === 'light' || value === 'dark';
}
