import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  loadPage, diskFetch, hasRealData, UI_DIR, recordingConsole, SPELL_CHECK_SCRIPTS, RULE_SCRIPTS, PAGE_SCRIPTS
} from './helpers/page.js';

const win = loadPage(SPELL_CHECK_SCRIPTS);
const core = win.__mirvelSpellCore;

// A small Bokmål vocabulary with just what the sentences below need.
function fixtureBundle() {
  const words = ('vi har en et ei hus stort hun bok kan spise spiser nå du gikk gå så fotball kamp fotballkamp i går ' +
    'bor stor by jeg liker like likt lik skolen han skal advare oss og dem skriver skrive brev bedre brede berre ' +
    'burde spiste sa at hjem hvor kort over det var bra er').split(' ');
  return {
    validWords: new Set(words),
    typoFix: new Map([['adare', 'advare'], ['kor', 'kort'], ['blog', 'blogg'], ['skirver', 'skriver']]),
    nounGenus: new Map([['hus', 'n'], ['bok', 'f'], ['fotball', 'm'], ['kamp', 'm'], ['fotballkamp', 'm'], ['by', 'm'],
      ['skolen', 'm'], ['brev', 'n']]),
    verbInfinitive: new Map([['spiser', 'spise'], ['gikk', 'gå'], ['spiste', 'spise'], ['liker', 'like'],
      ['skriver', 'skrive'], ['går', 'gå'], ['sa', 'si']]),
    compoundNouns: new Set(['fotball', 'kamp', 'fotballkamp', 'hus', 'bok']),
    freq: new Map([['like', 6.0], ['liker', 5.5], ['likt', 5.0], ['lik', 5.0], ['bedre', 6.0], ['brede', 3.0],
      ['berre', 2.0], ['burde', 1.0]])
  };
}

const realBundles = {};
async function realDataBundle(lang = 'nb') {
  if (realBundles[lang]) return realBundles[lang];
  const page = loadPage(['mirvel/vocab-seam-core.js', 'mirvel/vocab-loader.js'], { fetch: diskFetch(UI_DIR) });
  await page.__mirvelVocab.loadLanguage(lang);
  const v = page.__mirvelVocab;
  realBundles[lang] = v.getBundle();
  return realBundles[lang];
}

function fixtureBundleWith(...words) {
  const bundle = fixtureBundle();
  for (const word of words) bundle.validWords.add(word);
  return bundle;
}

const summary = (findings) => Array.from(findings, (f) => [f.rule_id, f.original, f.fix]);

// [text, expected [rule_id, original, fix] list]
const SENTENCES = [
  ['Vi har en hus.', [['gender', 'en', 'et']]],
  ['Vi har et stort hus.', []],
  ['Hun har en bok.', []],
  ['Vi har et bok.', [['gender', 'et', 'ei']]],
  ['En hus er stort.', [['gender', 'En', 'Et']]],
  ['Hun kan spiser nå.', [['modal_form', 'spiser', 'spise']]],
  ['Du kan gikk', [['modal_form', 'gikk', 'gå']]],
  ['Hun kan. Spiser du?', []],
  ['Vi så en fotball kamp i går.', [['sarskriving', 'fotball kamp', 'fotballkamp']]],
  ['Hun bor i en stor by.', []],
  ['Eg liker skolen.', [['dialect-mix', 'Eg', 'Jeg']]],
  ['Du bor kor?', [['dialect-mix', 'kor', 'hvor']]],
  ['Han skal advare oss og adare dem.', [['typo', 'adare', 'advare']]],
  ['Skirver du brev?', [['typo', 'Skirver', 'Skriver']]],
  ['Jeg bor i Sktockholm.', []],
  ['Hun bor i NATO og smoothie og blog.', []]
];

function checkSentences(bundle) {
  for (const [text, expected] of SENTENCES) {
    assert.deepEqual(summary(core.check(text, bundle, { lang: 'nb' })), expected, text);
  }
}

