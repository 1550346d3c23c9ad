// The page tavlio-check writes for one record, in real browsers (headless
// Chromium, and WebKitGTK's MiniBrowser): the process graph is drawn, the slider shows the text of the
// chosen moment (also from its stored full texts), a flagged moment jumps the
// replay there, and playing runs to the end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startBrowser } from './browsers.mjs';
import { waitFor } from './workspace-helpers.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BUILD = path.dirname(process.env.TAVLIO_CHECK_BINARY || path.join(ROOT, 'build-test/tavlio-check'));
const CHECK = path.join(BUILD, 'tavlio-check');

// The build's seal constant, so the record is sealed as export seals it.
function sealConstant() {
  const cache = fs.readFileSync(path.join(BUILD, 'CMakeCache.txt'), 'utf8');
  return cache.match(/^TAVLIO_SEAL_CONSTANT:STRING=(.*)$/m)[1];
}

// A session: typing, a pause of three minutes, a paste, more typing, a file added.
function session() {
  const log = [{ t: 1770109200000, v: '', type: 'init' }];
  let t = log[0].t, v = '';
  const input = (text, type = 'insertText', gap = 150 + (log.length * 53) % 170) => {
    v = text;
    log.push({ t: (t += gap), v, h: '<p>' + v + '</p>', type });
  };
  for (const ch of 'Dette er min tekst om havet.') input(v + ch);
  t += 3 * 60 * 1000;
  input(v + ' Havet er stort og dypt og fullt av liv.', 'insertFromPaste');
  for (const ch of ' Slutt') input(v + ch);
  // Enough inputs that the page replays from its stored full texts.
  for (let i = 0; i < 260; i++) input(i % 9 === 8 ? v.slice(0, -1) : v + 'abcdefghij'[i % 10], i % 9 === 8 ? 'deleteContentBackward' : 'insertText');
  log.push({ t: (t += 2000), event: 'EXTRA_RESOURCE_ADDED', name: 'kart.pdf' });
  input(v + '.');
  return log;
}

function writeRecord(dir, name, log) {
  const content = log.filter((e) => e.h !== undefined).at(-1).h;
  const diffLog = JSON.stringify(log);
  const hash = crypto.createHash('sha256').update(sealConstant() + content + diffLog).digest('hex');
  const file = path.join(dir, name.replaceAll(' ', '_') + '_Oppgave_' + hash.slice(0, 12) + '.tavlio');
  fs.writeFileSync(file, JSON.stringify({ content, diff_log: diffLog, hash, name, timestamp: '2026-02-03T11:00:00.5+01:00' }));
  return file;
}

for (const browserName of ['chromium', 'webkit']) test(`the record page draws the graph, replays any moment and jumps to a flagged one (${browserName})`, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-page-'));
  const driven = await startBrowser(browserName);
  try {
    const log = session();
    writeRecord(dir, 'Kari Nordmann', log);
    const out = path.join(dir, 'sider');
    const run = spawnSync(CHECK, ['--html', out, dir], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stdout + run.stderr);
    const b = driven.browser;

    await b.url(pathToFileURL(path.join(out, 'index.html')).href);
    const link = await b.$('a=Kari Nordmann');
    await link.click();
    await waitFor(() => b.execute(() => document.body.dataset.ready === 'true'), 'the page');

    // The graph: one point per entry, the pause shaded, the added file marked.
    const graph = await b.execute(() => ({
      points: document.getElementById('length-line').getAttribute('points').trim().split(' ').length,
      pauses: document.querySelectorAll('#graph .pause').length,
      markers: [...document.querySelectorAll('#graph .marker')].map((m) => m.dataset.entry),
      width: document.querySelector('#graph svg').getBoundingClientRect().width,
    }));
    assert.equal(graph.points, log.length);
    assert.equal(graph.pauses, 1);
    assert.deepEqual(graph.markers, [String(log.length - 2)]);
    assert.ok(graph.width > 500);
    assert.match(await b.execute(() => document.getElementById('seal').textContent), /^Segl: OK\./);

    // The slider at entry i shows that entry's text.
    for (const i of [1, 10, 29, log.length - 1, 5, 210, 199, 250, 230]) {
      const shown = await b.execute((k) => {
        const slider = document.getElementById('slider');
        slider.value = String(k);
        slider.dispatchEvent(new Event('input'));
        return document.getElementById('replay-text').textContent;
      }, i);
      assert.equal(shown, log[i].v, 'entry ' + i);
    }

    // The paste is a flagged moment; its button jumps the replay there.
    const paste = log.findIndex((e) => e.type === 'insertFromPaste');
    // On screen first: the list sits below the graph, and a click the driver
    // has to scroll for can land beside the button.
    await b.execute(() => document.querySelector('#moments button[data-kind="paste"]').scrollIntoView({ block: 'center' }));
    await (await b.$('#moments button[data-kind="paste"]')).click();
    await waitFor(() => b.execute((k) => document.getElementById('replay-text').dataset.entry === String(k), paste),
      'the replay at the paste');
    const replay = await b.execute(() => ({
      entry: document.getElementById('replay-text').dataset.entry,
      slider: document.getElementById('slider').value,
      text: document.getElementById('replay-text').textContent,
      mark: document.querySelector('#replay-text mark')?.textContent,
    }));
    assert.equal(replay.entry, String(paste));
    assert.equal(replay.slider, String(paste));
    assert.equal(replay.text, log[paste].v);
    assert.equal(replay.mark, ' Havet er stort og dypt og fullt av liv.');
    const kinds = await b.execute(() => [...document.querySelectorAll('#moments button')].map((x) => x.dataset.kind));
    assert.deepEqual(kinds, ['large', 'paste', 'resource']);

    // Playing at 60× with pauses skipped reaches the end of the session.
    await b.execute(() => { document.getElementById('speed').value = '60'; });
    await (await b.$('#play')).click();
    await waitFor(async () => (await b.execute(() => document.getElementById('replay-text').dataset.entry)) === String(log.length - 1),
      'the replay at the end', 30000);
    assert.equal(await b.execute(() => document.getElementById('replay-text').textContent), log.at(-1).v);
    assert.match(await b.execute(() => document.getElementById('play').textContent), /Spill av/);
  } finally {
    await driven.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
