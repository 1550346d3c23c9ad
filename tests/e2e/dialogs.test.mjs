// The real GTK dialogs, answered with the keyboard as a student would (xdotool),
// and the file reader's rule: only what was picked in the open dialog can be read.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import path from 'node:path';
import { startApp } from './harness.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function focusWindow(title) {
  for (let i = 0; i < 100; i++) {
    try {
      const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]);
      const id = stdout.split('\n').filter(Boolean).pop();
      if (id) {
        await run('xdotool', ['windowfocus', '--sync', id]);
        return id;
      }
    } catch { /* not there yet */ }
    await sleep(100);
  }
  throw new Error(`no dialog titled ${title}`);
}

async function pageResult(app) {
  for (let i = 0; i < 100; i++) {
    const r = await app.browser.execute(() => window.__dialogResult);
    if (r !== undefined && r !== null) return r;
    await sleep(100);
  }
  throw new Error('the dialog never answered the page');
}

test('question and open-file dialogs answer the page; only picked files can be read', async () => {
  // An empty answers directory setting means: show the real dialogs.
  const app = await startApp({ env: { TAVLIO_TEST_DIALOG_DIR: '' } });
  try {
    const picked = path.join(app.home, 'oppgave.pdf');
    const other = path.join(app.home, 'annet.pdf');
    fs.writeFileSync(picked, '%PDF-1.4 oppgave');
    fs.writeFileSync(other, '%PDF-1.4 annet');

    await app.browser.execute(() => {
      window.__dialogResult = null;
      window.shell.dialog.ask('Vil du levere nå?', { title: 'Bekreft levering', kind: 'warning', okLabel: 'Lever nå', cancelLabel: 'Avbryt' })
        .then((yes) => { window.__dialogResult = { yes }; });
    });
    await focusWindow('Bekreft levering');
    await run('xdotool', ['key', 'Return']);
    assert.deepEqual(await pageResult(app), { yes: true });

    const before = await app.browser.execute(async (p) => {
      try { await window.shell.fs.readFile(p); return 'read'; } catch (e) { return String(e); }
    }, picked);
    assert.match(before, /not allowed/);

    await app.browser.execute(() => {
      window.__dialogResult = null;
      window.shell.dialog.open({ multiple: true, filters: [{ name: 'Dokumenter', extensions: ['pdf', 'docx', 'doc'] }] })
        .then((paths) => { window.__dialogResult = { paths }; });
    });
    await focusWindow('Velg filer');
    await run('xdotool', ['key', 'ctrl+l']);
    await run('xdotool', ['type', '--delay', '5', picked]);
    await sleep(200);
    await run('xdotool', ['key', 'Return']);
    assert.deepEqual(await pageResult(app), { paths: [picked] });

    const reads = await app.browser.execute(async (a, b) => {
      const attempt = async (p) => {
        try { return Array.from(await window.shell.fs.readFile(p)).length; } catch (e) { return String(e); }
      };
      return [await attempt(a), await attempt(b)];
    }, picked, other);
    assert.equal(reads[0], fs.statSync(picked).size);
    assert.match(String(reads[1]), /not allowed/);
  } finally {
    await app.stop();
  }
});

test('the file chooser speaks Norwegian under the C locale; the page keeps its own locale', async () => {
  const textsFile = path.join(fs.mkdtempSync(path.join(fs.realpathSync('/tmp'), 'tavlio-texts-')), 'texts.jsonl');
  const app = await startApp({
    env: { TAVLIO_TEST_DIALOG_DIR: '', TAVLIO_TEST_WIDGET_TEXTS: textsFile, LANG: 'C', LC_ALL: '', LC_MESSAGES: '', LANGUAGE: '' },
  });
  try {
    // What the page sees of the locale is what a C locale gives it.
    const page = await app.browser.execute(() => [navigator.language, (1234.5).toLocaleString(), new Date(0).toLocaleDateString('en-US', { timeZone: 'UTC' })]);
    assert.deepEqual(page, ['en-US', '1,234.5', '1/1/1970']);

    await app.browser.execute(() => {
      window.__dialogResult = null;
      window.shell.dialog.open({ multiple: true, filters: [{ name: 'Dokumenter', extensions: ['pdf', 'docx', 'doc'] }] })
        .then((paths) => { window.__dialogResult = { paths }; });
    });
    await focusWindow('Velg filer');
    let shown = null;
    for (let i = 0; i < 100 && !shown; i++) {
      if (fs.existsSync(textsFile)) shown = JSON.parse(fs.readFileSync(textsFile, 'utf8').split('\n')[0]);
      else await sleep(100);
    }
    assert.ok(shown, 'the dialog\'s texts were reported');
    const texts = new Set(shown.texts);
    // The places list, the column heads and the buttons: GTK's own texts in Bokmål.
    for (const text of ['Andre lokasjoner', 'Navn', 'Størrelse', 'Nylig', '_Avbryt', '_Åpne']) {
      assert.ok(texts.has(text), `${text} in ${JSON.stringify(shown.texts)}`);
    }
    for (const text of ['Other Locations', 'Name', 'Size', 'Recent']) assert.ok(!texts.has(text), `no ${text}`);
    await run('xdotool', ['key', 'Escape']);
    assert.deepEqual(await pageResult(app), { paths: null });
  } finally {
    await app.stop();
    fs.rmSync(path.dirname(textsFile), { recursive: true, force: true });
  }
});
