// Start-up of the real host under Xvfb: wall time from spawning quib-read to
// the title bar's "kavra-titlebar-ready" in the main window, median of 10
// runs, and the resident memory of the host process and its web engine
// processes at that moment. Needs a build with QUIB_AUTOMATION=ON (make
// host-test), which reports the event on stderr when QUIB_TRACE is set.
// Beside it, the floor: a bare WebKitGTK window on the same secure custom
// scheme (bare-window.c, built here with the system compiler) to its page's
// DOMContentLoaded, started in turn with the app, and the ratio of the two
// medians.
//
//   node bench/startup/run.mjs [path/to/quib-read]
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';

const root = resolve(new URL('../..', import.meta.url).pathname);
const binary = resolve(process.argv[2] ?? process.env.QUIB_BINARY ?? join(root, 'build/test/quib-read'));
const RUNS = 10;
const BUDGET_MS = 1000;
const TIMEOUT_MS = 30_000;

if (!existsSync(binary)) {
  console.error(`No executable at ${binary}: build it with 'make host-test'.`);
  process.exit(2);
}

const started = [];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function alive(pid) {
  try {
    process.kill(pid, 0);
    return !/^\d+ \(.*\) Z /.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

async function stop(pid) {
  if (!alive(pid)) return;
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    return;
  }
  for (let i = 0; i < 60 && alive(pid); i += 1) await sleep(50);
  if (alive(pid)) process.kill(pid, 'SIGKILL');
}

function children(pid) {
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .filter((name) => {
      try {
        const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
        return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid;
      } catch {
        return false;
      }
    })
    .map(Number);
}

function rssKiB(pid) {
  try {
    const match = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

async function startDesktop() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1400x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  started.push(xvfb.pid);
  const display = await new Promise((ok, fail) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) ok(`:${text.trim()}`);
    });
    xvfb.once('exit', (code) => fail(new Error(`Xvfb exited with ${code}`)));
  });
  const env = { ...process.env, DISPLAY: display };
  delete env.WAYLAND_DISPLAY;
  const openbox = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  started.push(openbox.pid);
  for (let i = 0; i < 200; i += 1) {
    try {
      if (execFileSync('wmctrl', ['-m'], { env, stdio: ['ignore', 'pipe', 'ignore'] }).includes('Openbox'))
        break;
    } catch {
      // not managing yet
    }
    await sleep(50);
  }
  return env;
}

/** The bare window's executable, compiled from bare-window.c when missing or older. */
function bareWindow() {
  const source = join(root, 'bench/startup/bare-window.c');
  const out = join(root, 'build/bench-startup/bare-window');
  const stale = !existsSync(out) || statSync(out).mtimeMs < statSync(source).mtimeMs;
  if (stale) {
    mkdirSync(dirname(out), { recursive: true });
    const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1'], { encoding: 'utf8' })
      .trim()
      .split(/\s+/);
    execFileSync('cc', ['-O2', '-o', out, source, ...flags], { stdio: ['ignore', 'ignore', 'inherit'] });
  }
  return out;
}

async function once(env, program = binary, readyLine = /main kavra-titlebar-ready/) {
  const t0 = performance.now();
  const app = spawn(program, [], {
    env: { ...env, QUIB_TRACE: '1' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  let engine = [];
  try {
    const ready = await new Promise((ok, fail) => {
      const timer = setTimeout(
        () => fail(new Error(`no kavra-titlebar-ready within ${TIMEOUT_MS} ms`)),
        TIMEOUT_MS,
      );
      app.stderr.on('data', (chunk) => {
        stderr += chunk;
        if (readyLine.test(stderr)) {
          clearTimeout(timer);
          ok(performance.now() - t0);
        }
      });
      app.once('exit', (code) => {
        clearTimeout(timer);
        fail(new Error(`${program} exited with ${code}: ${stderr.trim()}`));
      });
    });
    engine = children(app.pid);
    const assets = /(\d+) embedded assets, (\d+) bytes compressed/.exec(stderr);
    return {
      ms: ready,
      hostKiB: rssKiB(app.pid),
      engineKiB: engine.reduce((sum, pid) => sum + rssKiB(pid), 0),
      assets: assets ? { count: Number(assets[1]), bytes: Number(assets[2]) } : undefined,
    };
  } finally {
    // The engine's processes of this run must be gone before the next run
    // starts, or the runs measure each other's shutdown.
    engine = [...new Set([...engine, ...children(app.pid)])];
    await stop(app.pid);
    for (const pid of engine) await stop(pid);
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const home = mkdtempSync(join(tmpdir(), 'quib-bench-startup-'));
let status = 0;
try {
  const desktop = await startDesktop();
  const env = {
    ...desktop,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
  };
  // The first start creates the data folder and the vault; it is reported apart.
  const first = await once(env);
  const bare = bareWindow();
  await once(env, bare, /bare-window-ready/);
  // The app and the bare window take turns, so that load from elsewhere on
  // the machine falls on both alike.
  const runs = [];
  const bareRuns = [];
  for (let i = 0; i < RUNS; i += 1) {
    runs.push(await once(env));
    bareRuns.push((await once(env, bare, /bare-window-ready/)).ms);
  }
  const ms = runs.map((r) => r.ms);
  const assets = first.assets;
  console.log(`binary: ${binary}`);
  if (assets) {
    console.log(
      `embedded assets: ${assets.count} files, ${(assets.bytes / 1048576).toFixed(2)} MiB compressed`,
    );
  }
  console.log(`first start (new data folder): ${first.ms.toFixed(0)} ms`);
  console.log(
    `start to kavra-titlebar-ready, ${RUNS} runs: median ${median(ms).toFixed(0)} ms ` +
      `(min ${Math.min(...ms).toFixed(0)}, max ${Math.max(...ms).toFixed(0)}; budget ${BUDGET_MS} ms)`,
  );
  console.log(
    `resident memory at ready (median): host ${(median(runs.map((r) => r.hostKiB)) / 1024).toFixed(1)} MiB, ` +
      `web engine processes ${(median(runs.map((r) => r.engineKiB)) / 1024).toFixed(1)} MiB`,
  );
  if (median(ms) > BUDGET_MS) console.log(`over budget: median start-up exceeds ${BUDGET_MS} ms`);
  const ratio = median(ms) / median(bareRuns);
  console.log(
    `bare WebKitGTK window on the same scheme, ${RUNS} runs: median ${median(bareRuns).toFixed(0)} ms ` +
      `(min ${Math.min(...bareRuns).toFixed(0)}, max ${Math.max(...bareRuns).toFixed(0)})`,
  );
  console.log(
    `start-up ÷ bare window: ${ratio.toFixed(2)} (budget ≤ 1.3: ${ratio <= 1.3 ? 'MET' : 'MISSED'}; load average ${loadavg()
      .map((v) => v.toFixed(2))
      .join(' ')})`,
  );
} catch (error) {
  console.error(error instanceof Error ? error.message : String(error));
  status = 1;
} finally {
  for (const pid of started.reverse()) await stop(pid);
  rmSync(home, { recursive: true, force: true });
}
process.exit(status);
