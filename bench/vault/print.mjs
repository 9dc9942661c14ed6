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

/**
 * Prints the backup, restore and second-window figures of one backup.ts run.
 * @param {import('./backup.ts').BackupBenchResult} result
 * @param {Map<string, {wall: number, cpu: number}> | null} traced  longest traced task per phase and size, every window's main thread (null: no trace)
 */
export function printBackup(result, traced) {
  const ms = (n) => (Number.isFinite(n) ? n.toFixed(n < 10 ? 1 : 0) : 'n/a');
  const col = (text, width) => String(text).padStart(width);
  const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && b > 0 ? (a / b).toFixed(2) : 'n/a');
  const trace = (phase, mib) => {
    if (!traced) return 'n/a';
    const t = traced.get(`${phase}-${mib}`);
    return t ? `${ms(t.wall)}/${ms(t.cpu)}` : 'n/a';
  };
  console.log(`engine: ${result.engine}`);
  console.log('backup and restore, protection on (medians, ms):');
  console.log(
    'books MiB | envelope MiB | read current | export | export ÷ read | derive | commit | restore | restore ÷ (derive + commit)',
  );
  for (const s of result.sizes) {
    console.log(
      `${col(s.attachmentsMiB, 9)} | ${col(s.envelopeMiB.toFixed(1), 12)} | ${col(ms(s.readMs), 12)} | ${col(
        ms(s.exportMs),
        6,
      )} | ${col(ratio(s.exportMs, s.readMs), 13)} | ${col(ms(s.deriveMs), 6)} | ${col(ms(s.commitMs), 6)} | ${col(
        ms(s.restoreMs),
        7,
      )} | ${col(ratio(s.restoreMs, s.deriveMs + s.commitMs), 26)}`,
    );
  }
  console.log('a second window (the app as a note window) sharing the vault (medians, ms):');
  if (result.peerError) console.log(`  the note window did not open: ${result.peerError}`);
  console.log('books MiB | commit alone | commit with the window | with ÷ alone | note window longest stall');
  for (const s of result.sizes) {
    console.log(
      `${col(s.attachmentsMiB, 9)} | ${col(ms(s.commitMs), 12)} | ${col(ms(s.peerCommitMs), 22)} | ${col(
        ratio(s.peerCommitMs, s.commitMs),
        12,
      )} | ${col(ms(s.peerStallMs), 25)}`,
    );
  }
  console.log('longest main-thread task / stall of this window, ms (traced task of any window: wall/CPU):');
  for (const s of result.sizes) {
    const parts = Object.entries(s.tasks).map(
      ([phase, t]) =>
        `${phase} ${ms(t.task)} / ${ms(t.stall)} (${trace(phase === 'peerCommit' ? 'commit-peer' : phase === 'commit' ? 'commit-alone' : phase, s.attachmentsMiB)})`,
    );
    console.log(`  ${s.attachmentsMiB} MiB: ${parts.join('; ')}`);
  }
  for (const s of result.sizes) {
    console.log(
      `  runs at ${s.attachmentsMiB} MiB: export ${s.exportRuns.map(ms).join(' ')}; restore ${s.restoreRuns
        .map(ms)
        .join(' ')}; commit with the window ${s.peerCommitRuns.map(ms).join(' ')}`,
    );
  }
  for (const s of result.sizes) {
    const steps = Object.entries(s.restoreBreakdown ?? {})
      .map(([name, t]) => `${name} ${ms(t)}`)
      .join(', ');
    console.log(`  one restore at ${s.attachmentsMiB} MiB, step by step: ${steps}`);
  }
  console.log(
    'budgets: export ÷ read ≤ 1.2; restore ÷ (derive + commit) ≤ 1.5; with ÷ alone ≤ 1.3; no main-thread task over 100 ms in either window',
  );
  console.log(
    "(export hands the file over up to the Save dialog; restore runs from the dialog's submit to the lock; n/a: the engine offers no long-task reports or trace)",
  );
}
