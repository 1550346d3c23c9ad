// Word prediction on the real program: the switch in the dictionary panel's
// settings, the dropdown under the caret, keys, acceptance, bigrams, pause.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';
import { click, startSession, waitFor, waitForCheckToEnd, stopApp, typeKeys, sleep } from './workspace-helpers.mjs';

const binary = process.env.TAVLIO_E2E_BINARY;
const options = binary ? { env: { TAVLIO_E2E_BINARY: binary } } : {};

// The dropdown as the student sees it.
function dropdownState(app) {
  return app.browser.execute(() => {
    const dropdown = document.getElementById('mirvel-prediction-dropdown');
    if (!dropdown) return null;
    const rows = [...dropdown.querySelectorAll('.mv-pred-item')];
    const range = getSelection().rangeCount ? getSelection().getRangeAt(0).getBoundingClientRect() : null;
    return {
      visible: dropdown.classList.contains('visible') && getComputedStyle(dropdown).display !== 'none',
      words: rows.map((row) => row.dataset.word),
      selected: rows.findIndex((row) => row.classList.contains('selected')),
      text: dropdown.textContent,
      // The placed position, apart from the appearance animation's transform.
      top: parseFloat(dropdown.style.top),
      left: parseFloat(dropdown.style.left),
      caretBottom: range ? range.bottom : null,
      caretLeft: range ? range.left : null,
    };
  });
}

const editorText = (app) => app.browser.execute(() => document.getElementById('editor').textContent);

async function waitVisible(app, what) {
  return waitFor(async () => {
    const state = await dropdownState(app);
    return state && state.visible ? state : null;
  }, what, 5000);
}

// The list for the typed letters, not one still shown for fewer of them (on
// a busy machine a list for "s" may show before the one for "sko"). The page
// runs prediction 100 ms after a key: a timer of the page set later fires
// after that run, so the list read then is the one a key press acts on.
async function waitForList(app, typed, what) {
  return waitFor(async () => {
    await app.browser.executeAsync((done) => setTimeout(done, 150));
    const state = await dropdownState(app);
    return state && state.visible && state.words.length > 0 && state.words[0].startsWith(typed) ? state : null;
  }, what, 5000);
}

// Opens the panel's settings, turns on "Ordforslag" by its slider, closes the panel.
async function turnPredictionOn(app) {
  await click(app, '#ordbok-btn');
  await click(app, '#ordbok-settings-toggle');
  await click(app, '#toggle-prediction + .slider');
  assert.equal(await app.browser.execute(() => window.__mirvelPredictionEnabled), true);
  await click(app, '#close-ordbok');
  await waitFor(() => app.browser.execute(() => window.__mirvelVocab.getWordList().length > 1000), 'the Bokmål vocabulary');
}

async function clearEditor(app) {
  await app.browser.execute(() => { document.getElementById('editor').replaceChildren(); });
  await click(app, '#editor');
}

