// Key press (sent through XTest by one helper process, as a keyboard's event arrives
// at the X server) to the editor's input event, with the lockdown's input grab in
// place and without it.
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { startApp } from '../../tests/e2e/harness.mjs';
import { byId, click, sleep, waitFor } from '../../tests/e2e/workspace-helpers.mjs';

const run = promisify(execFile);
const KEYS = 150;
const KEY_CLOCK = path.resolve(import.meta.dirname, '../../build-test/key_clock');
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const line = (name, value, target) => console.log(`${name}: ${value.toFixed(2)} ms (target: < ${target} ms)`);

async function measure(env) {
  const app = await startApp({ env });
  try {
    await (await byId(app, 'student-name')).setValue('Kari Nordmann');
    await click(app, '#start-session-btn');
    await waitFor(() => app.browser.execute(() => document.activeElement?.id === 'editor'), 'the editor');
    await app.browser.execute(() => {
      window.__inputs = [];
      document.getElementById('editor').addEventListener('input', () => window.__inputs.push(performance.timeOrigin + performance.now()));
    });
    await sleep(500);
    const { stdout } = await run(KEY_CLOCK, [String(KEYS), '40']);
    const sent = stdout.split('\n').filter(Boolean).map(Number);
    await sleep(500);
    const seen = await app.browser.execute(() => window.__inputs);
    if (seen.length !== KEYS) throw new Error(`${JSON.stringify(env)}: ${seen.length} of ${KEYS} keys reached the editor`);
    return seen.map((t, i) => t - sent[i]);
  } finally {
    await app.stop();
  }
}

const withGrab = await measure({});
const without = await measure({ TAVLIO_BENCH_NO_GRAB: '1' });
line('typing_key_to_input_with_grab_median', quantile(withGrab, 0.5), 16);
line('typing_key_to_input_with_grab_p95', quantile(withGrab, 0.95), 33);
line('typing_key_to_input_without_grab_median', quantile(without, 0.5), 16);
line('typing_key_to_input_without_grab_p95', quantile(without, 0.95), 33);
