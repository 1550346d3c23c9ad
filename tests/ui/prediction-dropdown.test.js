// The suggestion dropdown in jsdom with the real loader, message bus and
// engine on a small dictionary. jsdom has no insertText command, so
// accepting goes through the direct-write fallback and its input event.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { JSDOM } from 'jsdom';
import { UI_DIR } from './helpers/page.js';

const SCRIPTS = ['mirvel/vocab-seam-core.js', 'mirvel/vocab-loader.js', 'mirvel/editor-text.js', 'mirvel/prediction-engine.js',
  'mirvel/prediction-dropdown.js']
  .map((file) => readFileSync(path.join(UI_DIR, file), 'utf8'));

const noun = (word, frequency) => ({ word, type: 'noun', genus: 'm', frequency });
const DICTIONARY = {
  nounbank: Object.fromEntries([
    ['skole', 900], ['skolen', 800], ['skolebuss', 700], ['skolegård', 600], ['skolesekk', 500],
    ['skolebok', 400], ['skolelærer', 300], ['skoletime', 200], ['skoleår', 100], ['hus', 500], ['husbåt', 10]
  ].map(([word, frequency]) => [word + '_noun', noun(word, frequency)])),
  generalbank: { bra_adv: { word: 'bra', type: 'adv', frequency: 50 }, brann_noun: { word: 'brannbil', frequency: 900 } },
};
const BIGRAMS = { det: { bra: 3 } };

const plain = (value) => JSON.parse(JSON.stringify(value));
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function openPage({ dictionary = DICTIONARY } = {}) {
  const dom = new JSDOM('<!DOCTYPE html><html><body><div id="editor" contenteditable="true"></div>' +
    '<input id="other"></body></html>', { runScripts: 'outside-only', pretendToBeVisual: true });
  const win = dom.window;
  const messages = [];
  win.console.log = () => {};
  win.fetch = async (url) => {
    const file = String(url).split('/').pop();
    const body = file === 'nb.json' ? dictionary : file === 'bigrams-nb.json' ? BIGRAMS : null;
    if (!body) return { ok: false, status: 404, json: async () => null, text: async () => '' };
    return { ok: true, status: 200, json: async () => body, text: async () => JSON.stringify(body) };
  };
  for (const script of SCRIPTS) win.eval(script);
  await wait(0);
  win.chrome.runtime.onMessage.addListener((message) => messages.push(message));
  win.__mirvelVocab.loadLanguage('nb');
  win.chrome.runtime.sendMessage({ type: 'LANGUAGE_CHANGED', language: 'nb' });
  await wait(20);
  const editor = win.document.getElementById('editor');
  const page = {
    win, editor, messages,
    dropdown: () => win.document.getElementById('mirvel-prediction-dropdown'),
    visible: () => page.dropdown().classList.contains('visible'),
    words: () => [...page.dropdown().querySelectorAll('.mv-pred-item')].map((row) => row.dataset.word),
    selected: () => [...page.dropdown().querySelectorAll('.mv-pred-item')].findIndex((row) => row.classList.contains('selected')),
    api: win.__mirvelPredictionDropdown,
    enable(on = true) { win.chrome.runtime.sendMessage({ type: 'PREDICTION_TOGGLED', enabled: on }); },
    // Puts the editor's text in one text node with the caret at `caret` (default: its end).
    setText(text, caret = text.length) {
      editor.textContent = text;
      const range = win.document.createRange();
      range.setStart(editor.firstChild, caret);
      range.collapse(true);
      win.getSelection().removeAllRanges();
      win.getSelection().addRange(range);
    },
    // Text as typed: the text changes, then the input event.
    async type(text, caret) {
      page.setText(text, caret);
      editor.dispatchEvent(new win.InputEvent('input', { bubbles: true }));
      await wait(130);
    },
    key(key) {
      const event = new win.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
      editor.dispatchEvent(event);
      return event.defaultPrevented;
    },
    press(node) {
      const event = new win.MouseEvent('mousedown', { bubbles: true, cancelable: true });
      node.dispatchEvent(event);
      return event.defaultPrevented;
    },
  };
  return page;
}

