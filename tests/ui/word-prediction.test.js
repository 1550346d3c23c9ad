import test from 'node:test';
import assert from 'node:assert/strict';
import { createWindow, loadScript, loadPage, diskFetch, hasRealData, UI_DIR } from './helpers/page.js';

// The score of one unit of a word pair's weight (1, 2 or 3).
const BIGRAM_UNIT = 70;
const entry = (display, fields = {}) => ({ word: display.toLowerCase(), display, translation: '', type: 'base', zipf: 0, ...fields });

function engineWith(entries, { freq = {}, bigrams = {}, lang = 'nb', lexicon = [], finiteVerbs = {} } = {}) {
  const win = createWindow();
  win.__mirvelVocab = {
    getWordList: () => entries,
    getFiniteVerbs: () => new Map(Object.entries(finiteVerbs)),
    getFrequency: (word) => freq[word.toLowerCase()],
    getBigrams: () => bigrams,
    getKnownWords: () => ({ has: (w) => lexicon.includes(w), isKnown: (w) => lexicon.includes(w),
      wordsStartingWith: (prefix, limit) => lexicon.filter((w) => w.startsWith(prefix)).sort().slice(0, limit) }),
    onReady: (callback) => callback()
  };
  loadScript(win, 'mirvel/prediction-engine.js');
  loadScript(win, 'mirvel/prediction-dropdown.js');
  const engine = win.__mirvelPredictionEngine;
  engine.setCurrentLang(lang);
  engine.refreshFromVocab();
  return engine;
}

// One page with the Bokmål data, shared by the tests that need it.
let realPagePromise = null;
function realPage() {
  realPagePromise ||= (async () => {
    const win = loadPage(undefined, { fetch: diskFetch(UI_DIR) });
    await win.__mirvelVocab.loadLanguage('nb');
    const engine = win.__mirvelPredictionEngine;
    engine.setCurrentLang('nb');
    engine.refreshFromVocab();
    return { win, engine };
  })();
  return realPagePromise;
}

const plain = (list) => Array.from(list, (s) => [s.display, s.type, Math.round(s.score * 100) / 100]);

test('base match score: starts with, contains, fuzzy prefix, nothing', () => {
  const engine = engineWith([]);
  const cases = [
    ['hu', 'hus', 100 + 50 * 2 / 3],
    ['hus', 'hus', 150],
    ['us', 'hus', 50],
    ['skle', 'skole', 25],
    ['skolx', 'skoler', 20], // one wrong letter, target one longer: distance 2 within m = 2
    ['skolx', 'skolebygg', 0], // longer target: distance 3
    ['sk', 'ks', 0], // fuzzy only from three characters
    ['abc', 'xyz', 0]
  ];
  for (const [query, target, expected] of cases) {
    assert.ok(Math.abs(engine.matchScore(query, target) - expected) < 1e-9, `${query} / ${target}`);
  }
  assert.equal(engine.levenshtein('kitten', 'sitting'), 3);
  assert.equal(engine.levenshtein('', 'abc'), 3);
  assert.equal(engine.sharedSuffixLen('berde', 'burde'), 3);
});

test('bounded edit distance agrees with the full one up to the bound', () => {
  const engine = engineWith([]);
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const word = () => Array.from({ length: Math.floor(next() * 7) }, () => 'abcæ'[Math.floor(next() * 4)]).join('');
  for (let i = 0; i < 2000; i++) {
    const a = word();
    const b = word();
    const max = 1 + Math.floor(next() * 2);
    const expected = Math.min(engine.levenshtein(a, b), max + 1);
    assert.equal(engine.boundedLevenshtein(a, b, max), expected, `${a} / ${b} / ${max}`);
    assert.equal(engine.queryDistance(a)(b, max, b.length), expected, `bit-parallel ${a} / ${b} / ${max}`);
    const limit = Math.floor(next() * 8);
    assert.equal(engine.queryDistance(a)(b, max, limit), Math.min(engine.levenshtein(a, b.slice(0, limit)), max + 1),
      `bit-parallel prefix ${a} / ${b} / ${max} / ${limit}`);
  }
  const long = 'abcdefghijklmnopqrstuvwxyzæøåabcdefg';
  assert.equal(engine.queryDistance(long)(long.slice(0, 34) + 'x', 2, 40), 2, 'queries beyond 32 characters');
  assert.equal(engine.queryDistance(long.slice(0, 32))(long.slice(1, 33), 2, 40), 2, 'a 32-character query');
});

test('phonetic keys per language', () => {
  const engine = engineWith([]);
  const cases = [
    ['nb', 'hjemme', 'jæmæ'], ['nb', 'jemme', 'jæmæ'], ['nb', 'deilig', 'dæylyg'], ['nb', 'dailig', 'delyg'],
    ['nn', 'kvifor', 'gvyfør'], ['fr', 'sous', 'couc'], ['fr', 'cous', 'couc'], ['fr', 'philosophie', 'filocofie'],
    ['fr', 'beaucoup', 'beaucoup'], ['es', 'llave', 'yabe'], ['es', 'yave', 'yabe'], ['es', 'hola', 'ola'],
    ['de', 'fahrrad', 'vahrrad'], ['en', 'Café', 'cafe']
  ];
  for (const [lang, word, key] of cases) assert.equal(engine.phoneticNormalize(word, lang), key, `${lang} ${word}`);
  assert.equal(engine.phoneticMatchScore('jæmæ', 'jæmæ'), 90);
  assert.equal(engine.phoneticMatchScore('æmæ', 'jæmæ'), 35);
  assert.equal(engine.phoneticMatchScore('jæmø', 'jæmæ'), 15);
  assert.equal(engine.phoneticMatchScore('jæ', 'xyz'), 0);
});

test('typo entries: kept as typo once the whole misspelling is typed, re-typed base before', () => {
  const forteler = entry('forteller', { word: 'forteler', type: 'typo', bank: 'verbbank' });
  const engine = engineWith([forteler]);
  const [whole] = engine.findSuggestions('forteler', 8);
  assert.deepEqual([whole.type, whole.score], ['typo', 150 + 150]);
  // the first letters of a misspelling are the start of correct words too
  const [start] = engine.findSuggestions('fortel', 8);
  assert.deepEqual([start.type, start.score], ['base', 100 + 50 * (6 / 8) + 30]);
  const [short] = engine.findSuggestions('fort', 8);
  assert.deepEqual([short.type, short.score], ['base', 100 + 50 * (4 / 8) + 30]);
  assert.equal(forteler.type, 'typo', 'the word-list entry itself is unchanged');
  // two or three letters are the start of too many misspellings
  assert.equal(engine.findSuggestions('for', 8).length, 0);
});