test('rules register in document order with their ids, priorities and languages', () => {
  const rules = Array.from(win.__mirvelSpellRules, (r) => [r.id, r.priority, r.languages.join(',')]);
  assert.deepEqual(rules, [
    ['codeswitch', 1, 'nb,nn'], ['propernoun-guard', 5, 'nb,nn'], ['gender', 10, 'nb,nn'], ['adjective', 12, 'nb,nn'],
    ['modal_form', 20, 'nb,nn'], ['sarskriving', 30, 'nb,nn'], ['de-dem', 24, 'nb'], ['da-naar', 24, 'nb,nn'],
    ['possessive', 25, 'nb,nn'], ['word-confusion', 25, 'nb,nn'], ['nn-endings', 36, 'nn'], ['dialect-mix', 35, 'nb,nn'],
    ['capital', 35, 'nb,nn'], ['misspelling', 38, 'nb,nn'], ['typo', 40, 'nb,nn,en,de,fr,es'], ['typo', 50, 'nb,nn,en,de,fr,es']
  ]);
});

test('each rule brings its mark: the colour of its bars, never none', () => {
  const marks = Array.from(win.__mirvelSpellRules, (r) => [r.id, r.mark.colour]);
  assert.deepEqual(marks, [
    ['codeswitch', '#ef4444'], ['propernoun-guard', '#ef4444'], ['gender', '#f59e0b'], ['adjective', '#f59e0b'],
    ['modal_form', '#f59e0b'], ['sarskriving', '#8b5cf6'], ['de-dem', '#f59e0b'], ['da-naar', '#f59e0b'],
    ['possessive', '#f59e0b'], ['word-confusion', '#f59e0b'], ['nn-endings', '#0ea5e9'], ['dialect-mix', '#0ea5e9'],
    ['capital', '#3b82f6'], ['misspelling', '#ef4444'], ['typo', '#ef4444'], ['typo', '#ef4444']
  ]);
  const parts = loadPage([...SPELL_CHECK_SCRIPTS, 'mirvel/spell-check.js']).__mirvelSpellParts;
  const finding = (ruleId, priority) => ({ rule_id: ruleId, priority });
  for (const [what, f, lang, colour] of [
    ['its own rule', finding('sarskriving', 30), 'nb', '#8b5cf6'],
    ['the rule of its language', finding('dialect-mix', 35), 'nn', '#0ea5e9'],
    ['no rule of that id: the default mark', finding('unknown', 10), 'nb', '#ef4444'],
    ['no rule for that language: the default mark', finding('gender', 10), 'en', '#ef4444']
  ]) {
    assert.equal(parts.markColourOf(f, win.__mirvelSpellRules, lang, core), colour, what);
  }
});

test('defineRule refuses a rule without id, languages or check, and gives a mark-less rule the default mark', () => {
  const page = loadPage(SPELL_CHECK_SCRIPTS);
  const define = page.__mirvelSpellCore.defineRule;
  const check = () => [];
  for (const [what, spec, message] of [
    ['no id', { languages: ['nb'], check }, /needs an id/],
    ['no languages', { id: 'x', languages: [], check }, /needs its languages/],
    ['no check', { id: 'x', languages: ['nb'] }, /needs a check/]
  ]) {
    assert.throws(() => define(spec), message, what);
  }
  const before = page.__mirvelSpellRules.length;
  const rule = define({ id: 'new-rule', languages: ['nb'], check });
  assert.equal(page.__mirvelSpellRules.length, before + 1);
  assert.equal(rule.mark.colour, '#ef4444');
  assert.equal(rule.priority, 999);
});

test('the page loads every rule script, and the tests load the page\'s list', () => {
  const onDisk = fs.readdirSync(path.join(UI_DIR, 'mirvel', 'rules')).filter((f) => f.endsWith('.js'));
  assert.deepEqual(RULE_SCRIPTS.map((s) => path.basename(s)).sort(), onDisk.sort());
  assert.ok(PAGE_SCRIPTS.indexOf('mirvel/spell-check-core.js') < PAGE_SCRIPTS.indexOf(RULE_SCRIPTS[0]),
    'rules register after the core that defines them');
});

test('findings on the example sentences (small vocabulary)', () => checkSentences(fixtureBundle()));

test('findings on the example sentences (Bokmål data)', { skip: !hasRealData('nb') && 'no Bokmål data yet' }, async () => {
  checkSentences(await realDataBundle());
});

