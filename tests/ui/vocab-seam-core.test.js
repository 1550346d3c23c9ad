import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, readJson } from './helpers/page.js';

const FIXTURES = 'tests/ui/fixtures/mirvel/data';
const win = loadPage(['mirvel/vocab-seam-core.js']);
const { buildIndexes, buildLexicon } = win.__mirvelVocabCore;

function build(lang, { withExtras = false } = {}) {
  return buildIndexes({
    raw: readJson(`${FIXTURES}/${lang}.json`),
    freq: withExtras ? readJson(`${FIXTURES}/freq-${lang}.json`) : null,
    bigrams: withExtras ? readJson(`${FIXTURES}/bigrams-${lang}.json`) : null,
    lang
  });
}

const summary = (list) => Array.from(list, (e) => `${e.type}:${e.word}`);

test('word list: banks in fixed order, entries in file order, types in fixed order per entry', () => {
  const { wordList } = build('nb');
  assert.deepEqual(summary(wordList), [
    'base:advare', 'typo:adare', 'typo:avdare', 'conjugation:å advare', 'conjugation:advarer',
    'conjugation:advarte', 'conjugation:advart', 'conjugation:advar',
    'base:avslutte', 'conjugation:å avslutte, å fullføre',
    'base:gå', 'conjugation:å gå', 'conjugation:går', 'conjugation:gikk', 'conjugation:gått', 'conjugation:gå',
    'base:spise', 'conjugation:å spise', 'conjugation:spiser', 'conjugation:spiste', 'conjugation:spist', 'conjugation:spis',
    // nounbank; the entry without `word` contributes nothing, the rest of the bank is read
    'base:hus', 'typo:huss', 'nounform:huset', 'nounform:husene', 'plural:hus',
    'base:bok', 'typo:bokk', 'nounform:bøker', 'nounform:boka', 'nounform:bøkene', 'plural:bøker',
    'base:husk', 'typo:huss', 'nounform:husker', 'nounform:husken', 'nounform:huskene', 'plural:husker',
    'base:huske', 'nounform:husker', 'nounform:huska', 'nounform:huskene', 'plural:husker',
    'base:fotballkamp', 'accepted:fotball-kamp', 'nounform:fotballkamper', 'nounform:fotballkampen', 'nounform:fotballkampene',
    'base:stor', 'comparative:større', 'superlative:størst', 'superlative:største', 'adjform:stort', 'adjform:store', 'adjform:store',
    'base:ærlig', 'accepted:aerlig', 'comparative:mer ærlig', 'superlative:mest ærlig',
    'base:og', 'base:oslo', 'typo:oslo',
    'base:arabisk', 'translation:arabic (language)',
    'base:amerikaner', 'translation:american', 'nationalityform:amerikanere', 'nationalityform:amerikaneren',
    'nationalityform:amerikanerne'
  ]);
});

test('word list entries carry the fields of their type', () => {
  const { wordList } = build('nb');
  const find = (type, word) => wordList.find((e) => e.type === type && e.word === word);
  const cases = [
    ['base', 'advare', { display: 'advare', translation: '', bank: 'verbbank', genus: null, zipf: 2 }],
    ['base', 'hus', { genus: 'n', bank: 'nounbank' }],
    ['base', 'gå', { zipf: 0 }],
    ['base', 'bok', { zipf: 0 }],
    ['base', 'amerikaner', { genus: null, bank: 'nationalitiesbank', translation: 'American' }],
    ['typo', 'adare', { display: 'advare', baseWord: 'advare', bank: 'verbbank', translation: '' }],
    ['conjugation', 'advarte', { translation: 'advare (preteritum)', formKey: 'preteritum', pronoun: null, tenseKey: 'past', baseWord: 'advare' }],
    ['conjugation', 'å advare', { formKey: 'infinitiv', tenseKey: null }],
    ['conjugation', 'advart', { tenseKey: 'perfect' }],
    ['nounform', 'huset', { translation: 'hus (bestemt entall)', number: 'entall', definiteness: 'bestemt', genus: 'n', bank: 'nounbank' }],
    ['plural', 'bøker', { translation: 'bok (flertall)', genus: 'f' }],
    ['accepted', 'aerlig', { display: 'aerlig', translation: 'ærlig ()', bank: 'adjectivebank' }],
    ['adjform', 'stort', { translation: 'stor (noytrum)', genus: 'n', number: 'entall', definiteness: 'ubestemt' }],
    ['comparative', 'større', { translation: 'stor (komparativ)' }],
    ['superlative', 'største', { translation: 'stor (superlativ bestemt)', definiteness: 'bestemt', baseWord: 'stor' }],
    ['translation', 'arabic (language)', { display: 'Arabic (language)', translation: 'arabisk' }],
    ['nationalityform', 'amerikanerne', { translation: 'amerikaner (flertall bestemt)', genus: null }]
  ];
  for (const [type, word, fields] of cases) {
    const entry = find(type, word);
    assert.ok(entry, `${type}:${word} missing`);
    for (const [key, value] of Object.entries(fields)) {
      assert.equal(entry[key], value, `${type}:${word}.${key}`);
    }
  }
  const store = wordList.filter((e) => e.type === 'adjform' && e.word === 'store');
  assert.deepEqual(Array.from(store, (e) => [e.number, e.definiteness]), [['flertall', null], ['entall', 'bestemt']]);
  assert.ok(!('bank' in find('conjugation', 'advarer')), 'inflected forms carry no bank');
  assert.ok(!('baseWord' in find('translation', 'american')));
});

