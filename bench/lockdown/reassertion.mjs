// Re-assertion: another client changes the exam window (or takes the pointer, or puts
// a window that bypasses the window manager above it), and a helper polling every
// millisecond measures how long until the lock holds again. One line per kind of change.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { BINARIES } from '../../tests/e2e/harness.mjs';
import { waitForWindow, isHeld, windowIds } from '../../tests/e2e/x11.mjs';
import { sleep, waitFor } from '../../tests/e2e/workspace-helpers.mjs';

const run = promisify(execFile);
const ROUNDS = 20;
const TRICK = path.join(path.dirname(BINARIES.test), 'x11-trick');
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const line = (name, value, target) => console.log(`${name}: ${value.toFixed(1)} ms (target: < ${target} ms)`);

// The split of the screen into two monitors, until a cover stands on the right half.
async function monitorSplit(main, width, height) {
  const out = [];
  for (let i = 0; i < Math.min(ROUNDS, 10); i++) {
    await run('xrandr', ['--setmonitor', 'bench-left', `${width / 2}/1x${height}/1+0+0`, 'none']);
    await run('xrandr', ['--setmonitor', 'bench-right', `${width / 2}/1x${height}/1+${width / 2}+0`, 'none']);
    const start = performance.now();
    // Asked every few milliseconds: waitFor's 100 ms between asks would be most of the figure.
    // One search for both titles: a window besides the main one is the cover; none at all,
    // the program gone.
    while (performance.now() - start < 5000) {
      const ids = await windowIds('^Tavlio( Skriveøkt)?$');
      if (ids.length === 0 || ids.some((id) => id !== main)) break;
      await sleep(5);
    }
    out.push(performance.now() - start);
    for (const name of ['bench-left', 'bench-right']) await run('xrandr', ['--delmonitor', name]);
    await sleep(300);
  }
  return out;
}

const binary = fs.existsSync(BINARIES.release) ? BINARIES.release : BINARIES.test;
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-bench-'));
const program = spawn(binary, [], {
  env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share'), XDG_CACHE_HOME: path.join(home, '.cache') },
  stdio: 'ignore',
});
try {
  const [main] = await waitForWindow('^Tavlio Skriveøkt$', 20000);
  await waitFor(() => isHeld(main), 'the screen held', 10000);
  await sleep(1000);
  for (const kind of ['unmap', 'fullscreen', 'above', 'pointer', 'foreign']) {
    const { stdout } = await run(TRICK, ['reassert', kind, main, String(ROUNDS)], { timeout: 120000 });
    const ms = stdout.split('\n').filter(Boolean).map(Number);
    if (ms.some(Number.isNaN)) throw new Error(`${kind}: the lock did not hold again within 5 s`);
    line(`lock_reassert_${kind}_p95`, quantile(ms, 0.95), 100);
  }
  const { stdout } = await run('xdpyinfo');
  const [width, height] = stdout.match(/dimensions:\s+(\d+)x(\d+)/).slice(1).map(Number);
  line('lock_reassert_monitor_split_p95', quantile(await monitorSplit(main, width, height), 0.95), 100);
} finally {
  program.kill('SIGKILL');
  fs.rmSync(home, { recursive: true, force: true });
}