test('switched off, nothing shows; switched on, typing shows three rows 100 ms later', async () => {
  const page = await openPage();
  await page.type('sko');
  assert.equal(page.visible(), false);
  page.enable();
  page.setText('sko');
  page.editor.dispatchEvent(new page.win.InputEvent('input', { bubbles: true }));
  await wait(40);
  assert.equal(page.visible(), false, 'still waiting for the pause in typing');
  await wait(100);
  assert.equal(page.visible(), true);
  assert.deepEqual(page.words(), ['skole', 'skolen', 'skolebuss']);
  assert.equal(page.selected(), 0);
  const link = page.dropdown().querySelector('.mv-pred-vis-flere');
  assert.equal(link.textContent, 'Vis flere \u2304');
  // No key of the text table reaches the student.
  assert.doesNotMatch(page.dropdown().textContent, /pred_|pos_/);
  assert.match(page.dropdown().querySelector('.mv-pred-pos').textContent, /subst/);
  assert.equal(page.dropdown().querySelector('.mv-pred-lang').textContent, 'NB');
});

test('keys that only move or modify never schedule a run; Backspace does', async () => {
  const page = await openPage();
  page.enable();
  page.setText('sko');
  for (const key of ['ArrowLeft', 'Shift', 'Home', 'F5']) {
    page.editor.dispatchEvent(new page.win.KeyboardEvent('keyup', { key, bubbles: true }));
  }
  await wait(130);
  assert.equal(page.visible(), false);
  page.editor.dispatchEvent(new page.win.KeyboardEvent('keyup', { key: 'Backspace', bubbles: true }));
  await wait(130);
  assert.equal(page.visible(), true);
});

test('ArrowDown past the third row expands to eight and selects the fourth; goes on through the link and footer, then wraps', async () => {
  const page = await openPage();
  page.enable();
  await page.type('sko');
  assert.equal(page.key('ArrowDown'), true);
  assert.equal(page.key('ArrowDown'), true);
  assert.equal(page.words().length, 3);
  page.key('ArrowDown');
  assert.equal(page.words().length, 8);
  assert.equal(page.selected(), 3);
  assert.equal(page.dropdown().querySelector('.mv-pred-vis-flere').textContent, 'Vis færre \u2303');
  for (let i = 0; i < 4; i++) page.key('ArrowDown');
  assert.equal(page.selected(), 7);
  const chosenControl = () => Array.from(page.dropdown().querySelectorAll('.selected'), (n) => n.className);
  for (const expected of ['mv-pred-vis-flere selected', 'mv-pred-lang selected', 'mv-pred-pause selected']) {
    page.key('ArrowDown');
    assert.deepEqual(chosenControl(), [expected], 'below the rows: the link, then the footer\'s buttons');
    assert.equal(page.selected(), -1);
  }
  assert.equal(page.editor.getAttribute('aria-activedescendant'), page.dropdown().querySelector('.mv-pred-pause').id,
    'a screen reader hears the chosen button');
  page.key('ArrowDown');
  assert.equal(page.selected(), 0, 'wraps to the first');
  page.key('ArrowUp');
  assert.equal(page.selected(), 7, 'wraps back to the last');
});

