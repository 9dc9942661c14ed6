// foliate-js ships plain JavaScript; only the entry the benchmark calls is typed.
declare module 'foliate-js/view.js' {
  export function makeBook(file: File): Promise<unknown>;
}