test('boosts in order, each from a minimal candidate', () => {
  const verb = entry('spise', { bank: 'verbbank' });
  const infinitive = entry('spise', { type: 'conjugation', formKey: 'infinitiv', tenseKey: null });
  const present = entry('spiser', { type: 'conjugation', formKey: 'presens', tenseKey: 'present' });
  const past = entry('spiste', { type: 'conjugation', formKey: 'preteritum', tenseKey: 'past' });
  const deForm = entry('gehe', { type: 'conjugation', pronoun: 'ich', tenseKey: 'present' });
  const noun = entry('hus', { bank: 'nounbank', genus: 'n' });
  const adjective = entry('lang', { bank: 'adjectivebank' });
  const pronoun = entry('det', { bank: 'generalbank', partOfSpeech: 'pron' });
  const nounform = entry('huset', { type: 'nounform', genus: 'n', number: 'entall', definiteness: 'bestemt' });
  const plural = entry('store', { type: 'adjform', number: 'flertall', definiteness: null });
  const superlative = entry('beste', { type: 'superlative', definiteness: 'bestemt' });
  const akk = entry('den Abend', { type: 'case', caseName: 'akkusativ' });
  const gen = entry('des Abends', { type: 'case', caseName: 'genitiv' });
  const adverb = entry('berre', { bank: 'generalbank', partOfSpeech: 'adv' });
  // Nynorsk alternative forms of "like" (main present form "liker")
  const otherPresent = entry('likar', { type: 'accepted', bank: 'verbbank' });
  const otherInfinitive = entry('lika', { type: 'accepted', bank: 'verbbank' });
  const engine = engineWith([], { finiteVerbs: { likar: 'like' } });
  const boost = (candidate, signals, query = 'x') => engine.applyBoosts(candidate, 0, query, {
    pronounContext: null, hasModalVerb: false, detectedTense: null, expectedPOS: null, genderContext: null, posStrength: 0,
    caseContext: null, previousWord: '', previousTwoWords: '', numberContext: null, definitenessContext: null, ...signals
  }).score;
  const cases = [
    ['infinitive flag, base verb', verb, { hasModalVerb: true }, 250],
    ['infinitive flag, infinitive form', infinitive, { hasModalVerb: true }, 250],
    ['infinitive flag, present form', present, { hasModalVerb: true }, 0],
    // "må berre", "kan ikkje": right after the modal only, not after "å" nor a word later
    ['adverb right after a modal', adverb, { hasModalVerb: true, previousWord: 'må' }, 250],
    ['adverb after the infinitive marker', adverb, { hasModalVerb: true, previousWord: 'å' }, 0],
    ['adverb after a modal and a subject', adverb, { hasModalVerb: true, previousWord: 'eg' }, 0],
    ['adverb without a modal', adverb, { previousWord: 'må' }, 0],
    ['other present form after a subject', otherPresent, { pronounContext: '_nb_pronoun' }, 200],
    ['other present form in a present text', otherPresent, { pronounContext: '_nb_pronoun', detectedTense: 'present' }, 200 + 60],
    ['other present form in a past text', otherPresent, { pronounContext: '_nb_pronoun', detectedTense: 'past' }, 200],
    ['other present form after a finite verb', otherPresent, { verbStands: true }, -100],
    ['other infinitive form after a subject', otherInfinitive, { pronounContext: '_nb_pronoun' }, 0],
    ['pronoun match', deForm, { pronounContext: 'ich' }, 200],
    ['pronoun match, flag set', deForm, { pronounContext: 'ich', hasModalVerb: true }, 0],
    ['Norwegian pronoun, base verb', verb, { pronounContext: '_nb_pronoun' }, 150],
    ['Norwegian pronoun, present default', present, { pronounContext: '_nb_pronoun' }, 200],
    // the text's tense only leans: present stays close behind ("har" in a story in the past)
    ['Norwegian pronoun, past text', past, { pronounContext: '_nb_pronoun', detectedTense: 'past' }, 200 + 60],
    ['Norwegian pronoun, present in a past text', present, { pronounContext: '_nb_pronoun', detectedTense: 'past' }, 200],
    // the text's tense counts only where a verb is due: after a subject
    ['tense alone', past, { detectedTense: 'past' }, 0],
    ['tense with flag', past, { detectedTense: 'past', hasModalVerb: true }, 0],
    ['tense after a subject', past, { detectedTense: 'past', pronounContext: 'ich' }, 60],
    ['noun after determiner', noun, { expectedPOS: 'noun_adj', posStrength: 2 }, 150],
    ['noun after preposition', noun, { expectedPOS: 'noun_adj', posStrength: 1 }, 50],
    // a noun right after a preposition is mostly definite ("i skogen")
    ['definite noun after preposition', nounform, { expectedPOS: 'noun_adj', posStrength: 1 }, 50 + 30],
    ['definite noun after determiner', nounform, { expectedPOS: 'noun_adj', posStrength: 2 }, 150],
    ['verb after determiner', verb, { expectedPOS: 'noun_adj', posStrength: 2 }, -100],
    ['verb after preposition', verb, { expectedPOS: 'noun_adj', posStrength: 1 }, 0],
    ['pronoun after preposition', entry('noe', { bank: 'generalbank', partOfSpeech: 'pron' }),
      { expectedPOS: 'noun_adj', posStrength: 1 }, 50],
    ['"det" after preposition, an object too', pronoun, { expectedPOS: 'noun_adj', posStrength: 1 }, 50 + 150],
    ['object pronoun after preposition', entry('meg', { bank: 'generalbank', partOfSpeech: 'pron' }),
      { expectedPOS: 'noun_adj', posStrength: 1 }, 50 + 150],
    // a finite verb stands already ("det er", "hører jeg"): no second one
    ['present form after a finite verb', present, { verbStands: true }, -100],
    ['past form after a finite verb', past, { verbStands: true }, -100],
    ['infinitive after a finite verb', infinitive, { verbStands: true }, 0],
    ['noun after a finite verb', noun, { verbStands: true }, 0],
    // "skal besøke" takes an object: no verb form follows a main verb's infinitive
    ['infinitive after a main infinitive', verb, { afterMainInfinitive: true }, -80],
    ['present form after a main infinitive', present, { afterMainInfinitive: true }, -80],
    ['noun after a main infinitive', noun, { afterMainInfinitive: true }, 0],
    ['adjective after a copula', adjective, { afterCopula: true }, 60],
    ['finite verb after a subject noun', present, { afterSubjectNoun: true }, 60],
    ['tense after a subject noun', past, { afterSubjectNoun: true, detectedTense: 'past' }, 60 + 60],
    ['infinitive after a subject noun', infinitive, { afterSubjectNoun: true }, 0],
    ['adjective form after a copula', plural, { afterCopula: true }, 60],
    ['noun after a copula', noun, { afterCopula: true }, 0],
    ['pronoun after determiner', pronoun, { expectedPOS: 'noun_adj', posStrength: 2 }, 0],
    ['gender', noun, { genderContext: 'n' }, 120],
    ['number and definiteness', nounform, { numberContext: 'entall', definitenessContext: 'bestemt' }, 130],
    ['number only in context', nounform, { numberContext: 'entall' }, 130],
    // "det fine kortet": right after "det" its adjective agrees, the noun comes later
    ['definite noun right after "det"', nounform, { numberContext: 'entall', definitenessContext: 'bestemt', adjectiveDue: true }, 0],
    // agreeing in one of the two is neither a match nor a clash
    ['definiteness matches, number differs', nounform, { numberContext: 'flertall', definitenessContext: 'bestemt' }, 0],
    ['both differ', nounform, { numberContext: 'flertall', definitenessContext: 'ubestemt' }, -80],
    ['plural adjective', plural, { numberContext: 'flertall', definitenessContext: 'bestemt' }, 130],
    // base forms are the indefinite singular: "en tur", "en lang tur"
    ['base noun, indefinite singular', noun, { numberContext: 'entall', definitenessContext: 'ubestemt' }, 130],
    ['base noun, definite context', noun, { numberContext: 'entall', definitenessContext: 'bestemt' }, 0],
    ['base adjective after en', adjective, { genderContext: 'm', numberContext: 'entall', definitenessContext: 'ubestemt' }, 120 + 130],
    ['base adjective after et', adjective, { genderContext: 'n' }, 0],
    // the definite superlative serves both numbers: "det beste", "de beste", not "en beste", "mange beste"
    ['definite superlative after det', superlative, { numberContext: 'entall', definitenessContext: 'bestemt' }, 130],
    ['definite superlative after de', superlative, { numberContext: 'flertall', definitenessContext: 'bestemt' }, 130],
    ['definite superlative after en', superlative, { numberContext: 'entall', definitenessContext: 'ubestemt' }, -80],
    ['definite superlative after mange', superlative, { numberContext: 'flertall' }, -80],
    ['German case, exact', akk, { caseContext: 'akkusativ' }, 150],
    ['German case, two-way', akk, { caseContext: 'wechsel' }, 80],
    ['German case, genitive after two-way', gen, { caseContext: 'wechsel' }, 0],
    ['frequency from the entry', entry('ord', { zipf: 3 }), {}, 60],
    ['low frequency demoted', entry('ord', { zipf: 1 }), {}, 20 - 80],
    ['unknown frequency not punished', entry('ord', { zipf: 0 }), {}, 0],
    // film dialogue overstates these words: their frequency counts two units less
    ['a word of film dialogue', entry('drepe', { zipf: 3 }), {}, 60 - 40],
    ['a form of address of film dialogue', entry('frue', { zipf: 4 }), {}, 80 - 40]
  ];
  for (const [name, candidate, signals, expected] of cases) assert.equal(boost(candidate, signals), expected, name);
});

