// The document-free parts of the spell-check adapter: paragraph separation
// and offset mapping, popover placement,
// bar visibility and the explanation lookup.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, loadScript, createWindow, hasRealData } from './helpers/page.js';

function adapterParts() {
  const win = createWindow();
  loadScript(win, 'mirvel/spell-check.js');
  return win.__mirvelSpellParts;
}

test('without the vocabulary and the core the adapter publishes nothing', () => {
  const win = createWindow();
  loadScript(win, 'mirvel/spell-check.js');
  assert.equal(win.__mirvelSpell, undefined);
});

test('offsets of the checked text map back to the editor text', () => {
  const parts = adapterParts();
  // "abc" | "def" | "gh": separators sit at checked positions 3 and 7.
  const checked = parts.withParagraphSeparators('abcdefgh', [3, 6]);
  assert.equal(checked.text, 'abc\ndef\ngh');
  assert.deepEqual([...checked.separators], [3, 7]);
  const cases = [[0, 0], [3, 3], [4, 3], [7, 6], [8, 6], [10, 8]];
  for (const [offset, expected] of cases) {
    assert.equal(parts.toTextOffset(offset, checked.separators), expected, `checked offset ${offset}`);
  }
  const kept = parts.mapFindingsToText([
    { start: 4, end: 7, original: 'def' },
    { start: 0, end: 7, original: 'abc def' }, // runs across a break
    { start: 8, end: 10, original: 'gh' },
  ], checked.separators);
  assert.deepEqual(kept.map((f) => [f.original, f.start, f.end]), [['def', 3, 6], ['gh', 6, 8]]);
});

test('a paragraph break keeps words of two paragraphs apart', { skip: !hasRealData('nb') }, async () => {
  const win = loadPage(undefined, {});
  loadScript(win, 'mirvel/spell-check.js');
  await win.__mirvelVocab.loadLanguage('nb');
  const vocab = win.__mirvelVocab;
  const bundle = vocab.getBundle();
  const parts = win.__mirvelSpellParts;
  const check = (text, breaks) => {
    const checked = parts.withParagraphSeparators(text, breaks);
    const found = win.__mirvelSpellCore.check(checked.text, bundle, { lang: 'nb' });
    return [...parts.mapFindingsToText(found, checked.separators)].map((f) => [f.original, f.fix, text.slice(f.start, f.end)]);
  };
  // The two paragraphs "Han skal advare oss og adare" and "dem i dag."
  const first = 'Han skal advare oss og adare';
  const text = first + 'dem i dag.';
  assert.deepEqual(check(text, [first.length]), [['adare', 'advare', 'adare']]);
  // A compound split over two paragraphs is no særskriving.
  const split = 'Vi så en fotball';
  assert.deepEqual(check(split + 'kamp i går.', [split.length]), []);
  assert.deepEqual(check('Vi så en fotball kamp i går.', []), [['fotball kamp', 'fotballkamp', 'fotball kamp']]);
});

test('the popover sits above the word, below it near the top, inside the right edge', () => {
  const { popoverPosition } = adapterParts();
  const word = (left, top) => ({ left, top, bottom: top + 20, right: left + 40 });
  const cases = [
    ['room above', word(100, 300), 240, 100, 1280, { left: 100, top: 194 }],
    ['top lines: below the word', word(100, 50), 240, 100, 1280, { left: 100, top: 80 }],
    ['exactly 6 px above the top still fits', word(100, 112), 240, 100, 1280, { left: 100, top: 6 }],
    ['near the right edge: ends 6 px from it', word(1200, 300), 240, 100, 1280, { left: 1034, top: 194 }],
    ['narrow window: left edge at 6', word(20, 300), 240, 100, 200, { left: 6, top: 194 }],
    ['no size yet: 240 by 80', word(100, 300), 0, 0, 1280, { left: 100, top: 214 }],
  ];
  for (const [what, rect, width, height, viewport, expected] of cases) {
    assert.deepEqual({ ...popoverPosition(rect, width, height, viewport) }, expected, what);
  }
});

