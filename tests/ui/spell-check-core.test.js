import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, recordingConsole } from './helpers/page.js';

const CORE_SCRIPTS = ['mirvel/vocab-seam-core.js', 'mirvel/vocab-loader.js', 'mirvel/spell-check-core.js'];

function corePage() {
  const { calls, console } = recordingConsole();
  const win = loadPage(CORE_SCRIPTS, { console });
  return { win, core: win.__mirvelSpellCore, calls };
}

const { core } = corePage();

test('bounded edit distance (optimal string alignment)', () => {
  const cases = [
    ['nrosk', 'norsk', 1, 1],
    ['berde', 'bedre', 1, 1],
    ['abcdef', 'abc', 1, 2], // length test
    ['kitten', 'sitting', 3, 3],
    ['ca', 'abc', 3, 3], // OSA, not full Damerau: no edit after a swap
    ['aaaa', 'bbbb', 1, 2], // early exit gives k + 1
    ['Hus', 'hus', 2, 1], // case counts
    ['', 'ab', 2, 2],
    ['ab', '', 2, 2],
    ['hus', 'hus', 0, 0]
  ];
  for (const [a, b, k, expected] of cases) {
    assert.equal(core.editDistance(a, b, k), expected, `${a} / ${b} / k=${k}`);
  }
});

