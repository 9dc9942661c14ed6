// The comparison form of a label: the record layer's rule for titles, so a
// menu filter matches the way the library's search does.
const SPECIAL_LETTERS: Record<string, string> = { đ: 'd', Đ: 'd', ł: 'l', Ł: 'l', ß: 'ss', ø: 'o', Ø: 'o' };

export function normalizeLabel(text: string): string {
  return text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[đĐłŁßøØ]/g, (letter) => SPECIAL_LETTERS[letter] ?? letter)
    .toLowerCase()
    .replace(/\s+/g, ' ')
    .trim();
}
