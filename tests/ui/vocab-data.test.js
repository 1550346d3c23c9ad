// The generated lexicons are binary-searched as one string by the loader, so
// their order must be exactly JavaScript's default sort order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const dataDir = new URL('../../ui/mirvel/data/', import.meta.url);

function lexicon(lang) {
  const text = readFileSync(new URL(`lexicon-${lang}.txt`, dataDir), 'utf8');
  assert.ok(text.endsWith('\n'), 'trailing newline');
  return text.slice(0, -1).split('\n');
}

function has(words, w) {
  let lo = 0, hi = words.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (words[mid] === w) return true;
    if (words[mid] < w) lo = mid + 1; else hi = mid - 1;
  }
  return false;
}

for (const lang of ['nb', 'nn']) {
  test(`lexicon-${lang} is unique, NFC, lower case and in default sort order`, () => {
    const words = lexicon(lang);
    assert.ok(words.length > 100000);
    for (let i = 1; i < words.length; i++) {
      if (!(words[i - 1] < words[i])) assert.fail(`order broken at ${words[i - 1]} / ${words[i]}`);
    }
    const sample = words.filter((_, i) => i % 997 === 0);
    for (const w of sample) {
      assert.equal(w, w.normalize('NFC'));
      assert.equal(w, w.toLowerCase());
    }
  });
}

test('Bokmål lexicon knows the forms of like and not the misspelling likr', () => {
  const words = lexicon('nb');
  for (const w of ['liker', 'like', 'likt', 'lik', 'gikk', 'fotballkamp', 'bøkene']) assert.ok(has(words, w), w);
  for (const w of ['likr', 'adare', 'komer']) assert.ok(!has(words, w), w);
});

test('Nynorsk lexicon knows Nynorsk forms', () => {
  const words = lexicon('nn');
  for (const w of ['ikkje', 'korleis', 'kyrkja', 'skreiv']) assert.ok(has(words, w), w);
});

// Bokmål frequencies carried into Nynorsk must not pass from a common word to a
// rare homograph's form ("meg" is also the past of "mige": "meig").
test('Nynorsk ranking gives common Nynorsk forms, not rare homographs, the carried frequencies', () => {
  const ranking = JSON.parse(readFileSync(new URL('freq-rank-nn.json', dataDir), 'utf8'));
  const common = (w) => (ranking[w] || 0) >= 4.5;
  for (const w of ['nokre', 'skulen', 'synest', 'gong']) assert.ok(common(w), `${w} ranks as common`);
  for (const w of ['meig', 'seig', 'fór', 'alne', 'ellar', 'detta']) assert.ok(!common(w), `${w} ranks as rare`);
});

// The ranking files raise the words pupils write more than film dialogue
// does, and hold no names: they are lower-case, and a name offered in lower
// case would be inserted wrong.
test('ranking files raise school words and leave names out', () => {
  for (const [lang, schoolWords, names] of [
    ['nb', ['elevene', 'leksene', 'dessuten'], ['oslo', 'norge', 'jonas']],
    ['nn', ['elevane', 'skulen', 'fleire'], ['oslo', 'noreg', 'maja']],
  ]) {
    const ranking = JSON.parse(readFileSync(new URL(`freq-rank-${lang}.json`, dataDir), 'utf8'));
    const plain = JSON.parse(readFileSync(new URL(`freq-${lang}.json`, dataDir), 'utf8'));
    for (const w of schoolWords) assert.ok(ranking[w] > (plain[w] || 0), `${lang}: ${w} ranks above its subtitle value`);
    for (const w of names) assert.ok(!(w in ranking), `${lang}: the name ${w} stays out`);
  }
});