test('the link and the footer\'s buttons are pressed with Tab or Enter', async () => {
  const page = await openPage();
  page.enable();
  await page.type('sko');
  // three down expands the list, four more reach its last row, one more the link
  for (let i = 0; i < 8; i++) page.key('ArrowDown');
  assert.equal(page.key('Enter'), true, 'Enter presses the link');
  assert.equal(page.words().length, 3, 'Vis færre folds the list');
  assert.equal(page.editor.textContent, 'sko', 'no word taken');
  await page.type('sko');
  for (let i = 0; i < 10; i++) page.key('ArrowDown');
  assert.equal(page.dropdown().querySelector('.mv-pred-pause').classList.contains('selected'), true);
  assert.equal(page.key('Tab'), true, 'Tab presses the pause button');
  assert.equal(page.api.isPaused(), true);
  const resume = page.win.document.querySelector('#mirvel-pause-badge button');
  resume.dispatchEvent(new page.win.MouseEvent('click', { bubbles: true, detail: 0 }));
  assert.equal(page.api.isPaused(), false, 'Enter or Space on the badge\'s focused button resumes');
});

test('collapsing with the link while a later row is selected leaves Tab and Enter alone', async () => {
  const page = await openPage();
  page.enable();
  await page.type('sko');
  for (let i = 0; i < 5; i++) page.key('ArrowDown');
  assert.equal(page.selected(), 5);
  assert.equal(page.press(page.dropdown().querySelector('.mv-pred-vis-flere')), true);
  assert.equal(page.words().length, 3);
  assert.equal(page.selected(), -1);
  assert.equal(page.key('Tab'), false, 'Tab keeps its normal effect');
  assert.equal(page.key('Enter'), false);
  assert.equal(page.editor.textContent, 'sko');
  page.key('ArrowDown');
  assert.equal(page.selected(), 0);
});

test('a list of exactly three shows no expand link', async () => {
  const three = { nounbank: { a: noun('kake', 30), b: noun('kaker', 20), c: noun('kakao', 10) } };
  const page = await openPage({ dictionary: three });
  page.enable();
  await page.type('ka');
  assert.equal(page.words().length, 3);
  assert.equal(page.dropdown().querySelector('.mv-pred-vis-flere'), null);
});

test('accepting replaces the word before the caret, capitalised only at a sentence start', async () => {
  const cases = [
    // [text, caret, key presses, expected text]
    ['sko', 3, ['Tab'], 'Skole'],
    ['Jeg liker sko', 13, ['Enter'], 'Jeg liker skole'],
    ['Hei. sko', 8, ['Tab'], 'Hei. Skole'],
    ['Hei!\u00a0sko', 8, ['ArrowDown', 'Tab'], 'Hei!\u00a0Skolen'],
    ['Jeg liker SKO', 13, ['Tab'], 'Jeg liker skole'], // caps lock
    ['Jeg liker Sko', 13, ['Tab'], 'Jeg liker Skole'], // a capital in mid-sentence: a name or a title
    ['en skolxx', 8, ['Tab'], 'en skolex'], // inside a word: only the part before the caret
  ];
  for (const [text, caret, keys, expected] of cases) {
    const page = await openPage();
    page.enable();
    await page.type(text, caret);
    assert.equal(page.visible(), true, text);
    let inputs = 0;
    page.editor.addEventListener('input', () => inputs++);
    for (const key of keys) page.key(key);
    assert.equal(page.editor.textContent, expected, text);
    assert.equal(page.visible(), false, 'accepting hides the dropdown');
    assert.equal(inputs, 1, 'the editor hears an input event');
    const sel = page.win.getSelection().getRangeAt(0);
    assert.equal(sel.startOffset, expected.length - (text.length - caret), 'caret right after the word');
  }
});

test('a mouse press on a row accepts it and keeps the focus where it was', async () => {
  const page = await openPage();
  page.enable();
  await page.type('Det var sko');
  const rows = page.dropdown().querySelectorAll('.mv-pred-item');
  assert.equal(page.press(rows[1]), true, 'the press is cancelled');
  assert.equal(page.editor.textContent, 'Det var skolen');
  assert.deepEqual(plain(page.win.__mirvelPredictionEngine.getRecentWords()), ['skolen']);
});

