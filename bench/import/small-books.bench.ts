// Import of many small books into an empty library, in the engine the run
// names: the figures are printed, nothing is asserted about their size.
import { readdirSync, readFileSync } from 'node:fs';
import { strToU8, zipSync, type Zippable } from 'fflate';
import type { Page } from '@playwright/test';
import { epub } from '../../ui/formats/fixtures';
import { engine, expect, test } from '../../tests/e2e/browser/fixtures';
import { importFiles, openLibrary, type BookFile, type ImportRun } from '../library-page';

const COUNT = Number(process.env.QUIB_BENCH_BOOKS ?? 150);
const WORDS = ['harbour', 'lantern', 'orchard', 'meadow', 'quarry', 'willow', 'glacier', 'cinder'];

function prose(i: number, chapter: number): string {
  return `<p>Chapter ${chapter} of volume ${i}: the ${WORDS[i % 8]} lay quiet under the ${WORDS[(i * 3 + chapter) % 8]}.</p>${'<p>A line of plain prose for the reader, long enough to wrap once or twice on a page.</p>'.repeat(12)}`;
}

function epubBooks(count: number): BookFile[] {
  return Array.from({ length: count }, (_, i) => {
    const files = epub(
      [1, 2, 3].map((chapter) => ({ id: `c${chapter}`, href: `c${chapter}.xhtml`, body: prose(i, chapter) })),
      {
        metadata: `<dc:title>Small volume ${i} ${WORDS[i % 8]}</dc:title><dc:creator>Bench Writer</dc:creator>`,
      },
    );
    const entries: Zippable = {};
    for (const [name, content] of Object.entries(files)) {
      entries[name] = typeof content === 'string' ? strToU8(content) : content;
    }
    return {
      name: `small-${i}.epub`,
      mimeType: 'application/epub+zip',
      buffer: Buffer.from(zipSync(entries)),
    };
  });
}

function textBooks(count: number): BookFile[] {
  return Array.from({ length: count }, (_, i) => ({
    name: `Plain volume ${i} ${WORDS[i % 8]}.txt`,
    mimeType: 'text/plain',
    buffer: Buffer.from(
      `Volume ${i}. The ${WORDS[i % 8]} lay quiet.\n\n${'A line of plain prose for the reader.\n'.repeat(120)}`,
    ),
  }));
}

/**
 * Processor time (user and system, in milliseconds) used so far by every
 * process this one started: the browser or the engine's driver, UI, web and
 * network processes. On a busy machine it moves far less than the wall clock.
 * Read from /proc; null where there is none.
 */
function engineCpuMs(): number | null {
  let entries: string[];
  try {
    entries = readdirSync('/proc').filter((name) => /^\d+$/.test(name));
  } catch {
    return null;
  }
  const processes = new Map<number, { parent: number; ticks: number }>();
  for (const pid of entries) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      // Fields after the command name, which may itself hold spaces and brackets.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      processes.set(Number(pid), {
        parent: Number(fields[1]),
        ticks: Number(fields[11]) + Number(fields[12]),
      });
    } catch {
      // Gone since the listing.
    }
  }
  let ticks = 0;
  for (const { parent, ticks: own } of processes.values()) {
    let up = parent;
    while (up !== process.pid && processes.has(up)) up = processes.get(up)!.parent;
    if (up === process.pid) ticks += own;
  }
  // Clock ticks are 100 a second on Linux.
  return ticks * 10;
}

interface ImportFigures extends ImportRun {
  /** Message channels the page made while importing: each is one yield to the event loop. */
  channels: number;
  /** Milliseconds from those yields' posts to their messages. */
  waited: number;
}

/**
 * Imports the files; every yield of the import goes through a message
 * channel, so the page also counts them and the time from each post to its
 * message.
 */
async function importBatch(page: Page, files: BookFile[]): Promise<ImportFigures> {
  await page.evaluate(() => {
    const state = { armed: false, channels: 0, waited: 0 };
    (window as unknown as { __importYields: typeof state }).__importYields = state;
    document.addEventListener('change', () => (state.armed = true), { capture: true, once: true });
    const Original = window.MessageChannel;
    const setter = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage')!.set!;
    window.MessageChannel = class extends Original {
      constructor() {
        super();
        // Counted from the files' arrival to the import's summary.
        const done = (window as unknown as { __benchImport?: { end: number } }).__benchImport?.end;
        if (!state.armed || done) return;
        state.channels += 1;
        let posted = 0;
        const sender = this.port2;
        const post = sender.postMessage.bind(sender) as (message: unknown) => void;
        sender.postMessage = (message: unknown) => {
          posted = performance.now();
          post(message);
        };
        Object.defineProperty(this.port1, 'onmessage', {
          set(handler: (event: MessageEvent) => void) {
            setter.call(this, (event: MessageEvent) => {
              if (posted) state.waited += performance.now() - posted;
              handler(event);
            });
          },
        });
      }
    };
  });
  const run = await importFiles(page, files, 540_000);
  const yields = await page.evaluate(
    () => (window as unknown as { __importYields: { channels: number; waited: number } }).__importYields,
  );
  return { ...run, channels: yields.channels, waited: yields.waited };
}

for (const [kind, make] of [
  ['EPUB', epubBooks],
  ['TXT', textBooks],
] as const) {
  test(`${COUNT} small ${kind} books into an empty library`, async ({ page }) => {
    await openLibrary(page);
    const files = make(COUNT);
    const bytes = files.reduce((sum, file) => sum + file.buffer.length, 0);
    const cpuBefore = engineCpuMs();
    const figures = await importBatch(page, files);
    const cpuAfter = engineCpuMs();
    const cpu =
      cpuBefore !== null && cpuAfter !== null ? `, engine processor time ${cpuAfter - cpuBefore} ms` : '';
    expect(figures.text).toMatch(new RegExp(`^${COUNT} books imported`));
    console.log(
      `${engine}: import ${COUNT} ${kind} books (${(bytes / 1048576).toFixed(2)} MiB) in ${(figures.ms / 1000).toFixed(2)} s: ` +
        `${((COUNT * 1000) / figures.ms).toFixed(1)} books/s, ${(figures.ms / COUNT).toFixed(1)} ms per book, ` +
        `${figures.channels} yields through a message channel waiting ${figures.waited.toFixed(0)} ms in all${cpu}`,
    );
  });
}