test('lookup indexes: counts, winners and the infinitive marker', () => {
  const idx = build('nb', { withExtras: true });
  assert.equal(idx.wordList.length, 70);
  // misspelling listed under two headwords: the later entry wins
  assert.equal(idx.typoFix.get('huss'), 'husk');
  assert.equal(idx.typoFix.get('adare'), 'advare');
  // a word that is both a misspelling and a form is in both indexes
  assert.ok(idx.validWords.has('oslo') && idx.typoFix.has('oslo'));
  assert.ok(!idx.validWords.has('adare'));
  assert.ok(idx.validWords.has('å advare') && idx.validWords.has('advare'));
  assert.ok(idx.validWords.has('avslutte, å fullføre'), 'the rest after "å " of a multi-verb infinitive');
  // first occurrence order
  assert.deepEqual([...idx.validWords].slice(0, 4), ['advare', 'å advare', 'advarer', 'advarte']);
  // a form given by two nouns keeps the first gender
  assert.equal(idx.nounGenus.get('husker'), 'm');
  assert.equal(idx.nounGenus.get('huska'), 'f');
  assert.equal(idx.nounGenus.get('bøker'), 'f');
  assert.equal(idx.nounGenus.has('amerikaner'), false);
  assert.equal(idx.nounGenus.size, 17);
  assert.ok(idx.compoundNouns.has('fotballkamp') && idx.compoundNouns.has('fotball-kamp'));
  assert.ok(!idx.compoundNouns.has('huss') && !idx.compoundNouns.has('stor'));
  assert.equal(idx.compoundNouns.size, 18);
  assert.deepEqual(Array.from(idx.verbInfinitive, ([k, v]) => [k, v]).filter(([w]) => /^(å gå|gikk|gå|spiser|å avslutte, å fullføre)$/.test(w)),
    [['å avslutte, å fullføre', 'avslutte'], ['å gå', 'gå'], ['gikk', 'gå'], ['spiser', 'spise']]);
  assert.equal(idx.verbInfinitive.size, 15);
  assert.deepEqual(Array.from(idx.freq, ([k, v]) => [k, v]), [['og', 7.55], ['det', 7.36], ['hus', 5.1], ['huset', 4.2], ['virkelihet', 0.01]]);
});

test('a verb\'s other present form is finite, also where it is a noun besides; other accepted forms are not', () => {
  const raw = {
    verbbank: {
      spele_verb: { word: 'spele', type: 'verb', acceptedForms: ['spelar', 'spela'],
        conjugations: { presens: { former: { infinitiv: 'å spela', presens: 'speler', preteritum: 'spelte' } } } }
    },
    nounbank: { spelar_noun: { word: 'spelar', type: 'noun', genus: 'm' } }
  };
  const idx = buildIndexes({ raw, lang: 'nn' });
  assert.equal(idx.finiteVerbs.get('speler'), 'spele');
  assert.equal(idx.finiteVerbs.get('spelar'), 'spele');
  assert.equal(idx.finiteVerbs.has('spela'), false, 'the a-infinitive is no finite form');
  assert.equal(idx.nounGenus.get('spelar'), 'm');
});