test('bigrams: the two-word key first, then the previous word; frequency file before entry zipf', () => {
  const bra = entry('bra', { zipf: 0 });
  const engine = engineWith([bra, entry('bred')], {
    bigrams: { 'ha det': { bra: 3 }, det: { bra: 1 } },
    freq: { bra: 2 }
  });
  const score = (previousWord, previousTwoWords) =>
    engine.findSuggestions('br', 8, null, false, null, null, null, 0, null, previousWord, previousTwoWords)[0].score;
  const base = 100 + 50 * 2 / 3 + 40; // prefix score plus 20 × Zipf 2 from the frequency file
  assert.ok(Math.abs(score('det', 'ha det') - (base + 3 * BIGRAM_UNIT)) < 1e-9);
  assert.ok(Math.abs(score('det', 'si det') - (base + BIGRAM_UNIT)) < 1e-9);
  assert.ok(Math.abs(score('', '') - base) < 1e-9);
});

test('a subject behind its verb takes the pairs of the verb, not of the pronoun', () => {
  const present = (word) => entry(word, { type: 'conjugation', formKey: 'presens', tenseKey: 'present' });
  const engine = engineWith([present('har'), present('gleder'), entry('glad', { bank: 'adjectivebank' }),
    entry('jeg', { bank: 'generalbank', partOfSpeech: 'pron' })], {
    bigrams: { jeg: { gleder: 3 }, har: { glad: 3 } }, freq: { gleder: 4, glad: 4 }
  });
  const first = (text) => Array.from(engine.predict(text))[0].display;
  assert.equal(first('Jeg gl'), 'gleder', 'a subject before its verb');
  assert.equal(first('Nå har jeg gl'), 'glad', 'the verb before the subject');
});

test('candidate search: prefix bucket, phonetic pass, ordering keys, duplicates', () => {
  const list = [
    entry('hjemme', { zipf: 4 }),
    entry('jeg', { zipf: 7 }),
    entry('jemt', { zipf: 1.6 }),
    entry('hjem'),
    entry('absolutte', { type: 'adjform', number: 'flertall', zipf: 2 }),
    entry('absolutte', { type: 'adjform', number: 'entall', definiteness: 'bestemt', zipf: 2 })
  ];
  const engine = engineWith(list);
  // "je" bucket: jeg and jemt; hjemme is not in it, but "jemme" finds it phonetically
  const result = engine.findSuggestions('jemme', 8);
  // jemt: fuzzy prefix 20 plus 20 × 1.6; hjemme: phonetic 90 plus 20 × 4; hjem: phonetic jæm within one edit, 15
  assert.deepEqual(plain(result), [['hjemme', 'base', 170], ['jemt', 'base', 52], ['hjem', 'base', 15]]);
  // two characters: prefix pass only
  assert.deepEqual(plain(engine.findSuggestions('hj', 8)).map((r) => r[0]), ['hjemme', 'hjem']);
  // one display appears once, the better-ranked copy kept
  const abs = engine.findSuggestions('abs', 8, null, false, null, 'noun_adj', null, 2, null, '', '', 'flertall', null);
  assert.equal(abs.length, 1);
  assert.equal(abs[0].number, 'flertall');
  // maxResults caps the list
  assert.equal(engine.findSuggestions('hj', 1).length, 1);
});

