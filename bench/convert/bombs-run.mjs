// Runner side of the hostile-file figures (page side: bombs.ts). For each file:
// the time until the converter refuses it, the longest task the page saw
// meanwhile, the page heap's peak (script objects and array buffers, sampled
// between tasks; Chromium only, WebKitGTK offers no heap figures) and the
// peak resident memory of the processes that run the page, which also holds
// the worker and the engine's own decompressor and is exact: the kernel
// keeps the high-water mark, reset before every run.
import { memoryOf, resetPeaks } from '../engines.mjs';

const mib = (bytes) => bytes / 1048576;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** @param {{ handle: Awaited<ReturnType<typeof import('../engines.mjs').openBenchPage>>, runs: number }} options */
export async function measureBombs({ handle, runs }) {
  const { cdp } = handle;
  const list = await handle.evaluate(() => window.__bombs());
  const longestKind = await handle.evaluate(() => window.__longestKind);
  const pids = await handle.contentPids();
  const processes = cdp ? 'renderer' : 'web process';
  console.log('');
  console.log(`hostile files: median of ${runs} runs; peaks are the largest of the runs`);
  console.log(
    `file | KiB | inflated on | ms to refuse | longest ${longestKind} ms | page heap peak MiB | ${processes} peak RSS MiB | sentence`,
  );
  for (const [index, bomb] of list.entries()) {
    await handle.evaluate((i) => window.__refuseBomb(i), index);
    const results = [];
    for (let run = 0; run < runs; run++) {
      await handle.evaluate(() => window.__convertBenchDrop());
      const heap = async () => {
        if (!cdp) return 0;
        const usage = await cdp.send('Runtime.getHeapUsage');
        return usage.usedSize + (usage.backingStorageSize ?? 0);
      };
      if (cdp) await cdp.send('HeapProfiler.collectGarbage');
      const base = await heap();
      const before = new Map(pids.map((pid) => [pid, memoryOf(pid).rss]));
      resetPeaks(pids);
      let heapPeak = base;
      let sampling = !!cdp;
      const sampler = (async () => {
        while (sampling) {
          heapPeak = Math.max(heapPeak, await heap());
          await new Promise((resolve) => setTimeout(resolve, 5));
        }
      })();
      let result;
      try {
        result = await handle.evaluate((i) => window.__refuseBomb(i), index);
      } finally {
        sampling = false;
        await sampler;
      }
      heapPeak = Math.max(heapPeak, await heap());
      const rssPeak = Math.max(...pids.map((pid) => memoryOf(pid).peak - (before.get(pid) ?? 0)));
      results.push({ ...result, heapMiB: mib(heapPeak - base), rssMiB: mib(rssPeak) });
    }
    console.log(
      [
        bomb.name,
        (bomb.bytes / 1024).toFixed(0),
        bomb.path,
        median(results.map((r) => r.ms)).toFixed(1),
        median(results.map((r) => r.longestTaskMs)).toFixed(0),
        cdp ? Math.max(...results.map((r) => r.heapMiB)).toFixed(1) : '—',
        Math.max(...results.map((r) => r.rssMiB)).toFixed(1),
        results[0].message,
      ].join(' | '),
    );
  }
  console.log(
    cdp
      ? 'a longest task of 0 means none reached 50 ms; the page heap leaves out the worker, the renderer RSS does not'
      : 'a longest stall is the longest a 4 ms timer fired late (the engine has no Long Tasks API); the web process RSS holds the page and its workers',
  );
}
