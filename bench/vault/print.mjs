// Prints the figures of one bench.ts run, the same way for every engine.

/**
 * @param {import('./bench.ts').BenchResult} result
 * @param {Map<number, {wall: number, cpu: number}> | null} traced  (null: the engine has no trace)
 */
export function print(result, traced) {
  // A few milliseconds get a tenth, so that a ratio can be read off them.
  const ms = (n) => n.toFixed(n < 10 ? 1 : 0);
  const f = (n) => (Number.isFinite(n) ? ms(n) : 'n/a').padStart(7);
  const tracedWall = (mib) => (traced ? (traced.get(mib)?.wall ?? 0) : NaN);
  const tracedCpu = (mib) => (traced ? (traced.get(mib)?.cpu ?? 0) : NaN);
  console.log(`engine: ${result.engine}`);
  console.log(`save pipeline: ${result.mode}`);
  console.log(`unlock (PBKDF2-SHA256, 600000 iterations): ${result.unlockMs.toFixed(0)} ms`);
  console.log(
    'books MiB | envelope MiB | commit ms | floor ms (worker / main) | commit ÷ floor | longest task ms | longest stall ms | traced task ms (wall / CPU)',
  );
  for (const s of result.sizes) {
    const floor = Math.min(s.floorWorkerMs, s.floorMainMs);
    console.log(
      `${String(s.attachmentsMiB).padStart(9)} | ${s.envelopeMiB.toFixed(1).padStart(12)} | ${f(s.commitMs)}   | ${f(
        s.floorWorkerMs,
      )} / ${f(s.floorMainMs)}         | ${(s.commitMs / floor).toFixed(2).padStart(14)} | ${f(
        s.longestTaskMs,
      )}         | ${f(s.longestStallMs)}          | ${f(tracedWall(s.attachmentsMiB))} / ${f(
        tracedCpu(s.attachmentsMiB),
      )}`,
    );
  }
  console.log('where one uncached save goes, on the main thread (ms):');
  for (const s of result.sizes) {
    const parts = Object.entries(s.breakdown)
      .map(([name, ms]) => `${name} ${ms.toFixed(0)}`)
      .join(', ');
    console.log(
      `  ${s.attachmentsMiB} MiB: ${parts}; commit runs ${s.commitRuns.map(ms).join(' ')}; stalls ${s.stallRuns.map(ms).join(' ')}`,
    );
  }
  console.log('budgets: commit ÷ floor ≤ 1.3, longest main-thread task ≤ 100 ms');
  console.log(
    '(commit and floor are medians; the floor is the lower of the two; tasks are the longest seen;' +
      ' n/a: the engine offers no long-task reports or trace)',
  );
}
