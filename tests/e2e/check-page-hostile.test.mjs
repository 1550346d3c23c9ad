// The teacher's pages carry what a student typed: the name, the text, the editor's
// markup in the log and the names of added files. A student who types markup there
// must not get a script to run in the teacher's browser. Each hostile text below
// goes into every one of those places of one record; tavlio-check writes the pages
// and headless Chromium opens them: nothing may run, and the texts show as text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startChromium } from './browsers.mjs';
import { sleep, waitFor } from './workspace-helpers.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BUILD = path.dirname(process.env.TAVLIO_CHECK_BINARY || path.join(ROOT, 'build-test/tavlio-check'));
const CHECK = path.join(BUILD, 'tavlio-check');

// Each hostile text, given the place it stands in; running it records that place.
const ran = (place) => `(window.__ran=window.__ran||[]).push('${place}')`;
const HOSTILE = [
  ['closing the script', (p) => `</script><script>${ran(p)}</script>`],
  ['leaving an attribute', (p) => `"><img src=x onerror="${ran(p)}">`],
  ['leaving a single-quoted attribute', (p) => `'><img src=x onerror='${ran(p)}'>`],
  ['closing a text area', (p) => `</textarea><img src=x onerror=${ran(p)}>`],
  ['closing a title and a style', (p) => `</title></style><svg onload=${ran(p)}>`],
  ['a comment opening a script', (p) => `<!--<script>${ran(p)}</script>-->`],
  ['a JavaScript string', (p) => `\\';${ran(p)};//`],
];

function sealConstant() {
  const cache = fs.readFileSync(path.join(BUILD, 'CMakeCache.txt'), 'utf8');
  return cache.match(/^TAVLIO_SEAL_CONSTANT:STRING=(.*)$/m)[1];
}

// A sealed record, as the export writes it, with `hostile(place)` in each place.
function writeRecord(dir, index, hostile) {
  const name = `Elev ${index} ${hostile('name')}`;
  const text = hostile('text');
  const markup = `<p>${hostile('markup')}</p>`;
  const log = [{ t: 1770109200000, v: '', type: 'init' }];
  let t = log[0].t;
  for (let i = 1; i <= text.length; i++) {
    log.push({ t: (t += 200), v: text.slice(0, i), h: i === text.length ? markup : '<p>' + text.slice(0, i) + '</p>', type: 'insertText' });
  }
  log.push({ t: (t += 500), event: 'EXTRA_RESOURCE_ADDED', name: hostile('file') + '.pdf' });
  log.push({ t: (t += 500), v: text + '!', h: markup + '<p>' + hostile('last') + '</p>', type: 'insertFromPaste' });
  const content = log.at(-1).h;
  const diffLog = JSON.stringify(log);
  const hash = crypto.createHash('sha256').update(sealConstant() + content + diffLog).digest('hex');
  const base = name.replace(/[ /\u0000-\u001f\u007f]/g, '_');
  const file = path.join(dir, `${base}_Oppgave_${hash.slice(0, 12)}.tavlio`);
  fs.writeFileSync(file, JSON.stringify({ content, diff_log: diffLog, hash, name, timestamp: '2026-02-03T11:00:00.5+01:00' }));
  return name;
}

test('no text a student typed runs as script on the teacher\'s pages (Chromium)', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-hostile-'));
  const chrome = await startChromium();
  try {
    const records = path.join(dir, 'innleveringer');
    fs.mkdirSync(records);
    const names = HOSTILE.map(([, hostile], i) => writeRecord(records, i + 1, hostile));
    const out = path.join(dir, 'sider');
    const run = spawnSync(CHECK, ['--html', out, records], { encoding: 'utf8' });
    assert.ok(run.status === 0 || run.status === 1, run.stdout + run.stderr);
    const pages = fs.readdirSync(out).filter((f) => f.endsWith('.html'));
    assert.equal(pages.length, HOSTILE.length + 1, pages.join(', '));

    const b = chrome.browser;
    for (const page of pages) {
      await b.url(pathToFileURL(path.join(out, page)).href);
      await waitFor(() => b.execute(() => document.readyState === 'complete'), page);
      // Scripts of the page run at load; the replay runs on a timer: let it.
      await sleep(page === 'index.html' ? 300 : 1000);
      const seen = await b.execute(() => ({
        ran: window.__ran ?? null,
        handlers: document.querySelectorAll('[onerror], [onload]').length,
        text: document.body.innerText,
      }));
      assert.deepEqual([seen.ran, seen.handlers], [null, 0], page);
      // The name stands on the page as the student typed it.
      assert.ok(names.some((n) => seen.text.includes(n)), `${page}: a name shown as text`);
    }
    // The index lists every student by name, as text.
    await b.url(pathToFileURL(path.join(out, 'index.html')).href);
    const listed = await b.execute(() => document.body.innerText);
    for (const name of names) assert.ok(listed.includes(name), name);
  } finally {
    await chrome.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