test('accepting after a non-word character inserts nothing but records the word', async () => {
  const page = await openPage();
  page.enable();
  await page.type('sko');
  page.setText('sko ');
  page.key('Enter');
  assert.equal(page.editor.textContent, 'sko ');
  assert.equal(page.visible(), false);
  assert.deepEqual(plain(page.win.__mirvelPredictionEngine.getRecentWords()), ['skole']);
});

test('right after a space: Tab moves on until an arrow key chooses a row, then the next word goes in at the caret; Enter stays a line break', async () => {
  const page = await openPage();
  page.enable();
  await page.type('Ha det ');
  assert.deepEqual(page.words(), ['bra'], 'the bigram follower of the word before');
  assert.equal(page.key('Tab'), false, 'no row chosen: Tab keeps its normal effect');
  assert.equal(page.editor.textContent, 'Ha det ');
  await page.type('Ha det ');
  assert.equal(page.key('ArrowDown'), true);
  assert.equal(page.key('Tab'), true);
  assert.equal(page.editor.textContent, 'Ha det bra');
  assert.equal(page.win.getSelection().getRangeAt(0).startOffset, 'Ha det bra'.length);

  await page.type('Ha det ');
  assert.equal(page.visible(), true);
  assert.equal(page.key('Enter'), false, 'Enter keeps its normal effect');
  assert.equal(page.editor.textContent, 'Ha det ');
  assert.equal(page.visible(), false);

  await page.type('Hei. ');
  assert.equal(page.visible(), false, 'no word before the space: no next-word list');
});

test('a compound reaching before the text node inserts nothing and keeps the dropdown', async () => {
  const page = await openPage();
  page.enable();
  await page.type('sko');
  page.setText('ab');
  page.api.applySuggestion('skolebuss', 9);
  assert.equal(page.editor.textContent, 'ab');
  assert.equal(page.visible(), true);
});

test('a caret outside the editor changes nothing there', async () => {
  const page = await openPage();
  page.enable();
  await page.type('sko');
  const outside = page.win.document.createElement('p');
  outside.textContent = 'overskrift';
  page.win.document.body.append(outside);
  const range = page.win.document.createRange();
  range.setStart(outside.firstChild, 10);
  page.win.getSelection().removeAllRanges();
  page.win.getSelection().addRange(range);
  page.key('Tab');
  assert.equal(outside.textContent, 'overskrift');
  assert.equal(page.editor.textContent, 'sko');
});

test('the bigram of the word before lifts its follower to the top', async () => {
  const page = await openPage();
  page.enable();
  await page.type('ha det b');
  assert.equal(page.words()[0], 'bra');
});

test('caret in an element: the last text node before it counts; an empty editor has no context', async () => {
  const page = await openPage();
  const doc = page.win.document;
  page.editor.innerHTML = '<b>hei</b><span><i>sko</i></span>';
  const resolved = page.api.resolveCaret({ startContainer: page.editor, startOffset: 2 });
  assert.equal(resolved.node.data, 'sko');
  assert.equal(resolved.offset, 3);
  assert.equal(page.api.resolveCaret({ startContainer: page.editor, startOffset: 0 }), null);
  page.editor.innerHTML = '<br>';
  assert.equal(page.api.resolveCaret({ startContainer: page.editor, startOffset: 1 }), null);
  assert.equal(page.api.resolveCaret({ startContainer: page.editor, startOffset: 5 }), null);
  assert.ok(doc);
});

test('sentence starts for capitalisation', async () => {
  const page = await openPage();
  const cases = [['', true], ['  ', true], ['Hei.', true], ['Hei? ', true], ['linje\n', true], ['linje\n  ', true],
    ['Hei,', false], ['Jeg ', false], ['3.5x', false]];
  for (const [before, expected] of cases) assert.equal(page.api.shouldCapitalize(before), expected, JSON.stringify(before));
});

