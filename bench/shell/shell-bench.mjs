// Start of the process to load-finished of the document (release build), and the
// bridge's round trips from the page (test build, driven through WebDriver).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startApp, makeHome, BINARIES } from '../../tests/e2e/harness.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const line = (name, value, unit, target) => console.log(`${name}: ${value.toFixed(unit === 'ms' ? 2 : 3)} ${unit} (target: < ${target} ${unit})`);

// One home for every start, as on a school PC where the student's account exists;
// the first start (creating WebKit's caches) is the warm-up.
const home = makeHome();

async function startToLoadFinished() {
  const started = performance.now();
  const child = spawn(BINARIES.release, [], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share'), TAVLIO_REPORT_LOAD: '1' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no load-finished within 20 s')), 20000);
      child.stderr.on('data', (d) => { if (String(d).includes('load-finished')) { clearTimeout(timer); resolve(); } });
    });
    return (performance.now() - started) / 1000;
  } finally {
    child.kill('SIGKILL');
    await new Promise((resolve) => child.once('exit', resolve));
  }
}

const starts = [];
await startToLoadFinished();  // warm-up: first start of this account, file cache
for (let i = 0; i < 5; i++) starts.push(await startToLoadFinished());
line('startup_to_load_finished', median(starts), 's', '1.0');
fs.rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });

const app = await startApp();
try {
  const figures = await app.browser.execute(async () => {
    const time = async (fn) => { const t = performance.now(); await fn(); return performance.now() - t; };
    const tiny = [];
    for (let i = 0; i < 300; i++) tiny.push(await time(() => window.shell.invoke('log_to_terminal', { msg: '' })));
    tiny.sort((a, b) => a - b);
    const bytes = new Array(5 * 1024 * 1024);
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
