// Spell check in the editor of the real program: the marks under typed
// Bokmål text, the popover in both layouts, fixes through the editing command
// (and so into the edit log), declined findings, and the language change.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';
import { expandLog } from '../../ui/edit-log.js';
import {
  click, typeKeys, startSession, waitFor, waitForCheckToEnd, readPayload, stopApp, sleep, addFiles, stageFiles, prepRows,
} from './workspace-helpers.mjs';

// TAVLIO_SPELL_E2E_BINARY runs the tests on another build than build-test.
const appOptions = process.env.TAVLIO_SPELL_E2E_BINARY
  ? { env: { TAVLIO_E2E_BINARY: process.env.TAVLIO_SPELL_E2E_BINARY } }
  : {};

// One error of each rule's kind.
const TEXT = 'Vi har en hus. Hun kan spiser nå. Vi så en fotball kamp i går. Eg liker skolen. ' +
  'Han skal advare oss og adare dem. Jeg likr ikke fisk.';

const COLOURS = {
  gender: 'rgb(245, 158, 11)',
  modal_form: 'rgb(245, 158, 11)',
  sarskriving: 'rgb(139, 92, 246)',
  'dialect-mix': 'rgb(14, 165, 233)',
  typo: 'rgb(239, 68, 68)',
};

// Installs in the page a helper giving the word the student sees just above
// the left end of a bar (within one text node).
function installWordAbove(app) {
  return app.browser.execute(() => {
    window.__wordAbove = (bar) => {
      const rect = bar.getBoundingClientRect();
      // The bar's hit area lies over the word: look through the overlay.
      const overlay = document.getElementById('mirvel-spell-overlay');
      overlay.style.visibility = 'hidden';
      const caret = rect.width > 0 ? document.caretRangeFromPoint(rect.left + 3, rect.top - 8) : null;
      overlay.style.visibility = '';
      if (!caret || caret.startContainer.nodeType !== 3) return null;
      const text = caret.startContainer.data;
      let from = caret.startOffset;
      let to = caret.startOffset;
      while (from > 0 && /\p{L}/u.test(text[from - 1])) from--;
      while (to < text.length && /\p{L}/u.test(text[to])) to++;
      return text.slice(from, to);
    };
  });
}

// Each drawn bar: its type, the word above it, colour, tooltip, whether shown.
function bars(app) {
  return app.browser.execute(() => [...document.querySelectorAll('#mirvel-spell-overlay .mv-spell-dot')].map((bar) => ({
    type: [...bar.classList].find((c) => c !== 'mv-spell-dot').slice('mv-spell-'.length),
    word: window.__wordAbove(bar),
    title: bar.title,
    colour: getComputedStyle(bar).backgroundColor,
    shown: bar.style.display !== 'none',
    left: Math.round(bar.getBoundingClientRect().left),
  })));
}

const findings = (app) => app.browser.execute(() => window.__mirvelSpell.state().lastFindings
  .map((f) => ({ type: f.type, original: f.original, fix: f.fix })));
const editorText = (app) => app.browser.execute(() => document.getElementById('editor').textContent);

async function waitForBars(app, test, what, timeoutMs) {
  let last;
  await waitFor(async () => { last = await bars(app); return test(last); }, what, timeoutMs);
  return last;
}

// Opens the popover of the bar under the given word (or of the bar with the
// given index) by clicking the word itself.
async function openPopoverAt(app, word) {
  const point = await app.browser.execute((w) => {
    const all = [...document.querySelectorAll('.mv-spell-dot')];
    const bar = typeof w === 'number' ? all[w] : all.find((b) => window.__wordAbove(b) === w);
    const r = bar.getBoundingClientRect();
    return { x: Math.round(r.left + 3), y: Math.round(r.top - 8) };
  }, word);
  await app.browser.action('pointer').move({ x: point.x, y: point.y }).down().up().perform();
  await waitFor(() => app.browser.execute(() => !!document.querySelector('.mv-spell-popover')), 'the popover');
}