test('Escape hides; a blur hides 150 ms later', async () => {
  const page = await openPage();
  page.enable();
  await page.type('sko');
  assert.equal(page.key('Escape'), false, 'Escape is not cancelled here');
  assert.equal(page.visible(), false);
  await page.type('skole');
  page.editor.dispatchEvent(new page.win.FocusEvent('blur'));
  await wait(60);
  assert.equal(page.visible(), true);
  await wait(140);
  assert.equal(page.visible(), false);
});

test('pause: badge shows, no runs, message published; resume runs again', async () => {
  const page = await openPage();
  page.enable();
  await page.type('sko');
  assert.equal(page.press(page.dropdown().querySelector('.mv-pred-pause')), true);
  assert.deepEqual(plain(page.messages.at(-1)), { type: 'MIRVEL_PAUSED', paused: true });
  assert.equal(page.visible(), false);
  const badge = page.win.document.getElementById('mirvel-pause-badge');
  assert.ok(badge.classList.contains('visible'));
  assert.equal(badge.querySelector('span').textContent, 'Ordforslag på pause');
  await page.type('skole');
  assert.equal(page.visible(), false, 'paused: no suggestions');
  // Turning prediction off while paused keeps the badge; resuming then shows nothing.
  page.enable(false);
  assert.ok(badge.classList.contains('visible'));
  page.press(badge.querySelector('button'));
  assert.equal(badge.classList.contains('visible'), false);
  await wait(130);
  assert.equal(page.visible(), false);
  page.enable(true);
  await page.type('sko');
  assert.equal(page.visible(), true);
});

test('the picker offers NB, NN and EN and switches prediction with a language message', async () => {
  const page = await openPage();
  page.enable();
  await page.type('sko');
  page.press(page.dropdown().querySelector('.mv-pred-lang'));
  const options = [...page.dropdown().querySelectorAll('.mv-pred-lang-option')];
  assert.deepEqual(options.map((o) => o.dataset.lang), ['nb', 'nn', 'en']);
  assert.deepEqual(options.map((o) => o.classList.contains('active')), [true, false, false]);
  assert.equal(options[0].textContent, '\u{1F1F3}\u{1F1F4} NB');
  page.press(options[0]);
  assert.equal(page.visible(), true, 'the current language does nothing');
  page.press(options[2]);
  assert.equal(page.visible(), false);
  assert.deepEqual(plain(page.messages.at(-1)), { type: 'LANGUAGE_CHANGED', language: 'en' });
  assert.equal(page.win.__mirvelPredictionEngine.getCurrentLang(), 'en');
  assert.equal(page.win.__mirvelVocab.getLanguage(), 'en');
});

test('the picker by keys: opens on the language in use, arrows move, Escape gives the footer back, Enter switches', async () => {
  const page = await openPage();
  page.enable();
  await page.type('sko');
  const chosen = () => Array.from(page.dropdown().querySelectorAll('.selected'), (n) => n.dataset.lang || n.className);
  // the rows (expanded to eight), the link and then the language button
  for (let i = 0; i < 9; i++) page.key('ArrowDown');
  assert.deepEqual(chosen(), ['mv-pred-lang selected']);
  assert.equal(page.key('Enter'), true, 'Enter opens the picker');
  assert.deepEqual(chosen(), ['nb'], 'the language in use is chosen');
  assert.equal(page.editor.getAttribute('aria-activedescendant'), page.dropdown().querySelector('.mv-pred-lang-option.active').id);
  assert.equal(page.key('Escape'), true, 'Escape closes the picker only');
  assert.equal(page.visible(), true);
  assert.deepEqual(chosen(), ['mv-pred-lang selected']);
  page.key('Tab');
  page.key('ArrowDown');
  assert.deepEqual(chosen(), ['nn']);
  assert.equal(page.key('Enter'), true);
  assert.equal(page.visible(), false);
  assert.deepEqual(plain(page.messages.at(-1)), { type: 'LANGUAGE_CHANGED', language: 'nn' });
  assert.equal(page.win.__mirvelPredictionEngine.getCurrentLang(), 'nn');
  assert.equal(page.editor.textContent, 'sko', 'no word taken');
});

