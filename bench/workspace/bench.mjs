// A simulated writing session on the real program: inputs through the
// editor's own editing commands (so the workspace's input handler runs as it
// does for typing), the recovery file checked as it grows, then delivery.
//
// Prints per scenario:
//   input work p95 (the page's input listeners for one input, at the end),
//   recovery file size, inputs missing from disk (file + journal) after a save
//   round, mean bytes written to disk per input by the program, delivery time.
import fs from 'node:fs';
import path from 'node:path';
import { startApp } from '../../tests/e2e/harness.mjs';
import { readPayload } from '../../tests/e2e/workspace-helpers.mjs';

const SCENARIOS = [
  { label: '9k', inputs: 9000 },
  { label: '30k', inputs: 30000 },
];
const BATCH = 500;
const TAIL = 1000; // the inputs "at the end" whose p95 is reported

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Unlike the test rig's waitFor, running out of time is a result here (inputs not yet saved).
async function pollUpTo(check, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) return null;
    await sleep(50);
  }
}

// Bytes the program's own process has made the disk write (saves, folds).
function hostWriteBytes(app) {
  const io = fs.readFileSync(`/proc/${app.pid()}/io`, 'utf8');
  return Number(/write_bytes: (\d+)/.exec(io)[1]);
}

// Installs the timing listeners and the input driver in the page.
async function prepare(browser) {
  await browser.execute(() => {
    const editor = document.getElementById('editor');
    const times = [];
    let started = 0;
    window.addEventListener('input', (e) => { if (e.target === editor) started = performance.now(); }, true);
    window.addEventListener('input', (e) => { if (e.target === editor) times.push(performance.now() - started); });
    const words = 'det var en gang ei lita jente som bodde ved havet og skrev om livet sitt hver dag '.split('');
    let typed = 0;
    // Input number i of the session: every sixth deletes, every 80th typed
    // character starts a paragraph, now and then bold is switched.
    const step = (i) => {
      if (i % 6 === 5) {
        document.execCommand('delete');
      } else if (typed % 80 === 79) {
        typed++;
        document.execCommand('insertParagraph');
      } else if (typed % 500 === 250) {
        typed++;
        document.execCommand('bold');
      } else {
        document.execCommand('insertText', false, words[typed++ % words.length]);
      }
    };
    window.__bench = { times, step, inputs: () => times.length };
    editor.focus();
    const range = document.createRange();
    range.selectNodeContents(editor);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  });
}

// Runs inputs [from, to), yielding to the page's tasks between inputs as a
// student's typing does, so saves start and finish in between.
async function runBatch(browser, from, to) {
  await browser.executeAsync((a, b, done) => {
    let i = a;
    const next = () => {
      const end = Math.min(b, i + 25);
      for (; i < end; i++) window.__bench.step(i);
      if (i < b) setTimeout(next, 0);
      else done();
    };
    next();
  }, from, to);
}

function p95(values) {
  const sorted = [...values].sort((x, y) => x - y);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))];
}

async function scenario({ label, inputs }, env) {
  const app = await startApp({ env });
  try {
    const b = app.browser;
    await sleep(800);
    await (await b.$('#student-name')).setValue('Bench Elev');
    await (await b.$('#start-session-btn')).click();
    await b.setTimeout({ script: 600000 });
    await prepare(b);
    let missing = 0;
    let worstLagMs = 0;
    const diskBefore = hostWriteBytes(app);
    for (let from = 0; from < inputs; from += BATCH) {
      const to = Math.min(inputs, from + BATCH);
      const batchStart = Date.now();
      await runBatch(b, from, to);
      if (process.env.TAVLIO_BENCH_VERBOSE) {
        const recent = await b.execute(() => window.__bench.times.slice(-500));
        console.error(`  ${to} inputs: batch ${Date.now() - batchStart} ms, p95 ${p95(recent).toFixed(2)} ms`);
      }
      // Every input done so far must reach the disk with the save in flight
      // or the one that follows it.
      const done = await b.execute(() => window.__bench.inputs());
      const t0 = Date.now();
      const ok = await pollUpTo(() => {
        const payload = readPayload(app);
        return payload && payload.diffLog.filter((e) => e.type && e.type !== 'init').length >= done;
      }, 15000);
      worstLagMs = Math.max(worstLagMs, Date.now() - t0);
      if (!ok) {
        const payload = readPayload(app);
        missing = Math.max(missing, done - (payload ? payload.diffLog.filter((e) => e.type && e.type !== 'init').length : 0));
      }
    }
    const diskPerInput = (hostWriteBytes(app) - diskBefore) / inputs / 1024;
    const times = await b.execute(() => window.__bench.times);
    const textLength = await b.execute(() => document.getElementById('editor').innerText.length);
    const payloadBytes = fs.statSync(path.join(app.dataDir, 'recovery.json')).size;

    const t0 = Date.now();
    await (await b.$('#export-btn')).click();
    await (await b.$('#confirm-delivery')).click();
    const delivered = await pollUpTo(() => b.execute(() =>
      !document.getElementById('success-screen').classList.contains('hidden')), 60000);
    const deliverySeconds = delivered ? (Date.now() - t0) / 1000 : Infinity;

    const tail = times.slice(-TAIL);
    const line = (name, value, unit, target) => console.log(`${name}: ${value} ${unit} (target: < ${target} ${unit})`);
    line(`workspace_input_work_p95_${label}`, p95(tail).toFixed(2), 'ms', 5);
    line(`workspace_input_work_p95_all_${label}`, p95(times).toFixed(2), 'ms', 5);
    line(`workspace_recovery_file_${label}`, (payloadBytes / 1e6).toFixed(2), 'MB', 4);
    line(`workspace_inputs_missing_after_save_${label}`, missing, 'inputs', 1);
    line(`workspace_disk_bytes_per_input_mean_${label}`, diskPerInput.toFixed(1), 'KB', 16);
    line(`workspace_save_round_worst_${label}`, (worstLagMs / 1000).toFixed(2), 's', 5);
    line(`workspace_delivery_${label}`, deliverySeconds.toFixed(2), 's', 10);
    console.error(`(${label}: ${times.length} inputs, final text ${textLength} characters)`);
  } finally {
    try {
      await app.stop();
    } catch {
      // the harness's folder removal may race with the web process's last writes
    }
  }
}

const env = process.env.TAVLIO_BENCH_BINARY ? { TAVLIO_E2E_BINARY: process.env.TAVLIO_BENCH_BINARY } : {};
const only = process.env.TAVLIO_BENCH_SCENARIO;
for (const s of SCENARIOS) {
  if (!only || only === s.label) await scenario(s, env);
}