// Plain optimal-string-alignment distance, as a reference.
function osa(a, b) {
  const d = Array.from({ length: a.length + 1 }, (_, i) => Array.from({ length: b.length + 1 }, (_, j) => (i === 0 ? j : j === 0 ? i : 0)));
  for (let i = 1; i <= a.length; i++) {
    for (let j = 1; j <= b.length; j++) {
      d[i][j] = Math.min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
      if (i > 1 && j > 1 && a[i - 1] === b[j - 2] && a[i - 2] === b[j - 1]) d[i][j] = Math.min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.length][b.length];
}

test('bounded edit distance agrees with the plain distance up to the bound', () => {
  let seed = 11;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const word = () => Array.from({ length: Math.floor(next() * 8) }, () => 'abcø'[Math.floor(next() * 4)]).join('');
  for (let i = 0; i < 3000; i++) {
    const a = word();
    const b = word();
    const k = 1 + Math.floor(next() * 2);
    const exact = osa(a, b);
    const bounded = core.editDistance(a, b, k);
    if (exact <= k) assert.equal(bounded, exact, `${a} / ${b} / ${k}`);
    else assert.ok(bounded > k, `${a} / ${b} / ${k}`);
  }
  assert.equal(core.editDistance('a'.repeat(80), 'a'.repeat(79) + 'b', 2), 1, 'long words');
});

test('prefix, suffix and adjacent transposition helpers', () => {
  assert.equal(core.sharedPrefixLen('likr', 'liker'), 3);
  assert.equal(core.sharedPrefixLen('abc', 'xbc'), 0);
  assert.equal(core.sharedSuffixLen('berde', 'burde'), 3);
  assert.equal(core.sharedSuffixLen('hus', 'hus'), 3);
  const cases = [
    ['berde', 'bedre', true], ['ab', 'ba', true], ['abc', 'acb', true], ['abc', 'abc', false],
    ['abcd', 'badc', false], ['abc', 'cba', false], ['abc', 'ab', false], ['aab', 'aba', true]
  ];
  for (const [a, b, expected] of cases) assert.equal(core.isAdjacentTransposition(a, b), expected, `${a} / ${b}`);
});

test('tokeniser: Unicode letter runs with UTF-16 offsets', () => {
  const tokens = (text) => Array.from(core.tokenize(text), (t) => [t.display, t.word, t.start, t.end]);
  assert.deepEqual(tokens('Vi har e-post.'), [['Vi', 'vi', 0, 2], ['har', 'har', 3, 6], ['e', 'e', 7, 8], ['post', 'post', 9, 13]]);
  assert.deepEqual(tokens('😀 Ærlig'), [['Ærlig', 'ærlig', 3, 8]], 'offsets count UTF-16 code units');
  assert.deepEqual(tokens('cafe\u0301s'), [['cafe', 'cafe', 0, 4], ['s', 's', 5, 6]], 'a combining mark ends the token');
  assert.deepEqual(tokens("abc123def it's"), [['abc', 'abc', 0, 3], ['def', 'def', 6, 9], ['it', 'it', 10, 12], ['s', 's', 13, 14]]);
  assert.deepEqual(tokens('Москва αβγ'), [['Москва', 'москва', 0, 6], ['αβγ', 'αβγ', 7, 10]]);
  assert.deepEqual(tokens('𝐀𝐁 x'), [['𝐀𝐁', '𝐀𝐁', 0, 4], ['x', 'x', 5, 6]]);
  assert.deepEqual(tokens(''), []);
});

test('proper-noun test', () => {
  const cases = [
    ['Hei på deg', 0, false], // first token of the text
    ['Jeg bor i Oslo', 3, true],
    ['Det var bra. Oslo er fint', 3, false],
    ['Er du glad? Ja', 3, false],
    ['Jeg bor i oslo', 3, false],
    ['Jeg så NRK', 2, true],
    ['Vi har «Anne»', 2, true]
  ];
  for (const [text, index, expected] of cases) {
    const tokens = core.tokenize(text);
    assert.equal(core.isLikelyProperNoun(tokens[index], index, tokens, text), expected, `${text} #${index}`);
  }
});

test('case matching, HTML escaping and labels', () => {
  const cases = [
    ['Komer', 'kommer', 'Kommer'], ['komer', 'Kommer', 'Kommer'], ['komer', 'kommer', 'kommer'],
    ['NATO', 'nato', 'Nato'], ['Ærlig', 'ærlig', 'Ærlig'], ['', 'x', 'x'], ['X', '', '']
  ];
  for (const [original, replacement, expected] of cases) assert.equal(core.matchCase(original, replacement), expected);
  assert.equal(core.escapeHtml(`<b a="1">'&'</b>`), '&lt;b a=&quot;1&quot;&gt;&#39;&amp;&#39;&lt;/b&gt;');
  assert.equal(core.escapeHtml(undefined), '');
  assert.equal(core.escapeHtml(null), '');
  assert.equal(core.escapeHtml(5), '5');
  assert.equal(core.getString('gender_label_f', 'nn'), 'hokjønn');
  assert.equal(core.getString('gender_label_n', 'nb'), 'intetkjønn');
  assert.equal(core.getString('gender_label_m', 'de'), 'hankjønn');
  assert.equal(core.getString('no_such_key', 'nb'), 'no_such_key');
});

test('word findings: each word judged alone, suppressed ones skipped, the fix in the case of the word', () => {
  const text = 'Eg ser Bøkene og bøkene her.';
  const tokens = core.tokenize(text);
  const context = { tokens, text, suppressed: new Set([4]) };
  const seen = [];
  const findings = core.wordFindings(context, (token, index) => {
    seen.push(index);
    return token.word === 'bøkene' ? 'bøkane' : null;
  }, (token, fix) => `${token.display} → ${fix}`);
  assert.deepEqual(seen, [0, 1, 2, 3, 5], 'the suppressed word is never asked about');
  assert.deepEqual(Array.from(findings, (f) => [f.start, f.end, f.original, f.fix, f.message]),
    [[7, 13, 'Bøkene', 'Bøkane', 'Bøkene → bøkane']]);
});

test('overlap filter keeps the first collected finding on any stretch', () => {
  const f = (start, end, id) => ({ start, end, rule_id: id });
  const ids = (list) => Array.from(core.dedupeOverlapping(list), (x) => x.rule_id);
  assert.deepEqual(ids([f(0, 5, 'a'), f(5, 9, 'b')]), ['a', 'b'], 'touching spans both stay');
  assert.deepEqual(ids([f(0, 5, 'a'), f(4, 9, 'b')]), ['a']);
  assert.deepEqual(ids([f(10, 12, 'a'), f(0, 3, 'b'), f(2, 11, 'c')]), ['a', 'b'], 'collected order, not sorted');
  assert.deepEqual(ids([f(0, 9, 'a'), f(3, 4, 'b')]), ['a'], 'contained span');
  assert.deepEqual(ids([]), []);
});

test('check: guards, priority order, shared suppression, isolation of throwing rules', () => {
  const { win, core: c, calls } = corePage();
  const order = [];
  const finding = (id, priority, token) => ({ rule_id: id, priority, start: token.start, end: token.end });
  const rules = win.__mirvelSpellRules;
  rules.push({ id: 'late', languages: ['nb'], priority: 50, check: (ctx) => { order.push('late'); return ctx.tokens.filter((_, i) => !ctx.suppressed.has(i)).map((t) => finding('late', 50, t)); } });
  rules.push({ id: 'nopriority', languages: ['nb'], check: () => { order.push('nopriority'); return []; } });
  rules.push({ id: 'dialect', languages: ['nb'], priority: 35, check: (ctx) => { order.push('dialect'); return [finding('dialect', 35, ctx.tokens[1])]; } });
  rules.push({ id: 'guard', languages: ['nb', 'nn'], priority: 1, check: (ctx) => { order.push('guard'); ctx.suppressed.add(0); return []; } });
  rules.push({ id: 'same', languages: ['nb'], priority: 35, check: () => { order.push('same'); return 'not a list'; } });
  rules.push({ id: 'broken', languages: ['nb'], priority: 20, check: () => { order.push('broken'); throw new Error('bad rule'); } });
  rules.push({ id: 'english', languages: ['en'], priority: 0, check: () => { order.push('english'); return []; } });

  const found = c.check('Hei du der', { validWords: new Set() }, { lang: 'nb' });
  assert.deepEqual(order, ['guard', 'broken', 'dialect', 'same', 'late', 'nopriority']);
  // token 0 suppressed for "late"; token 1 taken by "dialect" (35 hides 50); token 2 by "late"
  assert.deepEqual(Array.from(found, (x) => [x.rule_id, x.start]), [['dialect', 4], ['late', 7]]);
  c.check('Hei du der', null, { lang: 'nb' });
  c.check('Hei du der');
  assert.equal(calls.warn.length, 1, 'a throwing rule warns once');
  assert.deepEqual(calls.warn[0].slice(0, 3), ['[mirvel-spell] rule', 'broken', 'threw']);

  order.length = 0;
  for (const [text, lang] of [['ab', 'nb'], ['hus', 'nb'], ['Hei du der', 'en'], ['Hei du der', 'de'], ['', 'nb']]) {
    assert.deepEqual(Array.from(c.check(text, {}, { lang })), [], `${text} / ${lang}`);
  }
  assert.deepEqual(order, [], 'no rule runs for short texts, single tokens or other languages');
});