test('Nynorsk data: the same kinds of findings', { skip: !hasRealData('nn') && 'no Nynorsk data yet' }, async () => {
  const bundle = await realDataBundle('nn');
  const cases = [
    ['Eg har ein bok.', [['gender', 'ein', 'ei']]],
    ['Eg har eit hus.', []],
    ['Jeg likar skulen.', [['dialect-mix', 'Jeg', 'Eg']]],
    ['Ho kan et maten.', [['modal_form', 'et', 'ete']]],
    ['Vi såg ein fotball kamp i går.', [['sarskriving', 'fotball kamp', 'fotballkamp']]]
  ];
  for (const [text, expected] of cases) assert.deepEqual(summary(core.check(text, bundle, { lang: 'nn' })), expected, text);
});

function fuzzySuggestions(bundle, text) {
  const found = core.check(text, bundle, { lang: 'nb' }).find((f) => f.priority === 50);
  return found ? Array.from(found.suggestions) : [];
}

const FUZZY_CASES = [
  ['Jeg likr det', ['liker', 'like', 'likt', 'lik']],
  ['Det var berde', ['bedre', 'brede', 'berre', 'burde']]
];

test('fuzzy suggestions: distance, prefix, suffix, transposition and frequency ranking', async (t) => {
  for (const [text, expected] of FUZZY_CASES) assert.deepEqual(fuzzySuggestions(fixtureBundle(), text), expected, text);
  const bundle = fixtureBundle();
  bundle.typoFix.delete('skirver');
  assert.equal(fuzzySuggestions(bundle, 'Du skirver brev')[0], 'skriver');
  if (hasRealData('nb')) {
    await t.test('Bokmål data', async () => {
      const real = await realDataBundle();
      // The generated data hold other forms than the small vocabulary ("lika";
      // no "brede"), and the full-form lexicon adds rare words, so: the right
      // word first, and the expected words among the suggestions in the
      // expected order.
      for (const [text, expected] of FUZZY_CASES) {
        const got = fuzzySuggestions(real, text);
        const held = expected.filter((w) => real.validWords.has(w) && got.includes(w));
        assert.equal(got[0], expected[0], text);
        assert.deepEqual(got.filter((w) => held.includes(w)), held, `${text}: ${got.join(', ')}`);
      }
      assert.equal(fuzzySuggestions(real, 'Du skirver brev')[0], 'skriver');
    });
  }
});

test('fuzzy neighbours match a plain walk over the valid words', () => {
  // The rule groups words by first letter and filters by letters; the
  // result must equal the plain walk of the whole set.
  let seed = 3;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const word = (min) => Array.from({ length: min + Math.floor(next() * 5) }, () => 'aeklmnrst'[Math.floor(next() * 9)]).join('');
  const valid = new Set(Array.from({ length: 3000 }, () => word(3)));
  const freq = new Map([...valid].filter(() => next() < 0.3).map((w) => [w, Math.round(next() * 700) / 100]));
  const bundle = { validWords: valid, freq };
  const plainWalk = (w) => {
    const k = w.length <= 6 ? 1 : 2;
    const scored = [];
    for (const c of valid) {
      if (Math.abs(c.length - w.length) > k || c[0] !== w[0] || c === w) continue;
      const d = core.editDistance(w, c, k);
      if (d > k) continue;
      let score = 15 * core.sharedPrefixLen(w, c) + 10 * core.sharedSuffixLen(w, c) - 100 * d;
      const undoubled = c.length === w.length - 1 && [...w].some((ch, i) => i > 0 && ch === w[i - 1] && w.slice(0, i) + w.slice(i + 1) === c);
      if (c.length < w.length && !undoubled) score -= 50;
      if (core.isAdjacentTransposition(w, c)) score += 40;
      if (freq.has(c)) score += 10 * freq.get(c);
      scored.push([c, score]);
    }
    return scored.sort((x, y) => y[1] - x[1]).slice(0, 8).map(([c]) => c);
  };
  let compared = 0;
  for (let i = 0; i < 300; i++) {
    const w = word(4);
    if (valid.has(w)) continue;
    const finding = Array.from(core.check(`Vi ${w} nå`, bundle, { lang: 'nb' })).find((f) => f.priority === 50);
    assert.deepEqual(finding ? Array.from(finding.suggestions) : [], plainWalk(w), w);
    compared++;
  }
  assert.ok(compared > 200);
});

