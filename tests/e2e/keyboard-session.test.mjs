// A whole session with the keyboard alone, as a student who cannot use a mouse does
// it: every key goes through the X server (XTest, xdotool), past the program's
// keyboard grab, into GTK and the page. No click and no focus set by script; the
// script only reads what the page shows. The file is picked in the real GTK file
// dialog, typed like the rest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startApp } from './harness.mjs';
import { sleep, stageFiles, stopApp, waitFor, waitForCheckToEnd } from './workspace-helpers.mjs';

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' });
const key = (...names) => xdotool('key', '--delay', '40', ...names);
const type = (text) => xdotool('type', '--delay', '40', text);

// The focused element as the student's next key finds it: its id, or its command.
const focused = (app) => app.browser.execute(() => {
  const el = document.activeElement;
  if (!el || el === document.body) return null;
  return el.id || el.dataset.cmd || el.className;
});
const shown = (app, id) => app.browser.execute((i) => !document.getElementById(i).classList.contains('hidden'), id);
const editorText = (app) => app.browser.execute(() => document.getElementById('editor').textContent);

// Presses `keys` until the focus is on `id`; fails with the way it went.
async function moveUntil(app, keys, id, limit = 25) {
  const seen = [];
  for (let i = 0; i < limit; i++) {
    key(...keys);
    const now = await waitFor(async () => (await focused(app)) ?? 'nothing', 'the focus');
    seen.push(now);
    if (now === id) return;
  }
  throw new Error(`${keys.join('+')} never reached #${id}: ${seen.join(', ')}`);
}

function windowNamed(title) {
  try {
    return xdotool('search', '--onlyvisible', '--name', `^${title}$`).trim().split('\n').pop();
  } catch {
    return null;  // not there yet
  }
}

