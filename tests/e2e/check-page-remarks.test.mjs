// The checker's pages for a record with things to look at (text fed in pieces,
// the lock not holding, a synthetic keyboard, a paste), in headless Chromium and
// in headless Firefox: the index has the new columns, the record page lists the
// remarks and moments and marks them on the graph, and it fetches nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startBrowser } from './browsers.mjs';
import { startFirefox } from './firefox.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BUILD = path.dirname(process.env.TAVLIO_CHECK_BINARY || path.join(ROOT, 'build-test/tavlio-check'));
const CHECK = path.join(BUILD, 'tavlio-check');

function sealConstant() {
  const cache = fs.readFileSync(path.join(BUILD, 'CMakeCache.txt'), 'utf8');
  return cache.match(/^TAVLIO_SEAL_CONSTANT:STRING=(.*)$/m)[1];
}

// Pieces of 4–20 characters every 200–600 ms, a lock incident, synthetic keys, a paste.
function session() {
  const t0 = 1770109200000;
  const log = [{ t: t0, v: '', type: 'init' }];
  let t = t0, v = '', seed = 5;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const input = (text, type = 'insertText', gap = 200 + random() * 400) => {
    v = text;
    log.push({ t: (t += gap), v, h: '<p>' + v + '</p>', type });
  };
  const source = 'Dette er en tekst som kommer inn i biter fra et program. ';
  let next = 0;
  for (let i = 0; i < 40; i++) {
    let piece = '';
    for (let k = 4 + Math.floor(random() * 17); k > 0; k--) piece += source[next++ % source.length];
    input(v + piece);
  }
  log.push({ t: (t += 3000), event: 'LOCK_INCIDENT', kind: 'covered', ms: 2500 });
  log.push({ t: (t += 10), event: 'SYNTHETIC_INPUT', keys: 1, first: true });
  input(v + ' limt inn', 'insertFromPaste', 5000);
  input(v + '.', 'insertText', 900);
  return log;
}

function writeRecord(dir, name, log) {
  const content = log.filter((e) => e.h !== undefined).at(-1).h;
  const diffLog = JSON.stringify(log);
  const hash = crypto.createHash('sha256').update(sealConstant() + content + diffLog).digest('hex');
  const file = path.join(dir, name.replaceAll(' ', '_') + '_Oppgave_' + hash.slice(0, 12) + '.tavlio');
  fs.writeFileSync(file, JSON.stringify({ content, diff_log: diffLog, hash, name, timestamp: '2026-02-03T10:01:00.000+01:00' }));
  return file;
}

// What a browser shows of the two pages, read the same way in each.
const INDEX_FACTS = `(() => ({
  headers: [...document.querySelectorAll('th')].map((th) => th.textContent),
  lastCell: document.querySelector('tr:nth-child(2) td:last-child').textContent,
  badLock: document.querySelector('tr:nth-child(2) td:nth-child(15)').className,
}))()`;
const PAGE_FACTS = `(async () => {
  for (let i = 0; i < 100 && document.body.dataset.ready !== 'true'; i++) await new Promise((r) => setTimeout(r, 50));
  return {
    ready: document.body.dataset.ready,
    remarks: [...document.querySelectorAll('#remarks li')].map((li) => li.textContent),
    kinds: [...document.querySelectorAll('#moments button')].map((b) => b.dataset.kind),
    markers: [...document.querySelectorAll('#graph .marker title')].map((t) => t.textContent),
    summary: [...document.querySelectorAll('#summary tr')].map((tr) => tr.textContent),
    outside: performance.getEntriesByType('resource').map((r) => r.name),
  };
})()`;

function checkFacts(index, page) {
  assert.deepEqual(index.headers.slice(-5), ['Lås', 'Synt. tast.', 'Unaturlig skriving', 'Avvik', 'Se på']);
  assert.equal(index.lastCell, 'lås 1, syntetisk 1, innliming 1, unaturlig skriving 1');
  assert.match(index.badLock, /bad/);
  assert.equal(page.ready, 'true');
  assert.ok(page.remarks.some((r) => /^Låsen holdt ikke 1 gang \(til sammen 2,5 s\): 1 × et annet vindu lå over Tavlio$/.test(r)), page.remarks.join('\n'));
  assert.ok(page.remarks.some((r) => /^1 tastetrykk fra et syntetisk tastatur/.test(r)), page.remarks.join('\n'));
  assert.deepEqual(page.kinds, ['typing', 'lock', 'synthetic', 'paste']);
  assert.equal(page.markers.length, 2);
  assert.match(page.markers[0], /^Låsen holdt ikke kl\. \d\d:\d\d:\d\d \(covered\)$/);
  assert.match(page.markers[1], /^Syntetisk tastatur kl\./);
  assert.ok(page.summary.some((row) => row.startsWith('Unaturlig skriving (strekk)1')), page.summary.join('\n'));
  assert.deepEqual(page.outside, []);
}

test('the pages show the process remarks in Chromium and Firefox', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-remarks-'));
  try {
    writeRecord(dir, 'Kari Nordmann', session());
    const out = path.join(dir, 'sider');
    const run = spawnSync(CHECK, ['--html', out, dir], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stdout + run.stderr);
    const strict = spawnSync(CHECK, ['--strict', dir], { encoding: 'utf8' });
    assert.equal(strict.status, 1, strict.stdout + strict.stderr);
    const page = fs.readdirSync(out).find((n) => n !== 'index.html');
    const indexUrl = pathToFileURL(path.join(out, 'index.html')).href, pageUrl = pathToFileURL(path.join(out, page)).href;

    const chromium = await startBrowser('chromium');
    try {
      const b = chromium.browser;
      await b.url(indexUrl);
      const index = await b.execute(`return ${INDEX_FACTS}`);
      await b.url(pageUrl);
      checkFacts(index, await b.execute(`return ${PAGE_FACTS}`));
    } finally {
      await chromium.stop();
    }

    const firefox = await startFirefox();
    try {
      await firefox.navigate(indexUrl);
      const index = await firefox.evaluate(INDEX_FACTS);
      await firefox.navigate(pageUrl);
      checkFacts(index, await firefox.evaluate(PAGE_FACTS));
    } finally {
      await firefox.stop();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