test('finding fields: spans, messages and the extra fields of each rule', () => {
  const bundle = fixtureBundle();
  const [gender] = core.check('Vi har en hus.', bundle, { lang: 'nb' });
  assert.deepEqual({ ...gender }, {
    rule_id: 'gender', priority: 10, start: 7, end: 9, original: 'en', fix: 'et', noun_display: 'hus', actualGenus: 'n',
    message: 'Kjønn: "en hus" skulle vært "et hus"'
  });
  const [modal] = core.check('Hun kan spiser nå.', bundle, { lang: 'nb' });
  assert.equal(modal.message, 'Etter "kan" skal verbet stå i infinitiv: "spise"');
  const [split] = core.check('Vi spiste en fotball kamp', bundle, { lang: 'nb' });
  assert.deepEqual([split.start, split.end, split.original, split.fix, split.message],
    [13, 25, 'fotball kamp', 'fotballkamp', 'Særskriving: "fotball kamp" skrives som ett ord']);
  const [dialect] = core.check('Eg liker skolen.', bundle, { lang: 'nb' });
  assert.deepEqual([dialect.lang, dialect.message], ['nb', 'Dialektblanding: "Eg" er nynorsk → "Jeg"']);
  const [curated] = core.check('Han skal advare oss og adare dem.', bundle, { lang: 'nb' });
  assert.deepEqual([curated.priority, curated.message, 'suggestions' in curated], [40, 'Skrivefeil: "adare" → "advare"', false]);
  const [fuzzy] = core.check('Jeg likr det', bundle, { lang: 'nb' });
  assert.deepEqual([fuzzy.priority, fuzzy.fix, fuzzy.message], [50, 'liker', 'Skrivefeil: "likr" → "liker"']);
});

test('Nynorsk: article table, no "ein bok" exception, Bokmål words reported as bokmål', () => {
  const bundle = fixtureBundle();
  bundle.validWords = new Set([...bundle.validWords, 'ein', 'eit', 'eg', 'ho']);
  const cases = [
    ['Eg har ein bok.', [['gender', 'ein', 'ei']]],
    ['Eg har eit hus.', []],
    ['Eg har ein hus.', [['gender', 'ein', 'eit']]],
    ['Jeg har eit hus.', [['dialect-mix', 'Jeg', 'Eg']]],
    ['Ho vet det ikke.', [['dialect-mix', 'vet', 'veit'], ['dialect-mix', 'ikke', 'ikkje']]]
  ];
  for (const [text, expected] of cases) assert.deepEqual(summary(core.check(text, bundle, { lang: 'nn' })), expected, text);
  const [finding] = core.check('Jeg har eit hus.', bundle, { lang: 'nn' });
  assert.equal(finding.message, 'Dialektblanding: "Jeg" er bokmål → "Eg"');
});