test('suggestions under the caret: three, eight, Tab capitalises at a sentence start, bigrams, pause', async () => {
  const app = await startApp(options);
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');

    // Off at start: typing shows nothing.
    await click(app, '#editor');
    await typeKeys(app, 'skol');
    await sleep(300);
    assert.equal((await dropdownState(app)).visible, false);

    await turnPredictionOn(app);
    await clearEditor(app);
    await typeKeys(app, 'sko');
    let state = await waitForList(app, 'sko', 'the dropdown');
    assert.equal(state.words.length, 3);
    assert.equal(state.selected, 0);
    assert.ok(state.words.includes('skole') || state.words.includes('skolen'), state.words.join());
    assert.ok(Math.abs(state.top - (state.caretBottom + 4)) < 1, `just under the caret: ${JSON.stringify(state)}`);
    assert.ok(Math.abs(state.left - Math.max(8, state.caretLeft)) < 2, 'at the caret\'s left');
    assert.match(state.text, /Vis flere/);
    assert.doesNotMatch(state.text, /pred_|pos_/, 'no text key shows');

    // ArrowDown past the third row: up to eight rows, the fourth selected.
    for (let i = 0; i < 3; i++) await b.keys('ArrowDown');
    state = await dropdownState(app);
    assert.ok(state.words.length > 3 && state.words.length <= 8, state.words.join());
    assert.equal(state.selected, 3);
    const chosen = state.words[3];

    // Tab accepts it, capitalised at the start of the text, through the editor.
    await b.keys('Tab');
    const expected = chosen.charAt(0).toUpperCase() + chosen.slice(1);
    await waitFor(async () => (await editorText(app)) === expected, 'the accepted word');
    assert.equal(await b.execute(() => document.activeElement.id), 'editor', 'Tab did not move the focus');
    assert.equal(await b.execute(() => document.getElementById('word-count').textContent), 'Ord: 1', 'the editor saw an input');

    // Mid-sentence the suggestion keeps its own spelling.
    await typeKeys(app, ' og sko');
    state = await waitForList(app, 'sko', 'the dropdown mid-sentence');
    await b.keys('Enter');
    await waitFor(async () => (await editorText(app)).startsWith(expected + ' og ' + state.words[0]), 'the mid-sentence word');

    // The word before lifts its bigram follower to the top.
    await clearEditor(app);
    await typeKeys(app, 'ma');
    state = await waitVisible(app, 'the dropdown for ma');
    assert.notEqual(state.words[0], 'maskin');
    await clearEditor(app);
    await typeKeys(app, 'annen ma');
    await waitFor(async () => {
      const s = await dropdownState(app);
      return s.visible && s.words[0] === 'maskin';
    }, 'maskin first after "annen"', 5000);

    // Escape hides the dropdown.
    await b.keys('Escape');
    assert.equal((await dropdownState(app)).visible, false);

    // Pause: the badge shows and no suggestions come; the badge resumes.
    await typeKeys(app, 'i');
    await waitVisible(app, 'the dropdown before the pause');
    await click(app, '#mirvel-prediction-dropdown .mv-pred-pause');
    await waitFor(() => b.execute(() => {
      const badge = document.getElementById('mirvel-pause-badge');
      return badge && badge.classList.contains('visible') && getComputedStyle(badge).display === 'flex';
    }), 'the pause badge');
    assert.match(await b.execute(() => document.getElementById('mirvel-pause-badge').textContent), /pause/i);
    await click(app, '#editor');
    await typeKeys(app, 'n sko');
    await sleep(400);
    assert.equal((await dropdownState(app)).visible, false, 'paused: no suggestions');
    await click(app, '#mirvel-pause-badge button');
    assert.equal(await b.execute(() => document.getElementById('mirvel-pause-badge').classList.contains('visible')), false);
    await typeKeys(app, 'l');
    await waitVisible(app, 'suggestions after resuming');
  } finally {
    await stopApp(app);
  }
});

test('by keys: Tab after a space moves on, an arrow key chooses the next word, the footer pauses, the badge resumes', async () => {
  const app = await startApp(options);
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    await turnPredictionOn(app);
    await clearEditor(app);

    // Right after a space the next-word list shows with no row chosen: Tab
    // moves the focus on and takes nothing.
    await typeKeys(app, 'Ha det ');
    let state = await waitFor(async () => {
      const now = await dropdownState(app);
      return now && now.visible && now.selected === -1 ? now : null;
    }, 'the next-word list, no row chosen', 5000);
    assert.equal(state.selected, -1);
    await b.keys('Tab');
    await waitFor(async () => (await b.execute(() => document.activeElement.id)) !== 'editor', 'the focus moving on');
    assert.equal(await editorText(app), 'Ha det ');

    // Back in the text: ArrowDown chooses the first row, Tab takes it.
    await clearEditor(app);
    await typeKeys(app, 'Ha det ');
    state = await waitFor(async () => {
      const now = await dropdownState(app);
      return now && now.visible && now.selected === -1 ? now : null;
    }, 'the next-word list again, no row chosen', 5000);
    await b.keys('ArrowDown');
    assert.equal((await dropdownState(app)).selected, 0, 'ArrowDown chooses the first row');
    await b.keys('Tab');
    await waitFor(async () => (await editorText(app)).replace(/\u00a0/g, ' ') === 'Ha det ' + state.words[0],
      'the next word taken with keys');

    // The footer's pause button by arrow keys and Enter.
    await typeKeys(app, ' og sko');
    await waitVisible(app, 'the list for sko');
    for (let i = 0; i < 15; i++) {
      const chosen = await b.execute(() => document.querySelector('#mirvel-prediction-dropdown .mv-pred-pause.selected') !== null);
      if (chosen) break;
      await b.keys('ArrowDown');
    }
    await b.keys('Enter');
    await waitFor(() => b.execute(() => window.__mirvelPredictionDropdown.isPaused() &&
      document.getElementById('mirvel-pause-badge').classList.contains('visible')), 'paused by keys');

    // The badge's button: focused by keys, Enter resumes.
    await b.execute(() => document.querySelector('#mirvel-pause-badge button').focus());
    await b.keys('Enter');
    await waitFor(() => b.execute(() => !document.getElementById('mirvel-pause-badge').classList.contains('visible')),
      'resumed by Enter on the badge');
  } finally {
    await stopApp(app);
  }
});

