// Runner side of the hostile-file figures (page side: bombs.ts). For each file:
// the time until the converter refuses it, the longest task the page saw
// meanwhile, the page heap's peak (script objects and array buffers, sampled
// between tasks) and the renderer process's peak resident memory, which also
// holds the worker and the engine's own decompressor and is exact: the kernel
// keeps the high-water mark, reset before every run.
import { readFileSync, writeFileSync } from 'node:fs';

const mib = (bytes) => bytes / 1048576;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function status(pid) {
  const text = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0) * 1024;
  return { rss: kib('VmRSS'), peak: kib('VmHWM') };
}

/** Renderer processes of the browser; their peak resident memory is reset to what they hold now. */
async function renderers(browser) {
  const session = await browser.newBrowserCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  return processInfo.filter((info) => info.type === 'renderer').map((info) => info.id);
}

export async function measureBombs({ browser, page, cdp, runs }) {
  const list = await page.evaluate(() => window.__bombs());
  const pids = await renderers(browser);
  console.log('');
  console.log(`hostile files: median of ${runs} runs; peaks are the largest of the runs`);
  console.log(
    'file | KiB | inflated on | ms to refuse | longest task ms | page heap peak MiB | renderer peak RSS MiB | sentence',
  );
  for (const [index, bomb] of list.entries()) {
    await page.evaluate((i) => window.__refuseBomb(i), index);
    const results = [];
    for (let run = 0; run < runs; run++) {
      await page.evaluate(() => window.__convertBenchDrop());
      await cdp.send('HeapProfiler.collectGarbage');
      const heap = async () => {
        const usage = await cdp.send('Runtime.getHeapUsage');
        return usage.usedSize + (usage.backingStorageSize ?? 0);
      };
      const base = await heap();
      const before = new Map(pids.map((pid) => [pid, status(pid).rss]));
      for (const pid of pids) writeFileSync(`/proc/${pid}/clear_refs`, '5');
      let heapPeak = base;
      let sampling = true;
      const sampler = (async () => {
        while (sampling) {
          heapPeak = Math.max(heapPeak, await heap());
          await new Promise((resolve) => setTimeout(resolve, 5));
        }
      })();
      let result;
      try {
        result = await page.evaluate((i) => window.__refuseBomb(i), index);
      } finally {
        sampling = false;
        await sampler;
      }
      heapPeak = Math.max(heapPeak, await heap());
      const rssPeak = Math.max(...pids.map((pid) => status(pid).peak - (before.get(pid) ?? 0)));
      results.push({ ...result, heapMiB: mib(heapPeak - base), rssMiB: mib(rssPeak) });
    }
    console.log(
      [
        bomb.name,
        (bomb.bytes / 1024).toFixed(0),
        bomb.path,
        median(results.map((r) => r.ms)).toFixed(1),
        median(results.map((r) => r.longestTaskMs)).toFixed(0),
        Math.max(...results.map((r) => r.heapMiB)).toFixed(1),
        Math.max(...results.map((r) => r.rssMiB)).toFixed(1),
        results[0].message,
      ].join(' | '),
    );
  }
  console.log(
    'a longest task of 0 means none reached 50 ms; the page heap leaves out the worker, the renderer RSS does not',
  );
}