test('explanations in both standards, with the student\'s text escaped', () => {
  const rule = (id, priority) => Array.from(win.__mirvelSpellRules).find((r) => r.id === id && r.priority === priority);
  const evil = '<img src=x>';
  const cases = [
    [rule('gender', 10), { original: 'en', fix: 'et', noun_display: 'hus', actualGenus: 'n' },
      '<em>en</em> kan være feil kjønn — <em>hus</em> er intetkjønn. Prøv <em>et</em>.',
      '<em>en</em> kan vere feil kjønn — <em>hus</em> er inkjekjønn. Prøv <em>et</em>.'],
    [rule('gender', 10), { original: 'ein', fix: 'ei', noun_display: 'bok', actualGenus: 'f' },
      '<em>ein</em> kan være feil kjønn — <em>bok</em> er hunkjønn. Prøv <em>ei</em>.',
      '<em>ein</em> kan vere feil kjønn — <em>bok</em> er hokjønn. Prøv <em>ei</em>.'],
    [rule('modal_form', 20), { original: 'spiser', fix: 'spise' },
      'Etter modalverb skal hovedverbet stå i infinitiv — bytt <em>spiser</em> med <em>spise</em>.',
      'Etter modalverb skal hovudverbet stå i infinitiv — byt <em>spiser</em> med <em>spise</em>.'],
    [rule('sarskriving', 30), { original: 'fotball kamp', fix: 'fotballkamp' },
      '<em>fotball kamp</em> kan være to ord som hører sammen som <em>fotballkamp</em>.',
      '<em>fotball kamp</em> kan vere to ord som høyrer saman som <em>fotballkamp</em>.'],
    [rule('dialect-mix', 35), { original: 'Eg', fix: 'Jeg', lang: 'nb' },
      '<em>Eg</em> er nynorsk — prøv <em>Jeg</em>.', '<em>Eg</em> er nynorsk — prøv <em>Jeg</em>.'],
    [rule('dialect-mix', 35), { original: 'ikke', fix: 'ikkje', lang: 'nn' },
      '<em>ikke</em> er bokmål — prøv <em>ikkje</em>.', '<em>ikke</em> er bokmål — prøv <em>ikkje</em>.'],
    [rule('typo', 40), { original: 'adare', fix: 'advare' },
      '<em>adare</em> er en vanlig skrivefeil — prøv <em>advare</em>.',
      '<em>adare</em> er ein vanleg skrivefeil — prøv <em>advare</em>.'],
    [rule('typo', 50), { original: 'likr', fix: 'liker' },
      '<em>likr</em> står ikke i ordboken — kanskje du mente <em>liker</em>?',
      '<em>likr</em> står ikkje i ordboka — kanskje du meinte <em>liker</em>?'],
    [rule('typo', 50), { original: evil, fix: `"'&` },
      '<em>&lt;img src=x&gt;</em> står ikke i ordboken — kanskje du mente <em>&quot;&#39;&amp;</em>?',
      '<em>&lt;img src=x&gt;</em> står ikkje i ordboka — kanskje du meinte <em>&quot;&#39;&amp;</em>?'],
    // A word that looks like a placeholder is shown as written, never filled in.
    [rule('typo', 50), { original: '{fix}', fix: '{original}' },
      '<em>{fix}</em> står ikke i ordboken — kanskje du mente <em>{original}</em>?',
      '<em>{fix}</em> står ikkje i ordboka — kanskje du meinte <em>{original}</em>?']
  ];
  for (const [r, finding, nb, nn] of cases) {
    const text = r.explain(finding);
    assert.deepEqual([text.nb, text.nn], [nb, nn], `${r.id} ${finding.original}`);
  }
  assert.ok(!rule('gender', 10).explain({ original: 'en', fix: 'et', noun_display: evil, actualGenus: 'n' }).nb.includes('<img'));
});