test('bigrams: keys lower-cased and merged with the larger weight; metadata and empty keys handled', () => {
  const { bigrams } = build('nb', { withExtras: true });
  assert.deepEqual(Object.keys(bigrams), ['god', 'tom', 'ha det']);
  assert.deepEqual({ ...bigrams.god }, { dag: 3, morgen: 2, kveld: 1, natt: 1, helg: 2 });
  assert.deepEqual({ ...bigrams.tom }, {});
  assert.equal(bigrams['ha det'].bra, 3);
});

test('ranking frequencies lie over the frequency file for prediction only; spell check keeps the file', () => {
  const raw = readJson(`${FIXTURES}/nn.json`);
  const freq = readJson(`${FIXTURES}/freq-nn.json`);
  const rankFreq = readJson(`${FIXTURES}/freq-rank-nn.json`);
  const knownWords = buildLexicon('bok\neg\nikkje\nnokre\nnoreg\n');
  const idx = buildIndexes({ raw, freq, rankFreq, knownWords, lang: 'nn' });
  // word: [frequency file, ranking], as the indexes hold them (keys lower-cased)
  const cases = { eg: [7.59, undefined], bok: [4.1, 4.8], nokre: [undefined, 5.44], noreg: [undefined, 4.6] };
  for (const [word, [spelling, ranking]] of Object.entries(cases)) {
    assert.equal(idx.freq.get(word), spelling, `${word} in the frequency file`);
    assert.equal(idx.rankFreq.get(word), ranking, `${word} in the ranking`);
  }
  // a word only the ranking holds is offered like any frequent word of the lexicon, never made valid
  const frequent = Array.from(idx.wordList.filter((e) => e.type === 'frequent'), (e) => `${e.word}:${e.zipf}`);
  assert.deepEqual(frequent.sort(), ['nokre:5.44', 'noreg:4.6']);
  assert.equal(idx.validWords.has('nokre'), false);

  const plain = buildIndexes({ raw, freq, knownWords, lang: 'nn' });
  assert.equal(plain.rankFreq, null, 'without a ranking file prediction reads the frequency file');
  assert.equal(plain.wordList.filter((e) => e.type === 'frequent').length, 0);
});

test('without inputs: empty list, empty freq, null bigrams', () => {
  const idx = buildIndexes({ raw: null, freq: null, bigrams: null, lang: 'nb' });
  assert.equal(idx.wordList.length, 0);
  assert.equal(idx.freq.size, 0);
  assert.equal(idx.bigrams, null);
  assert.equal(idx.validWords.size, 0);
});

test('other languages: English, Spanish and German field shapes', () => {
  assert.deepEqual(summary(build('en').wordList), [
    'base:go', 'translation:gå', 'conjugation:go', 'conjugation:go', 'conjugation:goes', 'conjugation:go', 'conjugation:go',
    'conjugation:went', 'conjugation:gone', 'conjugation:going',
    'base:advice', 'translation:råd', // uncountable: no plural
    'base:child', 'translation:barn', 'plural:children',
    'base:good', 'translation:god', 'comparative:better', 'superlative:best',
    'base:ability; skill', 'translation:evne'
  ]);
  const en = build('en').wordList;
  assert.ok(en.filter((e) => e.type === 'conjugation').every((e) => e.tenseKey == null && e.formKey == null));
  assert.equal(en.find((e) => e.word === 'going').translation, 'go (-ing)');
  assert.equal(en.find((e) => e.word === 'gone').translation, 'go (past participle)');

  const es = build('es').wordList;
  assert.deepEqual(summary(es), [
    'base:hablar', 'translation:snakke', 'conjugation:hablo', 'conjugation:hablas', 'conjugation:hablé', 'conjugation:hablado',
    'base:bueno', 'translation:god', 'comparative:mejor', 'superlative:el mejor',
    'base:a tiempo', 'comparative:más a tiempo'
  ]);
  assert.deepEqual(Array.from(es.slice(2, 5), (e) => [e.tenseKey, e.pronoun, e.formKey]),
    [['present', null, null], ['present', null, null], ['past', null, null]]);

  const de = build('de').wordList;
  assert.deepEqual(summary(de), [
    'base:abbiegen', 'translation:svinge av', 'conjugation:biege ab', 'conjugation:biegst ab', 'conjugation:biegt ab',
    'conjugation:bin abgebogen', 'conjugation:abgebogen',
    'base:abend', 'translation:kveld', 'case:ein abend', 'case:der abend', 'case:einen abend', 'case:den abend', 'case:die abende',
    'nounform:ein abend', 'nounform:abende', 'nounform:der abend', 'nounform:die abende', 'plural:die abende',
    'base:leute', 'nounform:die leute'
  ]);
  const biegt = de.find((e) => e.word === 'biegt ab');
  assert.deepEqual([biegt.pronoun, biegt.formKey, biegt.tenseKey], ['er/sie/es', null, 'present']);
  assert.equal(de.find((e) => e.word === 'bin abgebogen').tenseKey, 'perfect');
  const den = de.find((e) => e.word === 'den abend');
  assert.deepEqual([den.caseName, den.genus, den.translation], ['akkusativ', 'm', 'Abend (akkusativ singular)']);
  assert.equal(buildIndexes({ raw: readJson(`${FIXTURES}/de.json`), lang: 'de' }).nounGenus.get('leute'), 'pl');
});

