// What a sample book must give where the product now does more than the
// manifest was written for. The manifest itself is shared and stays as it is.

const CHANGED: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  // A Markdown book's front matter names it.
  'text/pandoc-MANUAL.md': { title: "Pandoc User's Guide" },
};

/** The manifest's facts of `path`, with the changes above laid over them. */
export function withChanges(path: string, facts: Record<string, string>): Record<string, string> {
  return { ...facts, ...CHANGED[path] };
}
