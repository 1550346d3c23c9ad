// Key press (an xdotool process started per key, as a real keyboard's event would
// arrive) to the editor's input event, with the lockdown's input grab in place and
// without it. Both figures include the same cost of starting xdotool.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { startApp } from '../../tests/e2e/harness.mjs';
import { byId, click, sleep, waitFor } from '../../tests/e2e/workspace-helpers.mjs';

const run = promisify(execFile);
const KEYS = 150;
const now = () => performance.timeOrigin + performance.now();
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
    const sent = [];
    for (let i = 0; i < KEYS; i++) {
      sent.push(now());
      await run('xdotool', ['key', i % 10 === 9 ? 'space' : 'a']);
      await sleep(40);
    }
    await sleep(500);
    const seen = await app.browser.execute(() => window.__inputs);
    if (seen.length !== KEYS) throw new Error(`${seen.length} of ${KEYS} keys reached the editor`);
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