test('ordering: score, frequency, length gap, shared suffix, then collation', () => {
  const engine = engineWith([
    entry('kattene'), entry('katter'), entry('katten'), entry('kattb'), entry('katta')
  ]);
  // katta/kattb one edit (25), katten/katter two (20); kattene is three edits from "kattx" in its first 7 letters
  const names = plain(engine.findSuggestions('kattx', 8)).map((r) => r[0]);
  assert.deepEqual(names, ['katta', 'kattb', 'katten', 'katter']);
  const suffix = engineWith([entry('abxe'), entry('abye', {}), entry('abyz')]);
  assert.deepEqual(plain(suffix.findSuggestions('ab', 8)).map((r) => r[0]), ['abxe', 'abye', 'abyz']);
  const freq = engineWith([entry('abxe'), entry('abyz', { zipf: 2 })]);
  assert.deepEqual(plain(freq.findSuggestions('ab', 8)).map((r) => r[0]), ['abyz', 'abxe']);
});

test('a suggestion below zero is still listed', () => {
  const engine = engineWith([entry('spise', { bank: 'verbbank' })]);
  const [only] = engine.findSuggestions('sp', 8, null, false, null, 'noun_adj', null, 2);
  assert.ok(only.score < 50 && only.display === 'spise');
  const low = engineWith([entry('spise', { bank: 'verbbank', zipf: 0.5 })]);
  const [negative] = low.findSuggestions('spis', 8, null, false, null, 'noun_adj', null, 2);
  assert.ok(negative.score < 0);
});

test('recent words: newest first, no repeats, at most 20, boosted, emptied on language change', () => {
  const engine = engineWith([entry('hus'), entry('hund')]);
  for (let i = 0; i < 25; i++) engine.trackRecentWord(`w${i}`);
  engine.trackRecentWord('Hund');
  engine.trackRecentWord('w24');
  const recent = Array.from(engine.getRecentWords());
  assert.equal(recent.length, 20);
  assert.deepEqual(recent.slice(0, 3), ['w24', 'hund', 'w23']);
  const [first] = engine.findSuggestions('hu', 8);
  assert.equal(first.display, 'hund');
  engine.loadRecentWords('nn');
  assert.equal(engine.getRecentWords().length, 0);
  assert.equal(engine.findSuggestions('hu', 8)[0].display, 'hus');
});

test('prediction step: short words, infinitive marker, compound proposals at the front', () => {
  const list = [
    entry('skolesekk', { bank: 'nounbank' }), entry('skolesekken', { type: 'nounform' }), entry('skolesekker', { type: 'plural' }),
    entry('sekk', { bank: 'nounbank' }), entry('spise', { bank: 'verbbank' }), entry('spill', { bank: 'nounbank' })
  ];
  const engine = engineWith(list);
  assert.equal(engine.predict('Vi s').length, 0, 'one letter with no evidence for any word: nothing');
  const afterMarker = engine.predict('Jeg liker å sp');
  assert.equal(afterMarker[0].display, 'spise');
  assert.equal(afterMarker[0].score, engine.findSuggestions('sp', 8, null, true)[0].score);

  const text = 'Min skole  sek';
  const result = Array.from(engine.predict(text));
  const compounds = result.filter((s) => s.type === 'compound');
  const hits = Array.from(engine.findSuggestions('skolesek', 3));
  assert.deepEqual(compounds.map((s) => s.display), hits.map((s) => s.display).reverse());
  assert.deepEqual(result.slice(0, 3).map((s) => s.type), ['compound', 'compound', 'compound']);
  assert.ok(compounds.every((s) => s.compoundReplaceLen === 'skole  sek'.length));
  assert.equal(compounds[2].score, hits[0].score + 300);
  assert.ok(result.length <= 8);
  assert.notEqual(result[3].type, 'compound', 'the ordinary list follows');

  engine.setCurrentLang('en');
  assert.ok(engine.predict(text).every((s) => s.type !== 'compound'), 'only Bokmål and Nynorsk');
});