// Opens the list for "sko", switches its language to Nynorsk with `pick`, and
// checks that prediction then offers Nynorsk words while the workspace stays
// in Bokmål and nothing was written.
async function switchToNynorsk(pick) {
  const app = await startApp(options);
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    await turnPredictionOn(app);
    await click(app, '#editor');
    await typeKeys(app, 'sko');
    await waitForList(app, 'sko', 'the dropdown');
    await pick(app);
    await waitFor(() => b.execute(() => window.__mirvelVocab.getLanguage() === 'nn' && window.__mirvelVocab.isReady() &&
      window.__mirvelVocab.getWordList().length > 1000), 'the Nynorsk vocabulary');
    assert.equal(await b.execute(() => document.getElementById('language-select').value), 'nb', 'the workspace language stays');
    assert.equal(await editorText(app), 'sko', 'no word taken, no line break');
    await typeKeys(app, ' sku');
    const state = await waitForList(app, 'sku', 'Nynorsk suggestions');
    assert.ok(state.words.includes('skule'), state.words.join());
    assert.match(state.text, /NN/);
  } finally {
    await stopApp(app);
  }
}

test('the language picker switches prediction to Nynorsk', () => switchToNynorsk(async (app) => {
  await click(app, '#mirvel-prediction-dropdown .mv-pred-lang');
  const languages = await app.browser.execute(() => [...document.querySelectorAll('.mv-pred-lang-option')].map((o) => o.dataset.lang));
  assert.deepEqual(languages, ['nb', 'nn', 'en']);
  await click(app, '.mv-pred-lang-option[data-lang="nn"]');
  assert.equal((await dropdownState(app)).visible, false);
}));

test('the language picker by keys: Enter opens it on the language in use, Escape closes it, an arrow and Enter switch',
  () => switchToNynorsk(async (app) => {
    const b = app.browser;
    const chosen = () => b.execute(() => [...document.querySelectorAll('#mirvel-prediction-dropdown .selected')]
      .map((n) => n.dataset.lang || n.className.replace(' selected', '')));
    for (let i = 0; i < 15 && (await chosen()).join() !== 'mv-pred-lang'; i++) await b.keys('ArrowDown');
    assert.deepEqual(await chosen(), ['mv-pred-lang'], 'the language button chosen by arrow keys');
    await b.keys('Enter');
    assert.deepEqual(await chosen(), ['nb'], 'the picker opens on the language in use');
    await b.keys('Escape');
    assert.deepEqual(await chosen(), ['mv-pred-lang'], 'Escape gives the footer back');
    assert.equal((await dropdownState(app)).visible, true);
    await b.keys('Enter');
    await b.keys('ArrowDown');
    assert.deepEqual(await chosen(), ['nn']);
    await b.keys('Enter');
    assert.equal((await dropdownState(app)).visible, false);
    assert.equal(await b.execute(() => document.activeElement.id), 'editor', 'the focus stays in the text');
  }));
