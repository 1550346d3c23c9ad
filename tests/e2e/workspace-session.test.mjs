// A whole writing session on the real program: name rules, files, writing,
// paste refused, delivery to the Desktop.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { startApp } from './harness.mjs';
import { expandLog } from '../../ui/edit-log.js';
import { selectionOwner } from './x11.mjs';
import {
  stageFiles, click, textOf, isHidden, typeKeys, setName, prepRows, addFiles, startSession,
  waitFor, waitForCheckToEnd, recoveryFile, shownOfType, sleep, readPayload,
  stopApp,
} from './workspace-helpers.mjs';

test('a whole session from name to delivery', async () => {
  const app = await startApp();
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);

    // Name rules: only spaces, two letters with spaces, then a real name.
    const warnings = () => b.execute(() => ['name-warning', 'name-too-short-warning']
      .map((id) => !document.getElementById(id).classList.contains('hidden'))
      .concat(document.getElementById('student-name').classList.contains('input-error')));
    await setName(app, '   ');
    await click(app, '#start-session-btn');
    assert.deepEqual(await warnings(), [true, false, true]);
    await setName(app, ' Al ');
    await click(app, '#start-session-btn');
    assert.deepEqual(await warnings(), [false, true, true]);
    await setName(app, 'Kari Nordmann');
    assert.deepEqual(await warnings(), [false, false, false], 'typing clears the warnings');
    assert.equal(await isHidden(app, 'writing-screen'), true);

    // Two PDFs and a Word file in one selection; the Word file is converted.
    const files = stageFiles(app, [['oppgave-en.pdf'], ['oppgave-to.pdf'], ['ordoppgave.docx', 'Ordoppgave.DOCX']]);
    await addFiles(app, files);
    await waitFor(async () => (await prepRows(app)).length === 3 &&
      (await prepRows(app)).every(([, tag]) => tag === 'Klar'), 'three ready files', 30000);
    assert.deepEqual((await prepRows(app)).map(([name]) => name), ['oppgave-en.pdf', 'oppgave-to.pdf', 'Ordoppgave.pdf']);
    assert.equal(await textOf(app, '#prep-file-counter'), '3 / 10 filer');
    assert.deepEqual(fs.readdirSync(path.join(app.dataDir, 'resources')).sort(),
      ['Ordoppgave.pdf', 'oppgave-en.pdf', 'oppgave-to.pdf']);

    await startSession(app, 'Kari Nordmann');
    assert.equal(await textOf(app, '#header-name-display'), 'Kari Nordmann');
    assert.equal(await isHidden(app, 'oppgave-panel'), false, 'the panel shows the resources');
    assert.equal(await b.execute(() => document.querySelectorAll('.oppgave-pdf-row').length), 3);

    // Count the editor's input events from here on.
    await b.execute(() => {
      window.__inputs = 0;
      document.getElementById('editor').addEventListener('input', () => { window.__inputs++; });
    });
    await click(app, '#editor');
    await typeKeys(app, 'Hei ');
    await click(app, '#format-group [data-cmd="bold"]');
    assert.equal(await b.execute(() => document.querySelector('[data-cmd="bold"]').classList.contains('active')), true);
    await typeKeys(app, 'verden');
    await click(app, '#format-group [data-cmd="bold"]');
    await typeKeys(app, '\nStra');

    // German: the foreign language is offered first, then chosen.
    await click(app, '#ordbok-btn');
    await click(app, '#ordbok-settings-toggle');
    await (await b.$('#advanced-lang-select')).selectByAttribute('value', 'de');
    await click(app, '#close-ordbok');
    await (await b.$('#language-select')).selectByAttribute('value', 'de');
    assert.equal(await b.execute(() => document.getElementById('char-group').textContent), 'äöüßÄÖÜ');
    assert.equal(await isHidden(app, 'header-toggle'), true);
    await click(app, '#editor');
    await b.execute(() => {
      const editor = document.getElementById('editor');
      const range = document.createRange();
      range.selectNodeContents(editor);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await click(app, '.char-btn[data-char="ß"]');
    await typeKeys(app, 'e');

    // Paste is refused with the message; the editor is unchanged, though the
    // clipboard holds another program's text.
    const before = await b.execute(() => document.getElementById('editor').innerHTML);
    const clipboard = await selectionOwner('limt inn fra et annet program');
    try {
      await b.keys(['Control', 'v']);
      await waitFor(() => shownOfType(app, 'message').some((d) => d.message === 'Liming er ikke tillatt.'), 'the paste message');
      await sleep(300);
    } finally {
      clipboard.kill();
    }
    assert.equal(await b.execute(() => document.getElementById('editor').innerHTML), before);
    assert.match(app.output(), /Security: Blocked paste attempt/);

    assert.equal(await textOf(app, '#word-count'), 'Ord: 3');
    const inputs = await b.execute(() => window.__inputs);
    const html = await b.execute(() => document.getElementById('editor').innerHTML);
    const text = await b.execute(() => document.getElementById('editor').innerText);
    assert.match(html, /<b>verden<\/b>/);
    assert.match(text, /Straße$|Straße\n$/);

    // The compact log on disk, expanded here, is what the delivered record must hold.
    await waitFor(() => readPayload(app)?.htmlContent === html, 'the last input on disk');
    const expectedLog = JSON.stringify(expandLog(readPayload(app).diffLog));

    // Delivery in front of the teacher.
    await click(app, '#export-btn');
    assert.equal(await isHidden(app, 'delivery-overlay'), false);
    await click(app, '#confirm-delivery');
    await waitFor(async () => !(await isHidden(app, 'success-screen')), 'the success screen');

    const desktop = fs.readdirSync(app.desktop).sort();
    assert.equal(desktop.length, 2);
    assert.match(desktop[0], /^Kari_Nordmann_Oppgave_[0-9a-f]{12}\.docx$/);
    assert.equal(desktop[1], desktop[0].replace(/\.docx$/, '.tavlio'));
    const items = await b.execute(() => [...document.querySelectorAll('#success-file-list li')].map((li) => li.textContent));
    assert.deepEqual(items, [`• ${desktop[1]}`, `• ${desktop[0]}`]);

    const record = JSON.parse(fs.readFileSync(path.join(app.desktop, desktop[1]), 'utf8'));
    assert.equal(record.name, 'Kari Nordmann');
    assert.equal(record.content, html);
    assert.equal(record.diff_log, expectedLog, 'the host expands the compact log byte for byte');
    const log = JSON.parse(record.diff_log);
    assert.deepEqual(log[0].type, 'init');
    const inputEntries = log.filter((e) => e.type && e.type !== 'init');
    assert.equal(inputEntries.length, inputs, 'one entry per input event');
    for (const entry of inputEntries) {
      assert.deepEqual(Object.keys(entry), ['t', 'v', 'h', 'type']);
    }
    assert.equal(inputEntries.at(-1).h, html);
    assert.equal(inputEntries.at(-1).v, text);
    assert.ok(inputEntries.some((e) => e.type === 'formatBold'));
    const lineEnd = (v) => v.replace(/\n$/, '');
    const charAt = inputEntries.findIndex((e) => lineEnd(e.v).endsWith('Straß'));
    assert.equal(inputEntries[charAt].type, 'insertText', 'the character button is an input');
    assert.equal(lineEnd(inputEntries[charAt - 1].v) + 'ß', lineEnd(inputEntries[charAt].v), 'exactly one code point');
    assert.ok(!log.some((e) => 'dv' in e), 'the record holds full snapshots');

    // Saving has stopped for good: no recovery file, also a while later.
    assert.equal(fs.existsSync(recoveryFile(app)), false);
    await sleep(5500);
    assert.equal(fs.existsSync(recoveryFile(app)), false);
  } finally {
    await stopApp(app);
  }
});

