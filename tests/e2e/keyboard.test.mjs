// The real program by keyboard: the focus ring, the order of the preparation
// screen, the toolbar's shortcuts, the dictionary panel and the resources with
// the focus coming back, spelling suggestions as a menu, the suggestion list
// named to screen readers, and the delivery dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';
import {
  addFiles, stageFiles, stopApp, typeKeys, waitFor, waitForCheckToEnd,
} from './workspace-helpers.mjs';

const focused = (app) => app.browser.execute(() => {
  const el = document.activeElement;
  if (!el || el === document.body) return null;
  return el.id || el.dataset.cmd || el.className;
});

// The focused element's ring as drawn.
const ring = (app) => app.browser.execute(() => {
  const style = getComputedStyle(document.activeElement);
  return { style: style.outlineStyle, width: parseFloat(style.outlineWidth), color: style.outlineColor };
});

const press = (app, ...keys) => app.browser.keys(keys);

async function tabUntil(app, id, limit = 20) {
  const seen = [];
  for (let i = 0; i < limit; i++) {
    await press(app, 'Tab');
    const now = await focused(app);
    seen.push(now);
    if (now === id) return seen;
  }
  throw new Error(`Tab never reached #${id}: ${seen.join(', ')}`);
}

const isShown = (app, id) => app.browser.execute((i) => !document.getElementById(i).classList.contains('hidden'), id);

