// Start-up failures of the real executable: no display, no configuration.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, expect, test } from 'vitest';
import { hostBinary } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quib-host-startup-'));
afterAll(() => rmSync(home, { recursive: true, force: true }));

function start(env: NodeJS.ProcessEnv) {
  const result = spawnSync(hostBinary(), [], {
    env: { PATH: process.env.PATH, ...env },
    encoding: 'utf8',
    timeout: 30_000,
  });
  return { status: result.status, stderr: result.stderr };
}

test('without a folder for its data the host ends with exit code 101 and says why', () => {
  const { status, stderr } = start({ DISPLAY: ':0' });
  expect(status).toBe(101);
  expect(stderr).toMatch(/^Could not start the local application: the configuration could not be built: /);
});

test('without a display the host stops with the start-up message', () => {
  const { status, stderr } = start({ HOME: home });
  expect(status).toBe(1);
  expect(stderr).toContain('Could not start the local application: no display could be opened');
});

test('the host takes no command-line arguments of its own', () => {
  const { status, stderr } = start({ HOME: home, DISPLAY: '' });
  expect(status).toBe(1);
  expect(stderr).not.toContain('ignoring');
  const withArgument = spawnSync(hostBinary(), ['--inspect'], {
    env: { PATH: process.env.PATH, HOME: home },
    encoding: 'utf8',
    timeout: 30_000,
  });
  expect(withArgument.stderr).toContain('quib-read takes no command-line arguments; ignoring "--inspect".');
});