test('context analysis of the text before the caret', () => {
  const engine = engineWith([
    entry('spiser', { type: 'conjugation', formKey: 'presens' }), entry('leser', { type: 'conjugation', formKey: 'presens' }),
    entry('spiste', { type: 'conjugation', formKey: 'preteritum' }),
    entry('geht', { type: 'conjugation', tenseKey: 'present' }), entry('ging', { type: 'conjugation', tenseKey: 'past' }),
    entry('stort', { type: 'adjform', genus: 'n' }), entry('fine', { type: 'adjform', number: 'flertall' }),
    entry('huset', { type: 'nounform', genus: 'n', number: 'entall', definiteness: 'bestemt' }),
    entry('bror', { bank: 'nounbank', genus: 'm' }),
    entry('var', { type: 'conjugation', formKey: 'preteritum', tenseKey: 'past' }), entry('var', { bank: 'adjectivebank' }),
    entry('broren', { type: 'nounform', genus: 'm', number: 'entall', definiteness: 'bestemt' })
  ]);
  const ctx = (text, lang = 'nb') => ({ ...engine.getTextContext(text, lang) });
  const cases = [
    ['', 'nb', { currentWord: '', previousWord: '', hasModalVerb: false, previousTwoWords: '' }],
    ['Jeg bor ', 'nb', { currentWord: '', previousWord: 'bor', previousTwoWords: 'jeg bor' }],
    ['Jeg kan ikke sp', 'nb', { currentWord: 'sp', previousWord: 'ikke', hasModalVerb: true, previousTwoWords: 'kan ikke' }],
    ['Jeg kan, sier han ', 'nb', { hasModalVerb: false }],
    ['Jeg will si', 'nb', { hasModalVerb: true }],
    // a determiner governs across an adjective, not across a comma or a noun
    ['et hus, st', 'nb', { previousWord: '', expectedPOS: null, genderContext: null, numberContext: null }],
    ['mange hus, st', 'nb', { previousWord: '', expectedPOS: null, numberContext: null, definitenessContext: null }],
    ['et stort hu', 'nb', { expectedPOS: 'noun_adj', genderContext: 'n', posStrength: 2, numberContext: 'entall' }],
    ['Vi bor i St', 'nb', { previousWord: 'i', expectedPOS: 'noun_adj', posStrength: 1, genderContext: null }],
    ['noen fine Bi', 'nb', { expectedPOS: 'noun_adj', genderContext: null, posStrength: 2, numberContext: 'flertall' }],
    // "de" after a finite verb is its subject or object, not a determiner
    ['Nå spiser de st', 'nb', { numberContext: null, definitenessContext: null }],
    // the complement of "er", "var" … across adverbs and a subject behind the verb
    ['Det var ikke så va', 'nb', { afterCopula: true }],
    ['Nå er jeg veldig gl', 'nb', { afterCopula: true }],
    ['Det var en va', 'nb', { afterCopula: false }],
    ['Det var, sa han, va', 'nb', { afterCopula: false }],
    ['Das war sehr gu', 'de', { afterCopula: false }],
    // a sentence so far of a noun and its determiner and adjectives is the subject
    ['Huset st', 'nb', { afterSubjectNoun: true }],
    ['Vi bor her. Det fine huset st', 'nb', { afterSubjectNoun: true }],
    ['Vi så huset st', 'nb', { afterSubjectNoun: false }],
    ['Huset, st', 'nb', { afterSubjectNoun: false }],
    // a possessive behind a definite noun or a family word closes the subject
    ['Broren min st', 'nb', { afterSubjectNoun: true, expectedPOS: null, genderContext: null }],
    ['Bror min st', 'nb', { afterSubjectNoun: true, expectedPOS: null }],
    ['Vi så bror min st', 'nb', { afterSubjectNoun: false, expectedPOS: null }],
    ['Vi så min st', 'nb', { expectedPOS: 'noun_adj', posStrength: 2 }],
    // a quantifier opening a clause may be its subject ("og mange har"), and a determiner still
    ['og mange st', 'nb', { afterSubjectNoun: true, numberContext: 'flertall' }],
    ['Noen st', 'nb', { afterSubjectNoun: true, expectedPOS: 'noun_adj', posStrength: 1 }],
    ['Vi så det. Alle st', 'nb', { afterSubjectNoun: true, posStrength: 1 }],
    ['Jeg har noen st', 'nb', { afterSubjectNoun: false, posStrength: 2 }],
    ['i mange st', 'nb', { afterSubjectNoun: false }],
    // "var" is an adjective too, but not between "den" and what follows here
    ['Den var st', 'nb', { numberContext: null, definitenessContext: null, afterCopula: true }],
    ['Takk for det st', 'nb', { definitenessContext: 'bestemt', adjectiveDue: true }],
    ['Takk for det fine hu', 'nb', { definitenessContext: 'bestemt', adjectiveDue: undefined }],
    ['Vi lo av de st', 'nb', { numberContext: 'flertall', definitenessContext: 'bestemt' }],
    ['die große Sch', 'de', { currentWord: 'Sch', expectedPOS: 'noun_adj', genderContext: 'f', posStrength: 2, caseContext: null }],
    ['mit dem Au', 'de', { caseContext: 'dativ', expectedPOS: 'noun_adj', genderContext: null, posStrength: 2 }],
    ['ich gehe in die Sch', 'de', { caseContext: 'wechsel', genderContext: 'f' }],
    ['die, Sch', 'de', { previousWord: '', expectedPOS: null }],
    ['Han spiser og leser og sp', 'nb', { detectedTense: 'present' }],
    ['Han spiser og spiste og sp', 'nb', { detectedTense: null }],
    ['Er geht und ging und g', 'de', { detectedTense: null }],
    ['Ça va très bi', 'fr', { currentWord: 'bi', previousWord: 'très' }],
  ];
  for (const [text, lang, expected] of cases) {
    const context = ctx(text, lang);
    for (const [key, value] of Object.entries(expected)) assert.equal(context[key], value, `${text}: ${key}`);
  }
  assert.equal(ctx('  hei du').previousTwoWords, ' hei', 'R begins with white space: the first token is empty');
  assert.equal(ctx('x  hei du').previousTwoWords, 'x hei');
  assert.equal(engine.getPronounContext('hun', 'nb'), '_nb_pronoun');
  assert.equal(engine.getPronounContext('ho', 'nn'), '_nb_pronoun');
  assert.equal(engine.getPronounContext('ho', 'nb'), null);
  assert.equal(engine.getPronounContext("j'", 'fr'), 'je');
  assert.equal(engine.getPronounContext('usted', 'es'), 'él/ella/usted');
  assert.equal(engine.getPronounContext('sie', 'de'), 'er/sie/es');
  assert.equal(engine.getPronounContext('i', 'en'), null);
});

