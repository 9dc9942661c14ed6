// The reading view's own shortcuts, written the way key hints are shown.
export const READING_SHORTCUTS = {
  find: 'mod+f',
  savePlace: 'mod+d',
  highlight: 'mod+shift+h',
} as const;
