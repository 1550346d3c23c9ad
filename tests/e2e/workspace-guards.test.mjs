// The page's guards and the language change, on the real program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';
import {
  click, textOf, isHidden, startSession, waitFor, waitForCheckToEnd, stopApp,
} from './workspace-helpers.mjs';

test('guards against translation, look-up, context menu and pasted input', async () => {
  const app = await startApp();
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    const name = '<i>Siri</i> & "Moe"';
    await startSession(app, name);
    assert.equal(await textOf(app, '#header-name-display'), name, 'a name is shown as text');
    assert.equal(await b.execute(() => document.querySelector('#header-name-display *')), null);

    // A translator's changes are undone and logged.
    const guarded = await b.execute(async () => {
      const editor = document.getElementById('editor');
      editor.setAttribute('lang', 'en');
      document.body.setAttribute('translate', 'yes');
      const font = document.createElement('font');
      font.textContent = 'oversatt';
      document.getElementById('toolbar').append(font);
      await new Promise((r) => setTimeout(r, 50));
      return [editor.getAttribute('lang'), document.body.getAttribute('translate'), document.querySelectorAll('font').length];
    });
    assert.deepEqual(guarded, ['nb', 'no', 0]);
    await waitFor(() => /Security: Removed translation artifact: FONT/.test(app.output()), 'the artifact line');
    assert.match(app.output(), /Security: Blocked language change \(Translate\)/);

    // Ctrl+D is blocked and logged; the context menu and pasted input are refused.
    await click(app, '#editor');
    await b.keys(['Control', 'd']);
    await waitFor(() => /Security: Blocked Lookup shortcut/.test(app.output()), 'the look-up line');
    const refused = await b.execute(() => {
      const editor = document.getElementById('editor');
      const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      editor.dispatchEvent(menu);
      const kinds = ['insertFromPaste', 'insertFromPasteAsQuotation', 'insertFromYank', 'insertText'];
      return [menu.defaultPrevented, ...kinds.map((inputType) => {
        const event = new InputEvent('beforeinput', { inputType, bubbles: true, cancelable: true });
        editor.dispatchEvent(event);
        return event.defaultPrevented;
      })];
    });
    assert.deepEqual(refused, [true, true, true, true, false]);

    // The resource buttons carry the configured addresses.
    const urls = await b.execute(() => [...document.querySelectorAll('#resource-buttons .res-btn')].map((x) => x.dataset.url));
    assert.equal(urls.length, 2);
    for (const url of urls) assert.match(url, /^https?:\/\//);
  } finally {
    await stopApp(app);
  }
});

test('the language change re-points the spell-check switch and the characters', async () => {
  const app = await startApp();
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    await startSession(app, 'Siri Moe');
    const switchState = () => b.execute(() => {
      const toggle = document.getElementById('toggle-spellcheck');
      return [toggle.checked, toggle.disabled, document.getElementById('toggle-label').textContent,
        getComputedStyle(document.getElementById('header-toggle')).opacity,
        document.getElementById('header-toggle').classList.contains('hidden'),
        window.__mirvelSpellCheckEnabled, document.documentElement.lang, document.getElementById('editor').lang];
    });
    assert.deepEqual(await switchState(), [false, false, 'Stavekontroll (BETA)', '1', false, false, 'nb', 'nb']);
    await click(app, '#toggle-spellcheck + .slider');
    assert.equal((await switchState())[5], true);

    await (await b.$('#language-select')).selectByAttribute('value', 'en');
    assert.deepEqual(await switchState(), [false, true, 'Stavekontroll (kun norsk)', '0.5', false, false, 'en', 'en']);
    await (await b.$('#language-select')).selectByAttribute('value', 'nb');
    assert.deepEqual(await switchState(), [false, false, 'Stavekontroll (BETA)', '1', false, false, 'nb', 'nb']);

    // A foreign language is offered only once chosen; choosing "Ingen" while
    // writing in it goes back to Bokmål.
    assert.deepEqual(await b.execute(() => [...document.querySelectorAll('#language-select option')].map((o) => o.value)),
      ['nb', 'nn', 'en']);
    await click(app, '#ordbok-btn');
    assert.equal(await isHidden(app, 'ordbok-panel'), false);
    await click(app, '#ordbok-settings-toggle');
    await (await b.$('#advanced-lang-select')).selectByAttribute('value', 'fr');
    assert.equal(await b.execute(() => document.getElementById('language-select').value), 'nb');
    await (await b.$('#language-select')).selectByAttribute('value', 'fr');
    assert.equal(await textOf(app, '#char-group'), 'éèêëàâçùûôîïÉÈÇ');
    assert.equal(await isHidden(app, 'header-toggle'), true);
    await (await b.$('#advanced-lang-select')).selectByAttribute('value', 'none');
    assert.equal(await b.execute(() => document.getElementById('language-select').value), 'nb');
    assert.equal(await textOf(app, '#char-group'), '');
    assert.equal(await isHidden(app, 'header-toggle'), false);

    // Escape hides the panel; the settings area keeps its state.
    await click(app, '#ordbok-input');
    await b.keys('Escape');
    assert.equal(await isHidden(app, 'ordbok-panel'), true);
    await click(app, '#ordbok-btn');
    assert.equal(await isHidden(app, 'ordbok-settings'), false);
  } finally {
    await stopApp(app);
  }
});
