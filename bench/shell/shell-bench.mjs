// Start of the process to the document's load-finished and to the first typed key
// shown in the name field (release build), and the bridge's round trips from the
// page (test build, driven through WebDriver).
import fs from 'node:fs';
import { startApp, makeHome, BINARIES } from '../../tests/e2e/harness.mjs';
import { startAndType } from '../../tests/e2e/typed-start.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const line = (name, value, unit, target) => console.log(`${name}: ${value.toFixed(unit === 'ms' ? 2 : 3)} ${unit} (target: < ${target} ${unit})`);

// One home for every start, as on a school PC where the student's account exists;
// the first start creates WebKit's caches (the cold start).
const home = makeHome();

const KEYS = 20;
// Keys a fast typist sends while the program starts; 20 s for all of them to show.
const startOnce = () => startAndType({ home, keys: KEYS, gapMs: 40, binary: process.env.TAVLIO_BENCH_BINARY || BINARIES.release, timeoutMs: 20000 });

const cold = await startOnce();  // first start of this account: no WebKit caches yet
const warm = [];
for (let i = 0; i < 5; i++) warm.push(await startOnce());
line('startup_to_load_finished', median(warm.map((r) => r.loadFinished)), 's', '1.0');
line('startup_to_first_key_shown_warm', median(warm.map((r) => r.firstKey)), 's', '1.0');
line('startup_to_first_key_shown_cold', cold.firstKey, 's', '1.5');
const lost = Math.max(...[cold, ...warm].map((r) => KEYS - r.keysShown));
console.log(`startup_keys_lost_of_${KEYS}_typed_during_start: ${lost} keys (target: < 1 keys)`);
fs.rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });

const app = await startApp();
try {
  // As a student meets the bridge while writing: after the start's own work (the word
  // lists arriving from their worker) is done.
  await app.browser.waitUntil(() => app.browser.execute(() => window.__mirvelVocab?.isReady() === true),
    { timeout: 30000, interval: 100, timeoutMsg: 'the word lists never became ready' });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const figures = await app.browser.execute(async () => {
    const time = async (fn) => { const t = performance.now(); await fn(); return performance.now() - t; };
    const tiny = [];
    for (let i = 0; i < 300; i++) tiny.push(await time(() => window.shell.invoke('log_to_terminal', { msg: '' })));
    tiny.sort((a, b) => a - b);
    // as the page sends a file's bytes: a typed array, which travels as base64
    const bytes = new Uint8Array(5 * 1024 * 1024);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31) & 255;
    const ins = [];
    const outs = [];
    for (let i = 0; i < 3; i++) {
      ins.push(await time(() => window.shell.invoke('save_resource', { name: 'bench.pdf', bytes })));
      outs.push(await time(() => window.shell.invoke('load_resource', { name: 'bench.pdf' })));
    }
    const med = (xs) => xs.sort((a, b) => a - b)[1];
    return { tinyMedian: tiny[150], tinyP95: tiny[284], in5: med(ins), out5: med(outs) };
  });
  line('bridge_tiny_command_median', figures.tinyMedian, 'ms', '2');
  line('bridge_tiny_command_p95', figures.tinyP95, 'ms', '2');
  line('bridge_5mb_bytes_in', figures.in5 / 1000, 's', '0.5');
  line('bridge_5mb_bytes_out', figures.out5 / 1000, 's', '0.5');
} finally {
  await app.stop();
}
