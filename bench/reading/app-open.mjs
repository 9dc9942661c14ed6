// Opening a book in the real app, in the WebKitGTK host: the book is imported
// into the library (dropped on the window), the app is started again, and the
// book is opened from the sidebar as a user would. Time from the click to the
// first frame painted with the book's text on screen, and to the book ready
// (its "Opening book…" gone, the controls live): the first opening after a
// start, then the median of reopenings (the tab closed in between).
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { bookButton, childPids, dropFile, processName, waitFor } from '../../tests/e2e/host/harness.ts';
import { load } from './figures.mjs';

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const verdict = (met) => (met ? 'MET' : 'MISSED');
/** How long the app is left after its start before the settled first opening. */
const SETTLE_MS = 5_000;

// Page side: clicks the book's sidebar entry and notes, after each frame
// (a message posted from the frame's callback arrives once it is painted),
// when the text first shows and when the book is ready.
const open = (title) => `
  const state = { start: 0, first: 0, ready: 0 };
  window.__appOpen = state;
  const book = ${bookButton(title)};
  const channel = new MessageChannel();
  let pending = '';
  channel.port1.onmessage = () => {
    const now = performance.now();
    if (pending.includes('first') && !state.first) state.first = now;
    if (pending.includes('ready') && !state.ready) state.ready = now;
    pending = '';
  };
  const frame = () => {
    const text = document.querySelector('.kavra-reader .kavra-reading-text');
    const shown = !!text && !!text.textContent && text.getBoundingClientRect().height > 0;
    const ready = shown && !document.querySelector('.kavra-reader .kavra-reading-opening');
    if (shown && !state.first) pending += 'first ';
    if (ready && !state.ready) pending += 'ready';
    if (pending) channel.port2.postMessage(null);
    if (!state.ready) requestAnimationFrame(frame);
  };
  state.start = performance.now();
  book.click();
  requestAnimationFrame(frame);`;

/** The app's web processes: they run the page's script, style, layout and paint. */
function webProcesses(pid) {
  const all = [];
  const walk = (parent) => {
    for (const child of childPids(parent)) {
      all.push(child);
      walk(child);
    }
  };
  walk(pid);
  return all.filter((child) => processName(child).startsWith('WebKitWebProc'));
}

/** Processor time (user and system) the processes have used so far, in ms. */
function cpuMs(pids) {
  const tick = 10; // USER_HZ is 100 on Linux
  let total = 0;
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += (Number(fields[11]) + Number(fields[12])) * tick;
    } catch {
      // the process ended
    }
  }
  return total;
}

async function openOnce(app, title) {
  const pids = webProcesses(app.pid);
  const cpuBefore = cpuMs(pids);
  await app.exec(open(title));
  const state = await waitFor(
    async () => (await app.exec(`return window.__appOpen.ready ? window.__appOpen : null;`)) ?? undefined,
    { timeoutMs: 120_000, intervalMs: 100, message: `${title} to open` },
  );
  // Processor time to ready, give or take the polling's few calls: steadier
  // than the wall clock when other work shares the machine.
  const cpu = cpuMs(pids) - cpuBefore;
  await closeReader(app, title);
  return { first: state.first - state.start, ready: state.ready - state.start, cpu };
}

/** Closes the book's tab as a user closes it (Ctrl+W) and waits until it is gone. */
async function closeReader(app, title) {
  if (!(await app.exec(`return !!document.querySelector('.kavra-reader');`))) return;
  await app.exec(
    `document.dispatchEvent(new KeyboardEvent('keydown', { key: 'w', code: 'KeyW', ctrlKey: true, bubbles: true, cancelable: true }));`,
  );
  await waitFor(() => app.exec(`return !document.querySelector('.kavra-reader');`), {
    timeoutMs: 30_000,
    message: `the tab of ${title} to close`,
  });
}

/**
 * @param {import('../../tests/e2e/host/harness.ts').HostEnvironment} env
 * @param {{ path: string, bytes: number }} book a corpus book
 */
export async function measureAppOpen(env, corpus, book, { runs = 5, type = 'text/markdown' } = {}) {
  const name = book.path.slice(book.path.lastIndexOf('/') + 1);
  let app = await env.launch();
  let title;
  try {
    await dropFile(app, name, readFileSync(resolve(corpus, book.path)), type);
    await waitFor(
      () =>
        app.exec(
          `return /^1 book imported/.test(document.querySelector('.kavra-import-status')?.textContent ?? '');`,
        ),
      {
        timeoutMs: 120_000,
        message: `${name} to be imported`,
      },
    );
    title = await waitFor(
      async () =>
        (await app.exec(
          `return document.querySelector('.kavra-book-sidebar-entry .kavra-book-title')?.textContent || null;`,
        )) ?? undefined,
      { timeoutMs: 60_000, message: `${name} to be listed` },
    );
  } finally {
    await app.quit();
  }
  // A fresh start: the first opening meets the engine and the app as a user
  // does, once as soon as the book is listed and once after the start has
  // settled (the app's own start-up work done).
  const label = `${book.path} (${(book.bytes / 1048576).toFixed(2)} MiB), in the app`;
  const firsts = [];
  const again = [];
  for (const settle of [0, SETTLE_MS]) {
    app = await env.launch();
    try {
      await waitFor(() => app.exec(`return ${bookButton(title)} !== null;`), {
        timeoutMs: 60_000,
        message: `${title} to be listed after the start`,
      });
      // The workspace may bring back the tab of the last run; the opening
      // measured is the book's own.
      await closeReader(app, title);
      await new Promise((done) => setTimeout(done, settle));
      firsts.push(await openOnce(app, title));
      if (settle) for (let i = 0; i < runs; i++) again.push(await openOnce(app, title));
    } finally {
      await app.quit();
    }
  }
  const [atOnce, settled] = firsts;
  const firstText = median(again.map((r) => r.first));
  console.log(
    `app open → first text, ${label}: first opening after the start ${settled.first.toFixed(0)} ms (ready ${settled.ready.toFixed(0)} ms), or ${atOnce.first.toFixed(0)} ms (ready ${atOnce.ready.toFixed(0)} ms) as soon as the book is listed; reopened, median of ${runs} ${firstText.toFixed(0)} ms (ready ${median(again.map((r) => r.ready)).toFixed(0)} ms); budget ≤ 700 ms: ${verdict(Math.max(settled.first, firstText) <= 700)} (load average ${load()})`,
  );
  console.log(
    `  web process time to ready: first opening ${settled.cpu} ms, reopened median ${median(again.map((r) => r.cpu))} ms (processor time, 10 ms steps)`,
  );
}