test('after a finite verb: no second finite verb; its subject when none stands before it', () => {
  const present = (word) => entry(word, { type: 'conjugation', formKey: 'presens', tenseKey: 'present' });
  const engine = engineWith([
    present('er'), present('hører'), present('kan'), entry('kom', { type: 'conjugation', formKey: 'preteritum', tenseKey: 'past' }),
    entry('kjedelig', { bank: 'adjectivebank' }), present('får'), entry('får', { bank: 'generalbank', partOfSpeech: 'verb' }),
    entry('fuglene', { type: 'nounform', number: 'flertall', definiteness: 'bestemt' }),
    entry('var', { type: 'conjugation', formKey: 'preteritum', tenseKey: 'past' }),
    entry('gjort', { type: 'conjugation', formKey: 'perfektum_partisipp', tenseKey: 'perfect' }),
    entry('hun', { bank: 'generalbank', partOfSpeech: 'pron' }), entry('helt', { bank: 'generalbank', partOfSpeech: 'adv' }),
    entry('meg', { bank: 'generalbank', partOfSpeech: 'pron' }), entry('men', { bank: 'generalbank', partOfSpeech: 'conj' }),
    entry('deg', { bank: 'generalbank', partOfSpeech: 'pron' }), entry('dere', { bank: 'generalbank', partOfSpeech: 'pron' })
  ], { freq: { er: 7, 'hører': 4, kan: 6.9, kom: 6, kjedelig: 5.5, 'får': 5.8, fuglene: 3, var: 6.5, hun: 5.5, helt: 6,
    meg: 6.5, men: 6.4, deg: 6.3, dere: 5.9 } });
  const shown = (text) => Array.from(engine.predict(text), (s) => s.display);
  const cases = [
    ['Jeg k', ['kan', 'kom', 'kjedelig'], 'after a subject: its verb'],
    ['Det er k', ['kjedelig', 'kan', 'kom'], 'after a finite verb'],
    ['Da hører jeg k', ['kjedelig', 'kan', 'kom'], 'after a subject behind its verb'],
    ['Jeg f', ['får', 'fuglene'], 'a verb of the closed list after a subject'],
    ['Da hører jeg f', ['fuglene', 'får'], 'a verb of the closed list after a subject behind its verb'],
    ['Det er, kan hende, k', ['kan', 'kom', 'kjedelig'], 'not across a comma'],
    ['Vi har gjort det k', ['kjedelig', 'kan', 'kom'], 'a pronoun after a participle is its object'],
    ['I går var h', ['hun', 'helt', 'hører'], 'the subject behind its verb'],
    ['Han var h', ['helt', 'hun', 'hører'], 'the subject stands before the verb'],
    ['Vi var ute, h', ['helt', 'hun', 'hører'], 'no verb right before'],
    // a sentence starts with a finite verb only as a question, never with an object pronoun
    ['Det var fint. K', ['kjedelig', 'kan', 'kom'], 'a finite verb at the start of a sentence'],
    ['Det var fint. M', ['men', 'meg'], 'an object pronoun at the start of a sentence'],
    ['Det var fint. D', ['dere', 'deg'], '"dere" is a subject too'],
    ['Det var fint, m', ['meg', 'men'], 'after a comma']
  ];
  for (const [text, expected, why] of cases) assert.deepEqual(shown(text), expected, `${why}: ${text}`);

  // Norwegian word order only: a Spanish sentence may start with its verb
  const spanish = engineWith([entry('tengo', { type: 'conjugation', tenseKey: 'present' }), entry('tarde')],
    { freq: { tengo: 5, tarde: 4.8 }, lang: 'es' });
  assert.deepEqual(Array.from(spanish.predict('Hola. T'), (s) => s.display), ['tengo', 'tarde']);
});

test('tense sets follow the form key in Norwegian and the tense key elsewhere', () => {
  const list = [
    entry('spiser', { type: 'conjugation', formKey: 'presens', tenseKey: 'present' }),
    entry('spiste', { type: 'conjugation', formKey: 'preteritum', tenseKey: 'past' }),
    entry('geht', { type: 'conjugation', formKey: null, tenseKey: 'present' })
  ];
  const engine = engineWith(list, { lang: 'nb' });
  let sets = engine.getTenseSets();
  assert.deepEqual([[...sets.knownPresens], [...sets.knownPreteritum]], [['spiser'], ['spiste']]);
  engine.setCurrentLang('de');
  engine.refreshFromVocab();
  sets = engine.getTenseSets();
  assert.deepEqual([[...sets.knownPresens], [...sets.knownPreteritum]], [['spiser', 'geht'], ['spiste']]);
});

test('the prediction language starts from the settings store', () => {
  const withLoader = loadPage(['mirvel/vocab-seam-core.js', 'mirvel/vocab-loader.js', 'mirvel/prediction-engine.js', 'mirvel/prediction-dropdown.js']);
  assert.equal(withLoader.__mirvelPredictionEngine.getCurrentLang(), 'nb');
  const bare = createWindow();
  loadScript(bare, 'mirvel/prediction-engine.js');
  loadScript(bare, 'mirvel/prediction-dropdown.js');
  assert.equal(bare.__mirvelPredictionEngine.getCurrentLang(), 'en');
  assert.deepEqual(Array.from(bare.__mirvelPredictionEngine.predict('hei pa')), [], 'no vocabulary: nothing');
});

test('Bokmål data: the examples of the engine', { skip: !hasRealData('nb') && 'no Bokmål data yet' }, async (t) => {
  const { win, engine } = await realPage();
  const jemme = Array.from(engine.findSuggestions('jemme', 8)).find((s) => s.display === 'hjemme');
  assert.ok(jemme, 'hjemme found phonetically');
  const compound = Array.from(engine.predict('Vi så en fotball ka'));
  assert.equal(compound[0].type, 'compound');
  assert.ok(compound[0].display.startsWith('fotballka'));
  assert.equal(compound[0].compoundReplaceLen, 'fotball ka'.length);

  const bigrams = win.__mirvelVocab.getBigrams();
  if (!(bigrams['ha det'] && bigrams['ha det'].bra === 3)) {
    t.skip('the Bokmål bigram data lack "ha det" -> "bra"');
    return;
  }
  const find = (two) => Array.from(engine.findSuggestions('br', 400, '_nb_pronoun', false, null, null, null, 0, null, 'det', two))
    .find((s) => s.display === 'bra');
  assert.equal(find('ha det').score - find('').score,
    BIGRAM_UNIT * (3 - (bigrams.det && bigrams.det.bra ? bigrams.det.bra : 0)));
});