// The Desktop is made immutable (root writes through plain permissions).
function setImmutable(dir, on) {
  return spawnSync('chattr', [on ? '+i' : '-i', dir]).status === 0;
}

test('a failed delivery shows the error and can be retried', async (t) => {
  const app = await startApp();
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    await startSession(app, 'Ola Nordmann');
    await click(app, '#editor');
    await typeKeys(app, 'Tekst');
    if (!setImmutable(app.desktop, true)) {
      t.skip('chattr is not available here');
      return;
    }
    try {
      await click(app, '#export-btn');
      await click(app, '#confirm-delivery');
      await waitFor(async () => (await textOf(app, '#status')) === 'Feil', 'the failure');
    } finally {
      setImmutable(app.desktop, false);
    }
    const message = shownOfType(app, 'message').at(-1).message;
    assert.match(message, /^Feil ved lagring: ".+"$/s);
    assert.equal(await textOf(app, '#confirm-delivery'), 'Lever nå');
    assert.equal(await b.execute(() => document.getElementById('confirm-delivery').disabled), false);
    assert.equal(await isHidden(app, 'delivery-overlay'), false);
    assert.ok(fs.existsSync(recoveryFile(app)), 'saving goes on after a failed export');

    await click(app, '#confirm-delivery');
    await waitFor(async () => !(await isHidden(app, 'success-screen')), 'the success screen');
    assert.equal(fs.readdirSync(app.desktop).length, 2);
  } finally {
    await stopApp(app);
  }
});