test('a whole session by keyboard alone: name, a PDF, writing, a spelling fix, a word suggestion, the dictionary, delivery', async () => {
  // No canned dialog answers: the real file dialog opens.
  const app = await startApp({ env: { TAVLIO_TEST_DIALOG_DIR: '' } });
  try {
    const [pdf] = stageFiles(app, [['oppgave-en.pdf']]);
    await waitForCheckToEnd(app);
    await waitFor(async () => (await focused(app)) === 'student-name', 'the name field to have the focus');
    type('Kari Nordmann');

    // A PDF through the file dialog: its location field (Ctrl+L), the path, Enter.
    await moveUntil(app, ['Tab'], 'add-file-btn');
    key('Return');
    // Asked a little apart: GTK maps the dialog in steps, and a loaded machine is slow to.
    await waitFor(async () => { await sleep(200); return windowNamed('Velg filer'); }, 'the file dialog', 30000);
    await sleep(300);
    key('ctrl+l');
    type(pdf);
    await sleep(200);
    key('Return');
    await waitFor(() => app.browser.execute(() => document.querySelectorAll('#prep-file-list .prep-file-row').length === 1),
      'the file in the list');
    await waitFor(async () => (await focused(app)) === 'add-file-btn', 'the focus back on the button');

    await moveUntil(app, ['Tab'], 'start-session-btn');
    key('Return');
    await waitFor(() => shown(app, 'writing-screen'), 'the writing screen');
    await waitFor(async () => (await focused(app)) === 'editor', 'the editor to have the focus');
    type('Jeg likr ikke fisk. Jeg');
    await waitFor(async () => (await editorText(app)) === 'Jeg likr ikke fisk. Jeg', 'the text');

    // Spell check on: F6 to the header, Tab to the switch, Space; F6 back to the text.
    await moveUntil(app, ['F6'], 'language-select');
    await moveUntil(app, ['Tab'], 'toggle-spellcheck');
    key('space');
    await waitFor(() => app.browser.execute(() => document.getElementById('toggle-spellcheck').checked), 'spell check on');
    await moveUntil(app, ['F6'], 'editor');
    await waitFor(() => app.browser.execute(() => window.__mirvelSpell.state().markers > 0), 'the mark on "likr"', 20000);

    // F7 opens the marked word's suggestions; arrows to "liker", Enter takes it.
    key('ctrl+Home', 'F7');
    const items = await waitFor(() => app.browser.execute(() => {
      const menu = document.querySelector('.mv-spell-popover');
      return menu && menu.contains(document.activeElement)
        && [...menu.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent);
    }), 'the suggestions, with the focus in them');
    const wanted = items.indexOf('liker');
    assert.ok(wanted >= 0, 'liker is offered: ' + items.join(', '));
    for (let i = 0; i < wanted; i++) key('Down');
    key('Return');
    await waitFor(async () => (await editorText(app)).startsWith('Jeg liker ikke fisk.'), 'the fix');
    assert.equal(await focused(app), 'editor');

    // The dictionary (Alt+O): a search, then its settings (Shift+Tab to the gear, Enter)
    // to switch word suggestions on; Escape closes it and gives the text the focus back.
    key('alt+o');
    await waitFor(async () => (await focused(app)) === 'ordbok-input', 'the search field');
    type('fisk');
    await waitFor(() => app.browser.execute(() => /fisk/.test(document.getElementById('ordbok-results').textContent) &&
      !document.querySelector('#ordbok-results .empty-msg')), 'the dictionary entry');
    await moveUntil(app, ['shift+Tab'], 'ordbok-settings-toggle');
    key('Return');
    await waitFor(() => shown(app, 'ordbok-settings'), 'the settings');
    await moveUntil(app, ['Tab'], 'toggle-prediction');
    key('space');
    await waitFor(() => app.browser.execute(() => document.getElementById('toggle-prediction').checked), 'suggestions on');
    key('Escape');
    await waitFor(async () => !(await shown(app, 'ordbok-panel')) && (await focused(app)) === 'editor',
      'the panel closed and the focus back in the text');

    // A word suggestion: the dropdown opens as the student types, Down and Enter take one.
    key('ctrl+End');
    type(' sko');
    const dropdownWords = () => app.browser.execute(() => {
      const dropdown = document.getElementById('mirvel-prediction-dropdown');
      return dropdown && dropdown.classList.contains('visible') &&
        [...dropdown.querySelectorAll('[role="option"]')].map((option) => option.dataset.word);
    });
    const offered = await waitFor(dropdownWords, 'the word suggestions');
    assert.ok(offered.length >= 2, 'more than one suggestion: ' + offered.join(', '));
    key('Down', 'Return');
    await waitFor(async () => (await editorText(app)).startsWith('Jeg liker ikke fisk. Jeg ' + offered[1]),
      `the second suggestion "${offered[1]}" taken`);
    const text = await editorText(app);

    // Delivery: F6 to the header, Tab to "Avslutt og lever", Enter; in the dialog the
    // teacher watches Tab to "Lever nå" and Enter.
    await moveUntil(app, ['F6'], 'language-select');
    await moveUntil(app, ['Tab'], 'export-btn');
    key('Return');
    await waitFor(() => shown(app, 'delivery-overlay'), 'the delivery dialog');
    await moveUntil(app, ['Tab'], 'confirm-delivery');
    key('Return');
    await waitFor(() => shown(app, 'success-screen'), 'the success screen', 30000);
    const delivered = fs.readdirSync(app.desktop).filter((f) => f.endsWith('.tavlio'));
    assert.equal(delivered.length, 1);
    const record = JSON.parse(fs.readFileSync(path.join(app.desktop, delivered[0]), 'utf8'));
    assert.equal(record.name, 'Kari Nordmann');
    assert.match(record.content, new RegExp(text.split(' ').slice(0, 6).join(' ')));

    // "Lukk programmet" has the focus; Enter ends the program.
    await waitFor(async () => (await focused(app)) === 'final-quit-btn', 'the focus on "Lukk programmet"');
    key('Return');
    assert.equal(await app.waitForExit(), 0);
  } finally {
    await stopApp(app);
  }
});