// The search as plainly written: every entry scored, phonetic keys computed
// per query, full edit distances. The engine's filters and caches must give
// the same list.
function plainSearch(engine, list, input, maxResults) {
  const q = input.toLowerCase();
  const lev = (a, b) => engine.levenshtein(a, b);
  const graded = (query, target, base, span, contains, fuzzy) => {
    if (target.startsWith(query)) return base + span * (query.length / target.length);
    if (target.includes(query)) return contains;
    if (query.length >= 3) {
      const m = query.length <= 4 ? 1 : 2;
      const d = lev(query, target.slice(0, query.length + m));
      if (d <= m) return fuzzy - 5 * d;
    }
    return 0;
  };
  const signals = { pronounContext: null, hasModalVerb: false, detectedTense: null, expectedPOS: null, genderContext: null,
    posStrength: 0, caseContext: null, previousWord: '', previousTwoWords: '', numberContext: null, definitenessContext: null };
  const found = [];
  const seen = new Set();
  const shortTypo = (entry) => entry.type === 'typo' && q.length <= 3;
  if (q.length >= 2) {
    list.forEach((entry, i) => {
      if (entry.word.length < 2 || entry.word.slice(0, 2) !== q.slice(0, 2)) return;
      seen.add(i);
      if (shortTypo(entry)) return;
      const score = graded(q, entry.word, 100, 50, 50, 30);
      if (score > 0) found.push(engine.applyBoosts(entry, score, q, signals));
    });
  }
  if (found.length < maxResults && q.length >= 3) {
    const qp = engine.phoneticNormalize(q);
    list.forEach((entry, i) => {
      if (seen.has(i) || shortTypo(entry)) return;
      const score = graded(qp, engine.phoneticNormalize(entry.word), 70, 20, 35, 20);
      if (score > 0) found.push(engine.applyBoosts(entry, score, q, signals));
    });
  }
  const keyed = found.map((c, order) => ({ ...c, order, freq: engine.getEffectiveFreq(c.entry) }));
  keyed.sort((a, b) => (b.score - a.score) || (b.freq - a.freq) ||
    (Math.abs(a.entry.word.length - q.length) - Math.abs(b.entry.word.length - q.length)) ||
    (engine.sharedSuffixLen(q, b.entry.word) - engine.sharedSuffixLen(q, a.entry.word)) ||
    a.entry.word.localeCompare(b.entry.word) || (a.order - b.order));
  const out = [];
  const shown = new Set();
  for (const c of keyed) {
    const key = c.entry.display.toLowerCase();
    if (shown.has(key) || out.length >= maxResults) continue;
    shown.add(key);
    out.push(`${c.entry.display}/${c.entry.type}/${c.score.toFixed(6)}`);
  }
  return out;
}

test('the optimised search gives the same list as the plain one', { skip: !hasRealData('nb') && 'no Bokmål data yet' }, async () => {
  const { win, engine } = await realPage();
  const list = win.__mirvelVocab.getWordList();
  const queries = [['jemm', 8], ['hyggli', 8], ['vanskli', 8], ['skolan', 8], ['vænner', 8], ['fotballkampe', 3],
    ['ikkesp', 3], ['sj', 8], ['aaaaaa', 8], ['informasjonen', 3]];
  for (const [query, max] of queries) {
    const got = Array.from(engine.findSuggestions(query, max), (s) => `${s.display}/${s.type}/${s.score.toFixed(6)}`);
    assert.deepEqual(got, plainSearch(engine, list, query, max), `${query} / ${max}`);
  }
});

test('before the second letter: bigram followers, words and pairs of the text, frequent words', () => {
  const list = [
    entry('skole', { bank: 'nounbank', genus: 'm' }), entry('skolen', { type: 'nounform', number: 'entall', definiteness: 'bestemt' }),
    entry('spise', { bank: 'verbbank' }), entry('spiser', { type: 'conjugation', formKey: 'presens', tenseKey: 'present' }),
    entry('bra', { bank: 'generalbank' }), entry('bare', { bank: 'generalbank' }), entry('sko', { bank: 'nounbank' }),
    entry('sykkel', { bank: 'nounbank' }), entry('kino', { bank: 'nounbank' }), entry('sykkle', { type: 'typo', display: 'sykle' })
  ];
  const bigrams = { det: { bra: 3 }, 'ha det': { bra: 3 }, på: { skolen: 2, kino: 1 } };
  const freq = { skole: 5, sko: 3, spise: 4, bare: 6, sykkel: 3.5 };
  const engine = engineWith(list, { bigrams, freq, lexicon: ['bussen'] });
  const shown = (text) => Array.from(engine.predict(text), (s) => s.display);
  const cases = [
    ['Ha det ', ['bra'], 'no letter: the bigram followers of the words before'],
    ['Vi var på ', ['skolen', 'kino'], 'no letter: the stronger follower first'],
    ['Vi var på s', ['skolen', 'skole', 'sykkel', 'sko', 'spise'],
      'one letter: followers and frequent words, ranked as usual (the definite noun first after a preposition)'],
    ['Jeg skal s', ['spise', 'skole', 'sykkel', 'sko'], 'one letter after a modal: the infinitive first'],
    ['Hei. ', [], 'no word before the space: nothing'],
    ['Hei,', [], 'no space yet: nothing'],
    ['Vi så Mikkelsen i går, og så kom Mikk', ['Mikkelsen'], 'more letters: a name of the text too'],
    ['Vi så Mikkelsen i går, og så kom M', ['Mikkelsen'], 'a name of the text that the list lacks'],
    ['Vi så en sykkle og en s', ['skole', 'sykkel', 'sko'], 'a misspelling of the text is not repeated, no verb after an article'],
    ['Han tok sykkel til kino. Så tok ', ['sykkel', 'kino'], 'words of the text, what followed the previous word first'],
    ['Han tok bussen. Så tok ', ['bussen'], 'a word of the text that the list lacks but the lexicon has']
  ];
  for (const [text, expected, why] of cases) assert.deepEqual(shown(text), expected, `${why}: ${text}`);

  // A word finished in an earlier paragraph (another text node) is offered
  // in the next one, until the recent words are emptied (language change).
  assert.deepEqual(shown('Vi tok bu'), [], 'not written yet');
  engine.predict('Han tok bussen ');
  assert.deepEqual(shown('Vi tok bu'), ['bussen'], 'written in an earlier paragraph');
  engine.loadRecentWords('nb');
  assert.deepEqual(shown('Vi tok bu'), [], 'forgotten with the recent words');
  engine.predict('Han tok bussne ');
  assert.deepEqual(shown('Vi tok bu'), [], 'a misspelling is not remembered as a word to offer');

  const next = engine.predict('Ha det ');
  assert.ok(next.every((s) => s.nextWord === true), 'no-letter suggestions are marked as next words');
  assert.ok(engine.predict('Vi var på s').every((s) => !s.nextWord));
  assert.equal(engine.predict('Vi var på ')[0].score, 100 + 2 * BIGRAM_UNIT + 50 + 30,
    'scored like any candidate: the empty start 100, bigram weight 2, a definite noun after a preposition');
});