test('bars are hidden outside the visible part of the editor', () => {
  const { isBarInView, isInsideBox } = adapterParts();
  const view = { left: 100, top: 100, right: 900, bottom: 700 };
  const rect = (top, left = 200) => ({ left, right: left + 50, top, bottom: top + 20 });
  const cases = [
    ['in view', rect(300), true],
    ['word cut at the top, bar still inside', rect(90), true],
    ['bar below the visible part', rect(690), false],
    ['scrolled above', rect(20), false],
    ['within the 2 px slack', rect(682), true],
    ['left of the editor', rect(300, 10), false],
  ];
  for (const [what, r, expected] of cases) assert.equal(isBarInView(r, view), expected, what);
  assert.equal(isInsideBox(rect(690), view), true);
  assert.equal(isInsideBox(rect(703), view), false);
});

test('the explanation comes from the finding\'s rule, else the type\'s fallback', () => {
  const { explanationOf } = adapterParts();
  const warnings = [];
  const warn = (...args) => warnings.push(args);
  const rules = [
    { id: 'typo', priority: 40, languages: ['nb', 'nn'], explain: { nb: 'kjent <em>feil</em>', nn: 'kjend feil' } },
    { id: 'typo', priority: 50, languages: ['nb', 'nn'], explain: (f) => ({ nb: 'ukjent ' + f.original }) },
    { id: 'gender', priority: 10, languages: ['nb'], explain: 'kjønn' },
    { id: 'modal_form', priority: 20, languages: ['nb'], explain: () => { throw new Error('boom'); } },
    { id: 'sarskriving', priority: 30, languages: ['nb'], explain: 42 },
  ];
  const cases = [
    ['record, current language', { rule_id: 'typo', type: 'typo', priority: 40, original: 'x' }, 'nn', { html: 'kjend feil' }],
    ['by priority', { rule_id: 'typo', type: 'typo', priority: 50, original: 'likr' }, 'nb', { html: 'ukjent likr' }],
    ['record without the language: nb', { rule_id: 'typo', type: 'typo', priority: 50, original: 'likr' }, 'nn', { html: 'ukjent likr' }],
    ['unknown priority: first of the id', { rule_id: 'typo', type: 'typo', priority: 7, original: 'x' }, 'nb', { html: 'kjent <em>feil</em>' }],
    ['plain text', { rule_id: 'gender', type: 'gender', priority: 10 }, 'nb', { html: 'kjønn' }],
    ['rule not for the language', { rule_id: 'gender', type: 'gender', priority: 10 }, 'nn', { text: 'Kjønn' }],
    ['explain throws', { rule_id: 'modal_form', type: 'modal_form', priority: 20 }, 'nb', { text: 'Verbform etter hjelpeverb' }],
    ['explain of another kind', { rule_id: 'sarskriving', type: 'sarskriving', priority: 30 }, 'nb', { text: 'Særskriving' }],
    ['no rule, unknown type', { rule_id: 'dialect-mix', type: 'dialect-mix', priority: 35 }, 'nb', { text: '' }],
  ];
  for (const [what, finding, lang, expected] of cases) {
    assert.deepEqual({ ...explanationOf(finding, rules, lang, warn) }, expected, what);
  }
  assert.equal(warnings.length, 1);
  assert.equal(warnings[0][0], '[mirvel-spell] rule.explain threw');
});

test('suggestions and the declined key', () => {
  const { suggestionsOf, declineKey } = adapterParts();
  assert.deepEqual([...suggestionsOf({ fix: 'liker', suggestions: ['liker', 'like'] })], ['liker', 'like']);
  assert.deepEqual([...suggestionsOf({ fix: 'advare' })], ['advare']);
  assert.deepEqual([...suggestionsOf({ fix: 'advare', suggestions: [] })], ['advare']);
  assert.equal(declineKey({ original: 'adare', fix: 'advare' }), 'adare|advare');
});