test('lexicon: binary search over the sorted text; compounds of four-letter parts with or without a linking letter', () => {
  const lexicon = buildLexicon('arbeid\nbil\nbok\ndag\nfotball\nfull\ngutt\nhus\nkamp\nklubb\nlønn\nsekk\nskir\nskole\nstor\nvask\nver\nære\n');
  assert.equal(lexicon.size, 18);
  const cases = [
    ['bil', true, true], ['ære', true, true], ['a', false, false], ['zzz', false, false], ['hu', false, false],
    ['fotballkamp', false, true], ['skolesekk', false, true], ['arbeidsdag', false, false],
    ['gutteklubb', false, true], ['fotballskolesekk', false, true], ['skolessekk', false, false],
    ['skolexsekk', false, false], ['fotballkam', false, false],
    ['bilvask', false, false], // parts of three letters are too short
    ['skirver', false, false], // a misspelling of "skriver" that splits into two short words
    ['fulllønn', false, false] // three equal letters at the junction
  ];
  assert.equal(buildLexicon('a\nb').has('b'), true, 'last line without newline');
  // prefixes: what the suggestion search prunes its edits with
  for (const [prefix, expected] of [['sko', true], ['skole', true], ['skoler', false], ['æ', true], ['ø', false],
    ['a', true], ['zz', false]]) {
    assert.equal(lexicon.hasPrefix(prefix), expected, prefix);
  }
  assert.equal(buildLexicon('').hasPrefix('a'), false);
  assert.equal(buildLexicon('').isKnown('bil'), false);
  assert.throws(() => buildLexicon('bok\nbil\n'), /not sorted/);
  assert.throws(() => buildLexicon('bil\nbil\n'), /not sorted/);
  // UTF-16 order, not locale order: "å" (U+00E5) sorts after "z"
  assert.ok(buildLexicon('zebra\nål\n').has('ål'));
});

test('lexicon: the fetched bytes (ArrayBuffer or a view) are searched as UTF-8, letters beyond ASCII included', () => {
  const text = 'bil\nbok\nfot\nfotball\nkamp\nskole\nål\nårstid\nære\nøl\n';
  const bytes = new TextEncoder().encode(text);
  const view = new Uint8Array(bytes.length + 4);
  view.set(bytes, 2); // a view that does not start at its buffer's start
  for (const [name, data] of [['ArrayBuffer', bytes.buffer], ['view', view.subarray(2, 2 + bytes.length)]]) {
    const lexicon = buildLexicon(data);
    assert.equal(lexicon.size, 10, name);
    for (const [word, known] of [['ære', true], ['øl', true], ['ål', true], ['årstid', true], ['å', false],
      ['fot', true], ['fo', false], ['fotballkamp', true], ['årstidskamp', true], ['æra', false]]) {
      assert.equal(lexicon.isKnown(word), known, `${name}: ${word}`);
    }
    assert.equal(lexicon.hasPrefix('års'), true, name);
    assert.equal(lexicon.hasPrefix('øla'), false, name);
    assert.deepEqual([...lexicon.wordsStartingWith('fot', 5)], ['fot', 'fotball'], name);
    assert.deepEqual([...lexicon.wordsStartingWith('å', 1)], ['ål'], `${name}: at most the limit`);
    assert.deepEqual([...lexicon.wordsStartingWith('øy', 5)], [], name);
  }
  assert.throws(() => buildLexicon(new TextEncoder().encode('ære\nål\n')), /not sorted/);
});