test('the prediction step skips the compound search only when it could add nothing', { skip: !hasRealData('nb') && 'no Bokmål data yet' }, async () => {
  const { win, engine } = await realPage();
  const plainStep = (text) => {
    const c = engine.getTextContext(text, 'nb');
    const clause = engine.clauseOf(c);
    const infinitive = c.hasModalVerb || engine.INFINITIVE_MARKERS.has(c.previousWord);
    let list = Array.from(engine.findSuggestions(c.currentWord, 8, clause.pronounContext, infinitive, c.detectedTense,
      c.expectedPOS, c.genderContext, c.posStrength, c.caseContext, c.previousWord, c.previousTwoWords, c.numberContext,
      c.definitenessContext, undefined, undefined, clause));
    const joined = (c.previousWord + c.currentWord).toLowerCase();
    for (const hit of engine.findSuggestions(joined, 3)) {
      if (hit.word.startsWith(joined)) list.unshift({ ...hit, type: 'compound', score: hit.score + 300 });
    }
    list = list.slice(0, 8);
    // suggestions that only add one letter to what is typed save nothing
    const typed = c.currentWord.toLowerCase();
    list = list.filter((s) => s.type === 'compound' || !s.display.toLowerCase().startsWith(typed) ||
      s.display.length > typed.length + 1);
    return list.map((s) => `${s.display}/${s.type}/${s.score.toFixed(6)}`);
  };
  for (const text of ['Vi så en fotball ka', 'Jeg kan ikke sp', 'Han har en skole se', 'Det var et hus ve', 'ha det br']) {
    assert.deepEqual(Array.from(engine.predict(text), (s) => `${s.display}/${s.type}/${s.score.toFixed(6)}`), plainStep(text), text);
  }
});

test('swear words and slurs are never offered, though the list and the text have them', () => {
  const list = [entry('faen', { bank: 'generalbank' }), entry('familie', { bank: 'nounbank' }),
    entry('jævlig', { bank: 'adjectivebank' }), entry('jævlige', { type: 'adjform' }), entry('jakke', { bank: 'nounbank' }),
    entry('kuken', { type: 'frequent' }), entry('kulturen', { type: 'nounform' }), entry('homse', { type: 'frequent' }),
    entry('hobby', { bank: 'nounbank' })];
  const engine = engineWith(list, { freq: { faen: 6, familie: 4, jævlig: 5, jakke: 3, kuken: 4, kulturen: 3, homse: 4,
    hobby: 3 } });
  const shown = (text) => Array.from(engine.predict(text), (s) => s.display);
  for (const [text, expected] of [
    ['Vi så fa', ['familie']],
    ['Det var j', ['jakke']],
    ['Den norske ku', ['kulturen']],
    ['Han har en ho', ['hobby']],
    ['Han sa faen og jævlig. Så sa han f', ['familie']] // words of the text included
  ]) {
    assert.deepEqual(shown(text), expected, text);
  }
});

test('long words the list lacks come from the lexicon, shortest first, when the list has too few', () => {
  const list = [entry('skole', { bank: 'nounbank', genus: 'm' }), entry('skolen', { type: 'nounform' }),
    entry('skoler', { type: 'plural' }), entry('ung', { bank: 'adjectivebank' })];
  const lexicon = ['skole', 'skoledag', 'skoledagen', 'skolen', 'skoler', 'ung', 'ungdom', 'ungdomsskole',
    'ungdomsskoleelevene', 'ungdomsskolen', 'ungdomsskoler', 'jævlig'];
  const engine = engineWith(list, { freq: { skole: 5, ung: 4 }, lexicon });
  const shown = (text) => Array.from(engine.predict(text), (s) => s.display);
  for (const [text, expected, why] of [
    ['Vi går på ungdomss', ['ungdomsskole', 'ungdomsskolen', 'ungdomsskoler', 'ungdomsskoleelevene'], 'shortest first'],
    ['Vi går på sko', ['skole', 'skolen', 'skoler'], 'three letters: the list only'],
    ['Vi går på skol', ['skolen', 'skoler'], 'the list has three that fit: no lexicon words ("skole" saves nothing)'],
    ['Det var jæv', [], 'never a swear word']
  ]) {
    assert.deepEqual(shown(text).filter((w) => w.startsWith(text.split(' ').pop().toLowerCase())), expected, `${why}: ${text}`);
  }
});

test('a suggestion that only adds one letter or none to what is typed is not listed; a correction is', () => {
  const list = [entry('skole', { bank: 'nounbank' }), entry('skolen', { type: 'nounform' }),
    entry('skoler', { type: 'plural' }), entry('i', { bank: 'generalbank' }), entry('is', { bank: 'nounbank' }),
    entry('venner', { type: 'plural' })];
  const engine = engineWith(list, { freq: { skole: 5, skolen: 4, skoler: 3, i: 7, is: 3, venner: 4 }, bigrams: { bor: { i: 9 } } });
  const shown = (text) => Array.from(engine.predict(text), (s) => s.display);
  for (const [text, expected, why] of [
    ['Vi har sko', ['skole', 'skolen', 'skoler'], 'two letters or more to go'],
    ['Vi har skol', ['skolen', 'skoler'], '"skole" is one key press either way'],
    ['Vi har skole', [], 'nothing that saves a key'],
    ['Hun bor ', [], 'a one-letter next word saves nothing'],
    ['Mange venenr', ['venner'], 'a spelling correction of the same length stays']
  ]) {
    assert.deepEqual(shown(text), expected, `${why}: ${text}`);
  }
});

test('a capital typed at the start of a word stays in what the suggestions insert', () => {
  const engine = engineWith([
    entry('oslo', { type: 'frequent', zipf: 5 }), entry('osten', { type: 'nounform', zipf: 4 }),
    entry('Ostern', { type: 'base', bank: 'nounbank', zipf: 3 })
  ], { freq: { oslo: 5, osten: 4, ostern: 3 } });
  const shown = (text) => Array.from(engine.predict(text)).map((s) => s.display).sort();
  const cases = [
    ['Vi bor i Os', ['Oslo', 'Osten', 'Ostern']],
    ['Vi bor i os', ['Ostern', 'oslo', 'osten']],
    ['Vi bor i O', ['Oslo', 'Osten', 'Ostern']],
    ['Vi bor i OS', ['Ostern', 'oslo', 'osten']], // caps lock
  ];
  for (const [text, expected] of cases) assert.deepEqual(shown(text), expected, text);
  // at a sentence's start the capital says nothing: the editor capitalises whatever is taken
  assert.deepEqual(shown('Vi bor her. Os'), ['Ostern', 'oslo', 'osten']);
});
