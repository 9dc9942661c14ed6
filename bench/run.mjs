// Runs every benchmark under bench/<name>/ (run.mjs, run.ts or run.sh) one after
// another and lets each print its own figures. `node bench/run.mjs name…` runs some.
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

const root = new URL('.', import.meta.url).pathname;
const wanted = new Set(process.argv.slice(2));
let failed = 0;
for (const name of readdirSync(root, { withFileTypes: true })) {
  if (!name.isDirectory() || (wanted.size && !wanted.has(name.name))) continue;
  const dir = join(root, name.name);
  const entry = ['run.mjs', 'run.ts', 'run.sh'].find((file) => existsSync(join(dir, file)));
  if (!entry) continue;
  console.log(`\n== bench/${name.name} ==`);
  const command = entry.endsWith('.sh') ? 'bash' : process.execPath;
  const result = spawnSync(command, [join(dir, entry)], { stdio: 'inherit' });
  if (result.status !== 0) {
    failed += 1;
    console.log(`bench/${name.name} exited with ${result.status}`);
  }
}
process.exit(failed ? 1 : 0);