test('texts of the dropdown and badge are Norwegian, never keys', async () => {
  const page = await openPage();
  for (const key of ['pred_typo_hint', 'pred_compound_hint', 'pred_vis_flere', 'pred_vis_faerre', 'pred_switch_lang',
    'pred_tab_hint', 'pred_pause', 'pred_paused', 'pred_resume_short', 'pos_verb_short', 'pos_noun_short',
    'pos_adjective_short', 'pos_article_short', 'pos_general_short', 'pos_number_short', 'pos_phrase_short',
    'pos_pronoun_short']) {
    assert.notEqual(page.api.text(key), key);
  }
});

test('placed 4 px under the caret, at least 8 px from the left; moved above or left near the window edges', async () => {
  const page = await openPage();
  const { win } = page;
  page.enable();
  const frames = [];
  win.requestAnimationFrame = (callback) => frames.push(callback);
  const place = async (caret, box) => {
    win.Range.prototype.getBoundingClientRect = () => ({ width: 1, height: 16, ...caret });
    page.dropdown().getBoundingClientRect = () => box;
    await page.type('sko');
    const placed = [page.dropdown().style.top, page.dropdown().style.left];
    frames.splice(0).forEach((callback) => callback());
    return [placed, [page.dropdown().style.top, page.dropdown().style.left]];
  };
  Object.assign(win, { innerWidth: 1000, innerHeight: 600 });
  assert.deepEqual(await place({ top: 100, bottom: 116, left: 3 }, { top: 120, bottom: 240, left: 8, right: 208, width: 200, height: 120 }),
    [['120px', '8px'], ['120px', '8px']]);
  // Near the bottom and right edges: above the caret, pulled in from the right.
  assert.deepEqual(await place({ top: 500, bottom: 516, left: 900 }, { top: 520, bottom: 640, left: 900, right: 1100, width: 200, height: 120 }),
    [['520px', '900px'], ['376px', '792px']]);
});

test('screen readers: the rows are a list of options, and the editor names the selected one while shown', async () => {
  const page = await openPage();
  page.enable();
  await page.type('sko');
  const list = page.dropdown().querySelector('[role="listbox"]');
  assert.equal(list.getAttribute('aria-label'), 'Ordforslag');
  const options = [...list.querySelectorAll('[role="option"]')];
  assert.deepEqual(options.map((row) => row.dataset.word), page.words());
  const activeWord = () => {
    const id = page.editor.getAttribute('aria-activedescendant');
    return id ? page.win.document.getElementById(id).dataset.word : null;
  };
  assert.equal(page.editor.getAttribute('aria-controls'), list.id);
  assert.equal(activeWord(), 'skole');
  page.key('ArrowDown');
  assert.equal(activeWord(), 'skolen');
  assert.deepEqual([...list.querySelectorAll('[aria-selected="true"]')].map((row) => row.dataset.word), ['skolen']);
  // Growing to eight rows re-renders them: the editor names the new fourth row.
  page.key('ArrowDown');
  page.key('ArrowDown');
  assert.equal(activeWord(), page.words()[3]);
  page.key('Escape');
  assert.equal(page.editor.hasAttribute('aria-activedescendant'), false, 'nothing is named once hidden');
});

test('keys pressed outside the editor while the dropdown lingers keep their own effect', async () => {
  const page = await openPage();
  page.enable();
  await page.type('sko');
  const other = page.win.document.getElementById('other');
  other.focus();
  for (const key of ['Enter', 'Tab', 'ArrowDown']) {
    const event = new page.win.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
    other.dispatchEvent(event);
    assert.equal(event.defaultPrevented, false, key);
  }
  assert.equal(page.editor.textContent, 'sko', 'nothing was accepted');
});
