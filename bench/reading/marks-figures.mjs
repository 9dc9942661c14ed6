// The marks benchmark's figures, printed the same way for every engine: find
// in book over the largest corpus EPUB and a generated 1,200-page PDF, painting
// 200 highlights into one section and the notebook's search over 20,000 marks.
const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const verdict = (met) => (met ? 'MET' : 'MISSED');
const ms = (value) => `${value.toFixed(0)} ms`;
const STALL_BUDGET = 100;

function stallText(stall) {
  return `longest timer stall ${ms(stall)} (budget ≤ ${STALL_BUDGET} ms: ${verdict(stall <= STALL_BUDGET)})`;
}

function printSearch(label, figures, budgets) {
  const size = figures.chars ? `, ${(figures.chars / 1e6).toFixed(2)} M characters` : '';
  console.log(`find in book, ${label} (${figures.sections} sections${size}; query "${figures.query}"):`);
  for (const [round, data] of [
    ['cold', figures.cold],
    ['warm', figures.warm],
  ]) {
    const first = budgets.first
      ? ` (budget ≤ ${budgets.first} ms: ${verdict(data.first <= budgets.first)})`
      : '';
    const complete =
      budgets.complete && (round === 'cold' || budgets.warmToo)
        ? ` (budget ≤ ${budgets.complete} ms: ${verdict(data.complete <= budgets.complete)})`
        : '';
    console.log(
      `  ${round}: first results ${ms(data.first)}${first}, complete ${ms(data.complete)}${complete}, "${data.status}"; ${stallText(data.stall)}`,
    );
  }
}

/** Runs the page's marks figures through `call(name, argument)` and prints them. */
export async function runMarks(call, largest) {
  if (largest) {
    printSearch(largest.path, await call('__searchEpub', largest.path), {
      first: 150,
      complete: 1000,
      warmToo: true,
    });
  }
  printSearch('generated 1,200-page PDF, first 1,000 pages', await call('__searchPdf', 1200), {
    complete: 3000,
  });
  const paint = await call('__paintHighlights', 200);
  const paintMedian = median(paint.runs);
  console.log(
    `painting 200 highlights and a search hit into one ${paint.chars}-character section: median ${paintMedian.toFixed(1)} ms in script and layout, max ${Math.max(...paint.runs).toFixed(1)} ms (budget ≤ 16 ms: ${verdict(paintMedian <= 16)}); to the painted frame median ${median(paint.framed).toFixed(1)} ms; the place ${paint.moved ? 'MOVED' : 'stayed'}; ${stallText(paint.stall)}`,
  );
  console.log(
    `  moving the search hit among the 200 highlights: median ${median(paint.repaints).toFixed(1)} ms in script and layout, max ${Math.max(...paint.repaints).toFixed(1)} ms (budget ≤ 16 ms: ${verdict(median(paint.repaints) <= 16)})`,
  );
  const marked = median(paint.rendered.marked);
  const plain = median(paint.rendered.plain);
  console.log(
    `  as the view renders the section (marks painted before its one layout): median ${marked.toFixed(1)} ms with the marks, ${plain.toFixed(1)} ms without; painting adds ${(marked - plain).toFixed(1)} ms (budget ≤ 16 ms: ${verdict(marked - plain <= 16)})`,
  );
  const notebook = await call('__notebookTyping', 20000);
  const slowest = Math.max(...notebook.keys.map((key) => key.ms));
  console.log(
    `annotation notebook, ${notebook.marks} marks: keystroke to painted frame median ${median(notebook.keys.map((key) => key.ms)).toFixed(1)} ms, slowest ${slowest.toFixed(1)} ms (budget ≤ 50 ms: ${verdict(slowest <= 50)}); ${stallText(notebook.stall)}`,
  );
  const works = notebook.keys.map((key) => key.work);
  console.log(
    `  of which search, render and layout: median ${median(works).toFixed(1)} ms, slowest ${Math.max(...works).toFixed(1)} ms; the rest is the engine's frame`,
  );
  console.log(
    `  per keystroke: ${notebook.keys.map((key) => `"${key.query}" ${key.ms.toFixed(0)}`).join(', ')} ms; last count line: "${notebook.keys.at(-1).count}"`,
  );
}