function popover(app) {
  return app.browser.execute(() => {
    const p = document.querySelector('#mirvel-spell-overlay .mv-spell-popover');
    if (!p) return null;
    const pick = (s) => p.querySelector(s)?.textContent ?? null;
    return {
      classes: p.className,
      orig: pick('.mv-spell-orig'),
      arrow: pick('.mv-spell-arrow'),
      fix: pick('.mv-spell-fix-text'),
      badge: pick('.mv-spell-register-badge'),
      register: p.querySelector('.mv-spell-register-badge')?.dataset.register,
      explain: pick('.mv-spell-explain'),
      emphasised: [...p.querySelectorAll('.mv-spell-explain em')].map((e) => e.textContent),
      rows: [...p.querySelectorAll('.mv-spell-sugg-row')].map((r) => [r.textContent, r.dataset.fix]),
      reveal: p.querySelector('.mv-spell-vis-flere') && [pick('.mv-spell-vis-flere'), p.querySelector('.mv-spell-vis-flere').dataset.state],
      buttons: [...p.querySelectorAll('.mv-spell-actions .mv-spell-btn')].map((b) => [b.textContent, b.classList.contains('mv-spell-accept') ? 'accept' : 'decline']),
      rect: p.getBoundingClientRect().toJSON(),
    };
  });
}

async function switchSpellCheckOn(app) {
  await waitFor(() => app.browser.execute(() => window.__mirvelSpell.validWordsSize() > 10000), 'the Bokmål vocabulary');
  await click(app, '#toggle-spellcheck + .slider');
  assert.equal(await app.browser.execute(() => window.__mirvelSpell.state().enabled), true);
}

