// The dictionary panel on the real program: search with forms, a word found
// by its translation, the foreign-language setting, Escape and the buttons.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';
import { click, isHidden, startSession, waitFor, waitForCheckToEnd, stopApp, typeKeys } from './workspace-helpers.mjs';

const binary = process.env.TAVLIO_E2E_BINARY;
const options = binary ? { env: { TAVLIO_E2E_BINARY: binary } } : {};

function results(app) {
  return app.browser.execute(() => {
    const area = document.getElementById('ordbok-results');
    return {
      text: area.textContent,
      entries: [...area.querySelectorAll('.ordbok-entry')].map((block) => ({
        word: block.querySelector('h3').textContent,
        type: block.querySelector('.entry-type').textContent,
        translation: block.querySelector('.entry-translation').textContent,
        forms: [...block.querySelectorAll('.form-row')].map((row) =>
          [row.querySelector('.form-label').textContent, row.querySelector('.form-value').textContent]),
      })),
    };
  });
}

async function search(app, text) {
  await app.browser.execute(() => {
    const input = document.getElementById('ordbok-input');
    input.value = '';
    input.focus();
  });
  await typeKeys(app, text);
}

test('search: "hus" with its four forms, a word found by its translation, the hint and no match', async () => {
  const app = await startApp(options);
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    await click(app, '#ordbok-btn');
    assert.equal(await isHidden(app, 'ordbok-panel'), false);
    assert.equal(await b.execute(() => document.activeElement.id), 'ordbok-input', 'the search field has the focus');

    await typeKeys(app, 'hus');
    const found = await waitFor(async () => {
      const r = await results(app);
      return r.entries.some((e) => e.word === 'hus') ? r : null;
    }, 'the entry "hus"');
    assert.ok(found.entries.length <= 21);
    const hus = found.entries.find((e) => e.word === 'hus');
    assert.equal(hus.type, 'noun');
    assert.deepEqual(hus.forms, [
      ['ubestemt entall:', 'hus'], ['ubestemt flertall:', 'hus'], ['bestemt entall:', 'huset'], ['bestemt flertall:', 'husene'],
    ]);
    const verb = found.entries.find((e) => e.word === 'huske');
    if (verb) assert.deepEqual(verb.forms.map(([label]) => label), ['Infinitiv:', 'Presens:', 'Preteritum:', 'Perfektum:']);

    // One letter: the hint again; nonsense: no match.
    await b.keys('Backspace');
    await b.keys('Backspace');
    await waitFor(async () => /Søk etter et ord/.test((await results(app)).text), 'the hint');
    await search(app, 'qxz');
    await waitFor(async () => (await results(app)).text === 'Ingen treff funnet.', 'no match');

    // Nynorsk: "vere" is found by its translation "være" alone.
    await b.execute(() => {
      const select = document.getElementById('language-select');
      select.value = 'nn';
      select.dispatchEvent(new Event('change'));
    });
    const afterChange = await results(app);
    assert.match(afterChange.text, /Søk etter et ord/, 'a language change shows the hint');
    assert.equal(await b.execute(() => document.getElementById('ordbok-input').value), 'qxz', 'the query stays');
    await search(app, 'være');
    const byTranslation = await waitFor(async () => {
      const r = await results(app);
      return r.entries.some((e) => e.word === 'vere') ? r : null;
    }, 'the entry "vere"');
    const vere = byTranslation.entries.find((e) => e.word === 'vere');
    assert.equal(vere.translation, 'være');
    assert.ok(!vere.word.startsWith('være'));
    assert.deepEqual(vere.forms.map(([label]) => label), ['Infinitiv:', 'Presens:', 'Preteritum:', 'Perfektum:']);

    // Escape hides the panel; the text and results stay for the next opening.
    await b.keys('Escape');
    assert.equal(await isHidden(app, 'ordbok-panel'), true);
    await click(app, '#ordbok-btn');
    assert.equal(await b.execute(() => document.getElementById('ordbok-input').value), 'være');
    assert.ok((await results(app)).entries.some((e) => e.word === 'vere'));
  } finally {
    await stopApp(app);
  }
});

test('settings: the foreign language adds "Deutsch" and its characters; "Ingen" takes it away', async () => {
  const app = await startApp(options);
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    await click(app, '#ordbok-btn');
    assert.equal(await isHidden(app, 'ordbok-settings'), true);
    await click(app, '#ordbok-settings-toggle');
    assert.equal(await isHidden(app, 'ordbok-settings'), false);
    const labels = await b.execute(() => document.getElementById('ordbok-settings').textContent);
    assert.match(labels, /Ordforslag/);
    assert.match(labels, /Les opp markert tekst/);
    assert.match(labels, /Fremmedspråk/);

    const messages = await b.execute(() => {
      window.__seen = [];
      window.chrome.runtime.onMessage.addListener((m) => window.__seen.push(m));
      return true;
    });
    assert.ok(messages);
    await (await b.$('#advanced-lang-select')).selectByAttribute('value', 'de');
    const offered = await b.execute(() => [...document.querySelectorAll('#language-select option')].map((o) => o.textContent));
    assert.deepEqual(offered, ['Norsk (bokmål)', 'Norsk (nynorsk)', 'English', 'Deutsch']);
    assert.equal(await b.execute(() => document.getElementById('language-select').value), 'nb', 'the writing language stays');
    assert.equal(await b.execute(() => window.__mirvelAdvancedLangsEnabled), true);
    assert.deepEqual(await b.execute(() => window.__seen), [{ type: 'ADVANCED_LANGS_TOGGLED', enabled: true }]);

    await (await b.$('#language-select')).selectByAttribute('value', 'de');
    const chars = await b.execute(() => [...document.querySelectorAll('#char-group .char-btn')].map((x) => x.textContent));
    assert.deepEqual(chars, ['ä', 'ö', 'ü', 'ß', 'Ä', 'Ö', 'Ü']);
    await click(app, '#char-group .char-btn');
    assert.equal(await b.execute(() => document.getElementById('editor').textContent), 'ä');

    // "Ingen" while writing German: back to Bokmål with its full language change.
    await (await b.$('#advanced-lang-select')).selectByAttribute('value', 'none');
    assert.equal(await b.execute(() => document.getElementById('language-select').value), 'nb');
    assert.equal(await b.execute(() => document.querySelectorAll('#language-select option').length), 3);
    assert.equal(await b.execute(() => document.querySelectorAll('#char-group .char-btn').length), 0);
    assert.ok((await b.execute(() => window.__seen)).some((m) => m.type === 'LANGUAGE_CHANGED' && m.language === 'nb'));

    // The switches set their globals and broadcast.
    await click(app, '#toggle-floating-tts + .slider');
    assert.equal(await b.execute(() => window.__mirvelFloatingTTSEnabled), true);
    assert.ok((await b.execute(() => window.__seen)).some((m) => m.type === 'FLOATING_TTS_TOGGLED' && m.enabled === true));

    // Close hides the panel and its settings.
    await click(app, '#close-ordbok');
    assert.equal(await isHidden(app, 'ordbok-panel'), true);
    assert.equal(await isHidden(app, 'ordbok-settings'), true);
  } finally {
    await stopApp(app);
  }
});