test('a whole round of the workspace by keyboard, with the focus always on something shown', async () => {
  const app = await startApp();
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);

    // Preparation: the name field first, then a file, then start.
    assert.equal(await focused(app), 'student-name');
    await typeKeys(app, 'Kari Nordmann');
    const order = await tabUntil(app, 'start-session-btn');
    assert.equal(order[0], 'add-file-btn', 'the file button follows the name');
    assert.ok(order.indexOf('quit-app-btn') < order.indexOf('start-session-btn'));
    const drawn = await ring(app);
    assert.equal(drawn.style, 'solid');
    assert.ok(drawn.width >= 2, 'a ring of at least 2 px');
    const [pdf] = stageFiles(app, [['oppgave-en.pdf']]);
    app.answerDialogs([{ open: [pdf] }]);
    await b.execute(() => document.getElementById('add-file-btn').focus());
    await press(app, 'Enter');
    await waitFor(() => b.execute(() => document.querySelectorAll('#prep-file-list .prep-file-row').length === 1), 'the file');
    await b.execute(() => document.getElementById('start-session-btn').focus());
    await press(app, 'Enter');
    await waitFor(() => isShown(app, 'writing-screen'), 'the writing screen');
    assert.equal(await focused(app), 'editor');

    // Bold from the editor's own key; the button tells screen readers it is on.
    await press(app, 'Control', 'b');
    await typeKeys(app, 'Fet');
    assert.equal(await b.execute(() => document.querySelector('[data-cmd="bold"]').getAttribute('aria-pressed')), 'true');
    await press(app, 'Control', 'b');
    await typeKeys(app, ' ');

    // F6 reaches the toolbar; arrows move along it.
    await press(app, 'F6');
    await press(app, 'F6');
    assert.equal(await focused(app), 'toggle-oppgave-btn');
    await press(app, 'ArrowRight');
    assert.equal(await focused(app), 'bold');

    // The dictionary panel: open, search, Escape, and the focus is back where it came from.
    await b.execute(() => document.getElementById('editor').focus());
    await press(app, 'Alt', 'o');
    assert.equal(await focused(app), 'ordbok-input');
    assert.equal(await b.execute(() => document.getElementById('ordbok-btn').getAttribute('aria-expanded')), 'true');
    await press(app, 'Escape');
    assert.equal(await isShown(app, 'ordbok-panel'), false);
    await waitFor(async () => (await focused(app)) === 'editor', 'the focus back in the editor');

    // The resources: the row opens with Enter, the document takes the focus, closing gives it back.
    assert.equal(await isShown(app, 'oppgave-panel'), true);
    await b.execute(() => document.querySelector('.oppgave-pdf-row').focus());
    await press(app, 'Enter');
    await waitFor(() => b.execute(() => document.querySelectorAll('.pdf-page-container').length > 0), 'the pages');
    assert.equal(await focused(app), 'pdf-canvas-container');
    await b.execute(() => document.querySelector('.pdf-mode-bar:not(.hidden) .pdf-close-btn').focus());
    await press(app, 'Enter');
    await waitFor(async () => !(await isShown(app, 'oppgave-panel')), 'the panel closed');
    await waitFor(async () => ['editor', 'toggle-oppgave-btn'].includes(await focused(app)), 'the focus on something shown');

    // Spelling suggestions: F7 goes to the marked word and opens its menu.
    await b.execute(() => document.getElementById('toggle-spellcheck').click());
    await b.execute(() => document.getElementById('editor').focus());
    await press(app, 'End');
    await typeKeys(app, 'Jeg likr ikke fisk. ');
    await waitFor(() => b.execute(() => window.__mirvelSpell.state().markers > 0), 'a spelling mark', 20000);
    await press(app, 'Control', 'Home');
    await press(app, 'F7');
    await waitFor(() => b.execute(() => !!document.querySelector('.mv-spell-popover')), 'the popover');
    const menu = await b.execute(() => {
      const popover = document.querySelector('.mv-spell-popover');
      return {
        role: popover.getAttribute('role'),
        label: popover.getAttribute('aria-label'),
        focusInside: popover.contains(document.activeElement),
        items: [...popover.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent),
      };
    });
    assert.equal(menu.role, 'dialog');
    assert.equal(menu.label, 'Stavekontroll: likr');
    assert.equal(menu.focusInside, true);
    const wanted = menu.items.length > 0 ? menu.items.indexOf('liker') : -1;
    if (menu.items.length > 0) {
      assert.ok(wanted >= 0, 'liker is offered: ' + menu.items.join(', '));
      for (let i = 0; i < wanted; i++) await press(app, 'ArrowDown');
    }
    await press(app, 'Enter');
    await waitFor(() => b.execute(() => document.getElementById('editor').textContent.includes('Jeg liker ikke')), 'the fix');
    assert.equal(await focused(app), 'editor');
    const beforeCaret = await b.execute(() => {
      const range = getSelection().getRangeAt(0);
      return range.startContainer.data.slice(0, range.startOffset);
    });
    assert.ok(beforeCaret.endsWith('Jeg liker'), 'the caret waits after the fixed word: ' + JSON.stringify(beforeCaret));

    // Word suggestions: the editor names the selected option; Enter takes it.
    await b.execute(() => {
      document.getElementById('toggle-prediction').click();
    });
    await press(app, 'End');
    await typeKeys(app, 'sko');
    await waitFor(() => b.execute(() => document.getElementById('mirvel-prediction-dropdown').classList.contains('visible')), 'the dropdown');
    const named = () => b.execute(() => {
      const id = document.getElementById('editor').getAttribute('aria-activedescendant');
      const option = id && document.getElementById(id);
      return option ? [option.getAttribute('role'), option.dataset.word, option.getAttribute('aria-selected')] : null;
    });
    const first = await named();
    assert.equal(first[0], 'option');
    assert.equal(first[2], 'true');
    await press(app, 'ArrowDown');
    const second = await named();
    assert.notEqual(second[1], first[1]);
    await press(app, 'Enter');
    // At a sentence start the word is taken with a capital.
    await waitFor(() => b.execute((w) => document.getElementById('editor').textContent.toLowerCase().includes(w.toLowerCase()), second[1]), 'the word taken');

    // Delivery: the dialog takes the focus, Escape goes back, Enter delivers.
    await b.execute(() => document.getElementById('export-btn').focus());
    await press(app, 'Enter');
    assert.equal(await focused(app), 'cancel-delivery');
    await press(app, 'Escape');
    await waitFor(async () => !(await isShown(app, 'delivery-overlay')), 'the dialog closed');
    assert.equal(await focused(app), 'export-btn');
    await press(app, 'Enter');
    await press(app, 'Tab');
    assert.equal(await focused(app), 'confirm-delivery');
    await press(app, 'Enter');
    await waitFor(() => isShown(app, 'success-screen'), 'the success screen');
    await waitFor(async () => (await focused(app)) === 'final-quit-btn', 'the focus on "Lukk programmet"');
  } finally {
    await stopApp(app);
  }
});
