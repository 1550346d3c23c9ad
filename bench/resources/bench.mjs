// A 150 MB PDF added on the preparation screen of the real program, as the
// student adds it: the open dialog answered with its path, then waited for
// until the file list shows it ready. Prints the time taken, the page's
// longest pause meanwhile (a timer that should tick every 10 ms) and the peak
// memory of the program's process and of its web process; then the time to
// page one when the student opens it, and the web process's peak by then.
import fs from 'node:fs';
import path from 'node:path';
import { startApp, waitFor } from '../../tests/e2e/harness.mjs';
import { setName } from '../../tests/e2e/workspace-helpers.mjs';
import { writeLargePdf } from './make-pdf.mjs';

const MEGABYTES = 150;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Peak resident memory (VmHWM) of a process, in MB.
function peakMb(pid) {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) / 1024;
  } catch {
    return NaN;
  }
}

// The program's web process: a descendant of it named WebKitWebProcess.
function webProcessOf(pid) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const comm = /\((.*)\)/.exec(stat)[1];
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (comm.startsWith('WebKitWebProces') && parent === pid) return Number(entry);
    } catch { /* gone */ }
  }
  return null;
}

const app = await startApp({ env: process.env.TAVLIO_BENCH_BINARY ? { TAVLIO_E2E_BINARY: process.env.TAVLIO_BENCH_BINARY } : {} });
try {
  const dir = path.join(app.home, 'filer');
  fs.mkdirSync(dir);
  const file = path.join(dir, 'stor-oppgave.pdf');
  writeLargePdf(file, MEGABYTES);
  await sleep(1000); // the recovery check at start
  app.answerDialogs([{ open: [file] }]);
  await app.browser.execute(() => {
    window.__pause = { last: performance.now(), longest: 0 };
    window.__pauseTimer = setInterval(() => {
      const now = performance.now();
      window.__pause.longest = Math.max(window.__pause.longest, now - window.__pause.last);
      window.__pause.last = now;
    }, 10);
  });
  const started = Date.now();
  await app.browser.execute(() => document.getElementById('add-file-btn').click());
  let seconds = null;
  for (;;) {
    const ready = await app.browser.execute(() => [...document.querySelectorAll('#prep-file-list .prep-file-row')]
      .some((row) => row.querySelector('.status-tag').textContent === 'Klar'));
    if (ready) { seconds = (Date.now() - started) / 1000; break; }
    if (Date.now() - started > 600000) break;
    await sleep(100);
  }
  const longest = await app.browser.execute(() => { clearInterval(window.__pauseTimer); return window.__pause.longest; });
  const web = webProcessOf(app.pid());
  const fmt = (n) => (Number.isFinite(n) ? n.toFixed(n < 10 ? 2 : 0) : 'failed');
  console.log(`pdf-150mb-add: ${seconds === null ? 'failed' : fmt(seconds)} s (target: < 15 s)`);
  console.log(`pdf-150mb-longest-pause: ${fmt(longest)} ms (target: < 200 ms)`);
  console.log(`pdf-150mb-peak-memory-host: ${fmt(peakMb(app.pid()))} MB (target: < 400 MB)`);
  console.log(`pdf-150mb-peak-memory-page: ${fmt(web ? peakMb(web) : NaN)} MB (target: < 400 MB)`);
  if (seconds === null) process.exitCode = 1;

  // The stored file opened in the viewer, which reads it by ranges: the time until
  // page one shows its text, and the web process's peak memory by then.
  await setName(app, 'Kari Nordmann');
  await app.browser.execute(() => document.getElementById('start-session-btn').click());
  const pageOne = () => app.browser.execute(() => {
    const layer = document.querySelector('.pdf-page-container[data-page-num="1"] .textLayer');
    return !!layer && layer.textContent.includes('Stor oppgave');
  });
  await waitFor(() => app.browser.execute(() => document.querySelectorAll('.oppgave-pdf-row').length > 0), 'the resource listed');
  const opening = Date.now();
  await app.browser.execute(() => document.querySelector('.oppgave-pdf-row').click());
  let openSeconds = null;
  try {
    await waitFor(pageOne, 'page one', 60000);
    openSeconds = (Date.now() - opening) / 1000;
  } catch { /* reported as failed */ }
  console.log(`pdf-150mb-open-to-page-one: ${openSeconds === null ? 'failed' : fmt(openSeconds)} s (target: < 2 s)`);
  console.log(`pdf-150mb-open-peak-memory-page: ${fmt(web ? peakMb(web) : NaN)} MB (target: < 400 MB)`);
  if (openSeconds === null) process.exitCode = 1;
} finally {
  await app.stop();
}