describe('spell check on typed Bokmål text', () => {
  let app;
  before(async () => {
    app = await startApp(appOptions);
    await waitForCheckToEnd(app);
    await startSession(app, 'Siri Moe');
    await installWordAbove(app);
    await switchSpellCheckOn(app);
    await click(app, '#editor');
    await typeKeys(app, TEXT);
  });
  after(async () => { if (app) await stopApp(app); });

  it('draws a bar of the type\'s colour under each error', async () => {
    const drawn = await waitForBars(app, (list) => list.length === 6, 'six bars');
    assert.deepEqual(drawn.map((b) => [b.type, b.word, b.colour, b.shown]), [
      ['gender', 'en', COLOURS.gender, true],
      ['modal_form', 'spiser', COLOURS.modal_form, true],
      ['sarskriving', 'fotball', COLOURS.sarskriving, true],
      ['dialect-mix', 'Eg', COLOURS['dialect-mix'], true],
      ['typo', 'adare', COLOURS.typo, true],
      ['typo', 'likr', COLOURS.typo, true],
    ]);
    assert.equal(drawn[0].title, 'Kjønn: "en hus" skulle vært "et hus"');
    assert.equal(drawn[4].title, 'Skrivefeil: "adare" → "advare"');
    const state = await app.browser.execute(() => {
      const s = window.__mirvelSpell.state();
      return [s.language, s.enabled, s.paused, s.activeEditable?.id, s.markers];
    });
    assert.deepEqual(state, ['nb', true, false, 'editor', 6]);
    // The full-form lexicon reached the page as bytes: inflected forms and
    // compounds the learner dictionary lacks are known.
    const lexicon = await app.browser.execute(() => {
      const known = window.__mirvelVocab.getKnownWords();
      return [known.size > 100000, ['skolebussjåføren', 'fotballtreningene', 'årstidene'].map((w) => known.isKnown(w)),
        known.isKnown('skolebussjåførne')];
    });
    assert.deepEqual(lexicon, [true, [true, true, true], false]);

    // The console tells what was checked and drawn.
    const lines = await app.browser.execute(() => {
      const seen = [];
      const original = console.log;
      console.log = (...args) => { seen.push(args.map(String).join(' ')); original.apply(console, args); };
      try { window.__mirvelSpell.recheck(); } finally { console.log = original; }
      return seen;
    });
    assert.deepEqual(lines.map((l) => l.replace(/validWords \d{4,}/, 'validWords N')), [
      `[mirvel-spell] check: lang nb validWords N text ${JSON.stringify(TEXT.slice(0, 80))} findings 6`,
      '[mirvel-spell] drawn 6 skipped 0 total 6',
    ]);
  });

  it('shows the single layout and applies "✓ Fiks" through the edit log', async () => {
    await openPopoverAt(app, 'adare');
    const shown = await popover(app);
    assert.equal(shown.classes, 'mv-spell-popover mv-spell-popover-typo');
    assert.deepEqual([shown.orig, shown.arrow, shown.fix, shown.badge, shown.register], ['adare', '→', 'advare', 'NB', 'nb']);
    assert.equal(shown.explain, 'adare er en vanlig skrivefeil — prøv advare.');
    assert.deepEqual(shown.emphasised, ['adare', 'advare']);
    assert.deepEqual(shown.buttons, [['✓ Fiks', 'accept'], ['✕ Avvis', 'decline']]);
    assert.equal(shown.rows.length, 0);
    const bar = (await bars(app)).find((b) => b.word === 'adare');
    assert.ok(bar);
    // The focus stayed in the editor through the click on the word.
    assert.equal(await app.browser.execute(() => document.activeElement.id), 'editor');

    await click(app, '.mv-spell-accept');
    assert.match(await editorText(app), /skal advare oss og advare dem\./);
    assert.equal(await app.browser.execute(() => getSelection().rangeCount), 0);
    assert.equal(await popover(app), null);
    await waitForBars(app, (list) => list.length === 5 && !list.some((b) => b.word === 'advare'), 'the bar of the fixed word gone');

    // The fix is an ordinary text input: the edit log has it.
    const text = await editorText(app);
    await waitFor(() => expandLog(readPayload(app)?.diffLog ?? []).some((e) => e.v === text), 'the fix in the saved edit log');
    const log = expandLog(readPayload(app).diffLog);
    const entry = log.find((e) => e.v === text);
    assert.equal(entry.type, 'insertText');
    assert.match(log[log.indexOf(entry) - 1].v, /og adare dem/);
  });

  it('shows the list layout with "Vis flere ⌄" and "Vis færre ⌃"', async () => {
    await openPopoverAt(app, 'likr');
    let shown = await popover(app);
    assert.deepEqual([shown.orig, shown.arrow, shown.fix, shown.badge], ['likr', null, null, 'NB']);
    assert.equal(shown.explain, 'likr står ikke i ordboken — kanskje du mente liker?');
    assert.deepEqual(shown.rows, [['liker', 'liker'], ['like', 'like'], ['likt', 'likt']]);
    assert.deepEqual(shown.reveal, ['Vis flere ⌄', 'collapsed']);
    assert.deepEqual(shown.buttons, [['✕ Avvis', 'decline']]);
    const suggestions = await app.browser.execute(() => window.__mirvelSpell.state().lastFindings
      .find((f) => f.original === 'likr').suggestions);
    assert.ok(suggestions.length > 3);

    await click(app, '.mv-spell-vis-flere');
    shown = await popover(app);
    assert.deepEqual(shown.rows.map((r) => r[0]), suggestions.slice(0, 8));
    assert.deepEqual(shown.reveal, ['Vis færre ⌃', 'expanded']);
    await click(app, '.mv-spell-vis-flere');
    shown = await popover(app);
    assert.deepEqual(shown.rows.map((r) => r[0]), suggestions.slice(0, 3));
    assert.deepEqual(shown.reveal, ['Vis flere ⌄', 'collapsed']);

    // The popover starts at the word's left and leaves the word itself free.
    const word = await app.browser.execute(() => {
      const node = document.getElementById('editor').firstChild;
      const range = document.createRange();
      range.setStart(node, node.data.indexOf('likr'));
      range.setEnd(node, node.data.indexOf('likr') + 4);
      return range.getBoundingClientRect().toJSON();
    });
    assert.ok(Math.abs(shown.rect.left - word.left) < 1, 'at the word\'s left');
    assert.ok(shown.rect.bottom <= word.top - 5 || shown.rect.top >= word.bottom + 9, 'clear of the word');

    await click(app, '.mv-spell-sugg-row[data-fix="liker"]');
    assert.match(await editorText(app), /Jeg liker ikke fisk\.$/);
    await waitForBars(app, (list) => list.length === 4, 'four bars');
  });

  it('a click outside closes the popover; "✕ Avvis" hides the finding for good', async () => {
    await openPopoverAt(app, 'Eg');
    assert.equal((await popover(app)).classes, 'mv-spell-popover mv-spell-popover-dialect-mix');
    await click(app, '#editor-footer');
    assert.equal(await popover(app), null);
    // The focus left the editor: the marks go 250 ms later and return with the next focus.
    await waitForBars(app, (list) => list.length === 0, 'the marks removed after the blur');
    await click(app, '#editor');
    await waitForBars(app, (list) => list.length === 4, 'the marks back');

    await openPopoverAt(app, 'Eg');
    await click(app, '.mv-spell-decline');
    // The check runs at once.
    const left = await bars(app);
    assert.deepEqual(left.map((b) => b.type).sort(), ['gender', 'modal_form', 'sarskriving']);

    // The same word and fix typed again stays unmarked; a new error is marked.
    await click(app, '#editor');
    await app.browser.execute(() => {
      const range = document.createRange();
      range.selectNodeContents(document.getElementById('editor'));
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await typeKeys(app, ' Eg skal adare');
    await waitForBars(app, (list) => list.length === 4, 'the new error marked');
    assert.deepEqual((await findings(app)).map((f) => f.original).sort(), ['adare', 'en', 'fotball kamp', 'spiser']);
  });

  it('a fix whose word has changed since the check is not applied', async () => {
    await openPopoverAt(app, 'adare');
    const before = await editorText(app);
    // Text typed before the word moves it; the popover still carries the old span.
    const after = await app.browser.execute(() => {
      const editor = document.getElementById('editor');
      const range = document.createRange();
      range.setStart(editor.firstChild, 0);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      document.execCommand('insertText', false, 'Ja. ');
      document.querySelector('.mv-spell-accept').click();
      return editor.textContent;
    });
    assert.equal(after, 'Ja. ' + before);
    assert.equal(await popover(app), null);
    // The check that follows marks the word at its new place.
    const list = await waitForBars(app, (l) => l.some((b) => b.word === 'adare'), 'the word marked again');
    assert.equal(list.length, 4);
  });

  it('switching to English removes the marks and greys the switch', async () => {
    await waitForBars(app, (list) => list.length > 0, 'bars');
    await (await app.browser.$('#language-select')).selectByAttribute('value', 'en');
    const after = await app.browser.execute(() => ({
      overlay: !!document.getElementById('mirvel-spell-overlay'),
      bars: document.querySelectorAll('.mv-spell-dot').length,
      enabled: window.__mirvelSpell.state().enabled,
      toggle: [document.getElementById('toggle-spellcheck').checked, document.getElementById('toggle-spellcheck').disabled],
      label: document.getElementById('toggle-label').textContent,
      opacity: getComputedStyle(document.getElementById('header-toggle')).opacity,
    }));
    assert.deepEqual(after, {
      overlay: false, bars: 0, enabled: false, toggle: [false, true], label: 'Stavekontroll (kun norsk)', opacity: '0.5',
    });
    await click(app, '#editor');
    await typeKeys(app, ' likr');
    await sleep(1200);
    assert.equal((await bars(app)).length, 0);
  });
});

// Puts content into the editor through the editing commands, as typing would.
function compose(app, steps) {
  return app.browser.execute((list) => {
    const editor = document.getElementById('editor');
    editor.focus();
    const range = document.createRange();
    range.selectNodeContents(editor);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    for (const [command, value] of list) document.execCommand(command, false, value);
  }, steps);
}

describe('spell check on paragraphs, formatting and scrolling', () => {
  let app;
  before(async () => {
    app = await startApp(appOptions);
    await waitForCheckToEnd(app);
    await startSession(app, 'Siri Moe');
    await installWordAbove(app);
    await switchSpellCheckOn(app);
    await click(app, '#editor');
  });
  after(async () => { if (app) await stopApp(app); });

  it('keeps words of two paragraphs apart, joins a word across bold and plain', async () => {
    await compose(app, [
      ['insertText', 'Han skal advare oss og adare'], ['insertParagraph'],
      ['insertText', 'dem i dag. Vi så en fotball'], ['insertParagraph'],
      ['insertText', 'kamp i går. Jeg '], ['bold'], ['insertText', 'li'], ['bold'], ['insertText', 'kr fisk.'],
    ]);
    const html = await app.browser.execute(() => document.getElementById('editor').innerHTML);
    assert.match(html, /<b>li<\/b>kr/);
    await waitForBars(app, (list) => list.length === 2, 'two bars');
    assert.deepEqual(await findings(app), [
      { type: 'typo', original: 'adare', fix: 'advare' },
      { type: 'typo', original: 'likr', fix: 'liker' },
    ]);
    // The bar of "likr" spans both parts of the word.
    const widths = await app.browser.execute(() => {
      const bar = [...document.querySelectorAll('.mv-spell-dot')][1].getBoundingClientRect();
      const b = document.querySelector('#editor b');
      const range = document.createRange();
      range.setStart(b.firstChild, 0);
      range.setEnd(b.nextSibling, 2);
      const word = range.getBoundingClientRect();
      return [Math.round(bar.left - word.left), Math.round(bar.width - word.width)];
    });
    assert.deepEqual(widths, [0, 0]);

    // A fix across the two parts replaces the whole word.
    await openPopoverAt(app, 1);
    await click(app, '.mv-spell-sugg-row[data-fix="liker"]');
    assert.match(await editorText(app), /Jeg liker fisk\.$/);
  });

  it('hides bars scrolled out of view; a popover in the top lines opens below its word and follows it', async () => {
    const filler = [];
    for (let i = 0; i < 40; i++) filler.push(['insertParagraph'], ['insertText', 'Dette er en vanlig linje med tekst.']);
    await compose(app, filler);
    await app.browser.execute(() => { document.getElementById('editor-container').scrollTop = 0; });
    await waitForBars(app, (list) => list.length === 1 && list[0].shown, 'the bar of "adare" in view');
    await app.browser.execute(() => {
      const container = document.getElementById('editor-container');
      container.scrollTop = container.scrollHeight;
    });
    await waitForBars(app, (list) => list.length === 1 && !list[0].shown, 'the bar hidden');

    // The word's line right under the top edge of the editor's visible part.
    await app.browser.execute(() => {
      const container = document.getElementById('editor-container');
      container.scrollTop = 0;
      const lineTop = document.getElementById('editor').getBoundingClientRect().top;
      container.scrollTop = lineTop - container.getBoundingClientRect().top - 2;
    });
    await waitForBars(app, (list) => list.length === 1 && list[0].shown && list[0].word === 'adare', 'the bar back under its word');
    await openPopoverAt(app, 'adare');
    const barTop = () => app.browser.execute(() => document.querySelector('.mv-spell-dot').getBoundingClientRect().top);
    // Below: 10 px under the word, whose bottom is the bar's top.
    const top = await barTop();
    const popoverTop = async () => (await popover(app)).rect.top;
    await waitFor(async () => Math.abs((await popoverTop()) - (top + 10)) < 1, 'the popover 10 px under its word');

    // Scrolled a little further (the word's lower part stays in view), the popover follows.
    await app.browser.execute(() => { document.getElementById('editor-container').scrollTop += 10; });
    await waitFor(async () => (await barTop()) === top - 10, 'the bar moved');
    await waitFor(async () => Math.abs((await popoverTop()) - top) < 1, 'the popover moved with its bar');
    await click(app, '#editor');
  });

  it('pausing removes the marks; nothing is checked until input after resuming', async () => {
    await waitForBars(app, (list) => list.length === 1, 'the bar');
    const send = (paused) => app.browser.execute((p) => window.chrome.runtime.sendMessage({ type: 'MIRVEL_PAUSED', paused: p }), paused);
    await send(true);
    assert.equal(await app.browser.execute(() => !!document.getElementById('mirvel-spell-overlay')), false);
    await click(app, '#editor');
    await typeKeys(app, 'x');
    await sleep(1200);
    assert.equal((await bars(app)).length, 0);
    await send(false);
    await sleep(1200);
    assert.equal((await bars(app)).length, 0);
    await typeKeys(app, 'y');
    await waitForBars(app, (list) => list.length >= 1, 'the bars after input');
    assert.equal(await app.browser.execute(() => window.__mirvelSpell.state().paused), false);
  });

  it('switching off removes the marks; switching on checks again', async () => {
    await click(app, '#toggle-spellcheck + .slider');
    assert.equal(await app.browser.execute(() => !!document.getElementById('mirvel-spell-overlay')), false);
    await click(app, '#toggle-spellcheck + .slider');
    await waitForBars(app, (list) => list.length === 1, 'the bar back');
  });
});

describe('spell check after a change to Nynorsk', () => {
  let app;
  before(async () => {
    app = await startApp(appOptions);
    await waitForCheckToEnd(app);
    await startSession(app, 'Siri Moe');
    await installWordAbove(app);
    await switchSpellCheckOn(app);
    await click(app, '#editor');
    await typeKeys(app, 'Eg har ikke tid i dag.');
  });
  after(async () => { if (app) await stopApp(app); });

  it('removes the marks at once and checks the next input with the Nynorsk words', async () => {
    await waitForBars(app, (list) => list.length === 1 && list[0].word === 'Eg', 'the Bokmål mark');
    await (await app.browser.$('#language-select')).selectByAttribute('value', 'nn');
    assert.equal((await bars(app)).length, 0);
    assert.equal(await app.browser.execute(() => window.__mirvelSpell.state().enabled), true);
    await click(app, '#editor');
    await app.browser.execute(() => {
      const range = document.createRange();
      range.selectNodeContents(document.getElementById('editor'));
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await typeKeys(app, ' ');
    const list = await waitForBars(app, (l) => l.length === 1 && l[0].word === 'ikke', 'the Nynorsk mark', 20000);
    assert.equal(list[0].title, 'Dialektblanding: "ikke" er bokmål → "ikkje"');
    await openPopoverAt(app, 'ikke');
    const shown = await popover(app);
    assert.deepEqual([shown.badge, shown.register, shown.explain], ['NN', 'nn', 'ikke er bokmål — prøv ikkje.']);
  });
});

// The marks follow the text's layout, not only the student's input.
describe('spell check marks after a layout change and on switching on', () => {
  let app;
  before(async () => {
    app = await startApp(appOptions);
    await waitForCheckToEnd(app);
    await addFiles(app, stageFiles(app, [['ti-sider.pdf']]));
    await waitFor(async () => (await prepRows(app)).length === 1, 'the file listed');
    await startSession(app, 'Siri Moe');
    await installWordAbove(app);
    // Written while spell check is off.
    await click(app, '#editor');
    await typeKeys(app, 'Han skal advare oss og adare dem i dag og i morgen.');
  });
  after(async () => { if (app) await stopApp(app); });

  it('switching on marks the text already written, without a keystroke', async () => {
    await switchSpellCheckOn(app);
    const list = await waitForBars(app, (l) => l.length === 1 && l[0].shown, 'the mark after switching on');
    assert.equal(list[0].word, 'adare');
  });

  it('the marks stay under their words when the resources take half the screen', async () => {
    if (!(await app.browser.execute(() => window.__mirvelSpell.state().enabled))) await switchSpellCheckOn(app);
    await click(app, '#editor');
    const [before] = await waitForBars(app, (l) => l.length === 1 && l[0].shown, 'the mark in the editor alone');
    await click(app, '.oppgave-pdf-row');
    await click(app, '.pdf-mode-bar[data-placement="inline"] [data-pdf-mode="split"]');
    await waitFor(() => app.browser.execute(() => document.getElementById('oppgave-panel').className === 'oppgave-panel-mode-split'),
      'the split layout');
    // The word moved with the layout, and its mark with it.
    const list = await waitForBars(app, (l) => l.length === 1 && l[0].shown && l[0].word === 'adare' && l[0].left !== before.left,
      'the mark under its word in the split layout');
    assert.equal(list[0].type, 'typo');
  });
});
