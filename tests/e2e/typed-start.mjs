// One start of the release program as a student meets it: keys typed from the moment
// the window shows (`keys` of them, `gapMs` apart, through XTest as a keyboard's keys
// arrive) until the name field shows them all. The program reports on standard error
// when the window shows, when the page has loaded, and the field's length after each
// change has been drawn (TAVLIO_REPORT_LOAD). Times are in seconds from the spawn.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BINARIES } from './harness.mjs';

const KEY_CLOCK = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build-test/key_clock');

export async function startAndType({ home, keys = 20, gapMs = 40, binary = BINARIES.release, timeoutMs = 60000 }) {
  const started = performance.now();
  const seconds = () => (performance.now() - started) / 1000;
  const child = spawn(binary, [], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share'), TAVLIO_REPORT_LOAD: '1' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const result = { windowShown: null, loadFinished: null, firstKey: null, keysShown: 0 };
  let typist = null;
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the name field did not show every key within ${timeoutMs / 1000} s`)), timeoutMs);
      let pending = '';
      child.stderr.on('data', (d) => {
        pending += d;
        const lines = pending.split('\n');
        pending = lines.pop();
        for (const line of lines) {
          if (line === 'window-shown' && !typist) {
            result.windowShown = seconds();
            typist = spawn(KEY_CLOCK, [String(keys), String(gapMs)], { stdio: 'ignore' });
          } else if (line === 'load-finished' && result.loadFinished === null) {
            result.loadFinished = seconds();
          } else if (line.startsWith('input ')) {
            result.firstKey ??= seconds();
            result.keysShown = Number(line.slice(6));
          }
        }
        if (result.loadFinished !== null && result.keysShown >= keys) { clearTimeout(timer); resolve(); }
      });
    });
  } catch (err) {
    // Keys lost: the figures so far say how many.
    if (result.loadFinished === null || result.firstKey === null) throw err;
  } finally {
    child.kill('SIGKILL');
    await new Promise((resolve) => child.once('exit', resolve));
    if (typist && typist.exitCode === null) await new Promise((resolve) => typist.once('exit', resolve));
  }
  return result;
}