test('foreign passages: windows of five with three unknown tokens are suppressed', () => {
  const bundle = fixtureBundle();
  const codeswitch = Array.from(win.__mirvelSpellRules).find((r) => r.id === 'codeswitch');
  const suppressedOf = (text) => {
    const context = { text, tokens: core.tokenize(text), vocab: bundle, lang: 'nb', suppressed: new Set() };
    codeswitch.check(context);
    return [...context.suppressed].sort((a, b) => a - b);
  };
  const text = 'Hun sa at the quick fox jumps over the lazy dog og gikk hjem.';
  assert.deepEqual(suppressedOf(text), [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
  assert.deepEqual(summary(core.check('Hun sa at the quikc fox jumps ovr the lazy dog og gikk hjem.', bundle, { lang: 'nb' })), [],
    'no typo finding inside the passage');
  assert.deepEqual(summary(core.check('Hun sa at the quick fox jumps en hus the lazy dog og gikk hjem.', bundle, { lang: 'nb' })),
    [['gender', 'en', 'et']], 'a wrong article is still reported');
  assert.deepEqual(suppressedOf('the quick fox jumps over lazy dogs'), [], 'seven tokens are never a passage');
  // the full-form lexicon makes its words known
  const known = fixtureBundle();
  known.knownWords = win.__mirvelVocabCore.buildLexicon('dog\nfox\njumps\nlazy\nquick\nthe\n');
  assert.deepEqual(suppressedOf.call(null, text).length > 0, true);
  const context = { text, tokens: core.tokenize(text), vocab: known, lang: 'nb', suppressed: new Set() };
  codeswitch.check(context);
  assert.equal(context.suppressed.size, 0);
});

test('names, acronyms and loan words are left alone', () => {
  const bundle = fixtureBundle();
  const guard = Array.from(win.__mirvelSpellRules).find((r) => r.id === 'propernoun-guard');
  const guarded = (text) => {
    const context = { text, tokens: core.tokenize(text), vocab: bundle, lang: 'nb', suppressed: new Set() };
    guard.check(context);
    return [...context.suppressed].map((i) => context.tokens[i].display);
  };
  assert.deepEqual(guarded('Vi var på weekend med NRK og Anne Grethe'), ['weekend', 'NRK', 'Anne', 'Grethe']);
  // Anne is guarded because the next token is a likely name; Grethe follows the
  // first token of the text, which is never a likely name (the fuzzy rule's own
  // proper-noun test passes over it).
  assert.deepEqual(guarded('Anne Grethe bor her'), ['Anne'], 'a name at the start followed by a name');
  assert.deepEqual(guarded('Det var fint. Anne Grethe kom'), ['Anne']);
  assert.deepEqual(guarded('Jeg traff Anne i går'), [], 'a single capitalised word is not guarded here');
  assert.deepEqual(guarded('Vi er OK'), [], 'two letters are no acronym');
});

test('fuzzy rule: skips short, known, capitalised mid-sentence and lexicon words', () => {
  const bundle = fixtureBundle();
  const fuzzy = (text, b = bundle) => summary(core.check(text, b, { lang: 'nb' })).filter((f) => f[0] === 'typo');
  assert.deepEqual(fuzzy('Jeg lik det'), [], 'valid');
  assert.deepEqual(fuzzy('Jeg lkr det'), [], 'three letters');
  assert.deepEqual(fuzzy('Jeg har Likr'), [], 'capitalised mid-sentence');
  assert.deepEqual(fuzzy('Det var bra. Likr du det'), [['typo', 'Likr', 'Liker']], 'capitalised after a full stop');
  assert.deepEqual(fuzzy('Jeg har qqqq'), [], 'no neighbour: silent');
  const withLexicon = fixtureBundle();
  withLexicon.knownWords = win.__mirvelVocabCore.buildLexicon('bord\nlikr\nvask\n');
  assert.deepEqual(fuzzy('Jeg likr det', withLexicon), [], 'a lexicon word');
  withLexicon.validWords.add('bordvas'); // a close neighbour, so only the compound test keeps it quiet
  assert.deepEqual(fuzzy('Vi har bordvask nå', fixtureBundleWith('bordvas')), [['typo', 'bordvask', 'bordvas']]);
  assert.deepEqual(fuzzy('Vi har bordvask nå', withLexicon), [], 'a compound of lexicon words');
});

test('a rule treats missing indexes as empty', () => {
  const { console } = recordingConsole();
  const quiet = loadPage(SPELL_CHECK_SCRIPTS, { console });
  assert.deepEqual(Array.from(quiet.__mirvelSpellCore.check('Vi har en hus og likr det.', {}, { lang: 'nb' })), []);
});

test('a finding carries the id and priority of the rule that made it, whatever the check wrote', () => {
  const page = loadPage(SPELL_CHECK_SCRIPTS);
  const c = page.__mirvelSpellCore;
  page.__mirvelSpellRules.length = 0;
  c.defineRule({ id: 'plain', languages: ['nb'], priority: 7,
    check: (ctx) => [{ start: ctx.tokens[0].start, end: ctx.tokens[0].end, original: ctx.tokens[0].display }] });
  c.defineRule({ id: 'claims-other', languages: ['nb'], priority: 8,
    check: (ctx) => [{ rule_id: 'typo', priority: 1, start: ctx.tokens[1].start, end: ctx.tokens[1].end }] });
  const found = Array.from(c.check('Hei du der', {}, { lang: 'nb' }), (f) => [f.rule_id, f.priority, f.start]);
  assert.deepEqual(found, [['plain', 7, 0], ['claims-other', 8, 4]]);
});
