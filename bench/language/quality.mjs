// Language-quality report of spell check and word prediction, per language,
// on correct text that the vocabulary generator never reads:
//  - texts/<lang>-tune.txt, texts/<lang>-held.txt, -held2.txt, -held3.txt:
//    school-like essays, letters, stories, reviews, factual text and
//    dialogue written for this report. Changes are tried on the "tune"
//    part; the "held" parts only check that the figures hold ("held2" and
//    "held3" were written later, each after the changes made before it).
//  - texts/<lang>-technical.txt: technical prose (how things work, written
//    like a textbook), held out like the "held" parts.
//  - the translated interface strings of LibreOffice when the Debian
//    packages libreoffice-l10n-nb/-nn are installed (as an extra part).
//  - texts/learner-<lang>.tsv: learner sentences with one rule error each,
//    beside the same sentence written right.
//
// Prints one line per figure, `name: value unit (target: ...)`, and with
// --details the words behind the figures, except the held-out learner
// sentences that were missed: a sentence read to tune a rule is held out no
// longer (--held-details prints them too).
//   node bench/language/quality.mjs [--details] [--held-details] [nb|nn ...]
import fs from 'node:fs';
import path from 'node:path';
import { ROOT, DATA_DIR, loadLanguage } from './page.mjs';
import { sentences as interfaceSentences } from './corpus.mjs';

const TEXT_DIR = path.join(ROOT, 'bench/language/texts');
const ERRORS_PER_SENTENCE = 6;
const MAX_INTERFACE_SENTENCES = 400;

// Small deterministic generator, so every run injects the same errors.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

function percent(part, whole) {
  return whole === 0 ? 0 : (100 * part) / whole;
}

function overlaps(finding, start, end) {
  return !(finding.end <= start || finding.start >= end);
}

function line(name, value, unit, target) {
  console.log(`${name}: ${value.toFixed(1)} ${unit} (target: ${target})`);
}

// ---- Texts -----------------------------------------------------------------
// Paragraphs of one text file; lines starting with # are titles.
function paragraphsOf(file) {
  return fs.readFileSync(file, 'utf8').split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
}

// The texts of a file, each (its paragraphs under one # title) as one
// string: the editor checks a student's whole text at once.
function textsOf(file) {
  const texts = [];
  for (const raw of fs.readFileSync(file, 'utf8').split('\n')) {
    const l = raw.trim();
    if (l.startsWith('#') || texts.length === 0) texts.push([]);
    if (l && !l.startsWith('#')) texts[texts.length - 1].push(l);
  }
  return texts.filter((t) => t.length > 0).map((t) => t.join('\n'));
}

function splitSentences(paragraph) {
  return paragraph.match(/[^.!?]+[.!?]*/g).map((s) => s.trim()).filter((s) => s.length > 0);
}

function textParts(lang) {
  const parts = [];
  for (const part of ['tune', 'held', 'held2', 'held3', 'technical']) {
    const file = path.join(TEXT_DIR, `${lang}-${part}.txt`);
    if (fs.existsSync(file)) parts.push({ name: part, paragraphs: paragraphsOf(file), texts: textsOf(file) });
  }
  try {
    const list = interfaceSentences(lang).slice(0, MAX_INTERFACE_SENTENCES);
    parts.push({ name: 'interface', paragraphs: list });
  } catch {
    // LibreOffice's translations are optional here.
  }
  return parts;
}

// Learner sentences: { part, type, wrong, right } with the differing spans.
function learnerSentences(lang) {
  const file = path.join(TEXT_DIR, `learner-${lang}.tsv`);
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter((l) => l && !l.startsWith('#')).map((l) => {
    const [part, type, wrong, right] = l.split('\t');
    let head = 0;
    while (head < wrong.length && wrong[head] === right[head]) head++;
    let tail = 0;
    while (tail < wrong.length - head && tail < right.length - head &&
      wrong[wrong.length - 1 - tail] === right[right.length - 1 - tail]) tail++;
    // widen both spans to whole words
    while (head > 0 && /\p{L}/u.test(wrong[head - 1])) head--;
    while (tail > 0 && /\p{L}/u.test(wrong[wrong.length - tail])) tail--;
    return { part, type, wrong, right, start: head, end: wrong.length - tail,
      fix: right.slice(head, right.length - tail) };
  });
}

// ---- False alarms ----------------------------------------------------------
// Words that are errors in the interface translation itself (checked by
// hand, texts/interface-errors.tsv): a mark on them is a right finding.
function sourceErrors(lang) {
  const file = path.join(TEXT_DIR, 'interface-errors.tsv');
  const words = new Set();
  for (const row of fs.readFileSync(file, 'utf8').split('\n')) {
    const [rowLang, word] = row.split('\t');
    if (rowLang === lang && word) words.add(word.toLowerCase());
  }
  return words;
}

// Findings on correct text; with `errors`, the words the text itself has
// wrong: a finding on one of them is counted apart, as marked.
function falseAlarms(ctx, paragraphs, errors = new Set()) {
  let tokens = 0;
  let listed = 0;
  const found = [];
  const marked = [];
  for (const text of paragraphs) {
    const words = ctx.core.tokenize(text);
    tokens += words.length;
    listed += words.filter((t) => errors.has(t.word)).length;
    for (const f of ctx.core.check(text, ctx.bundle, { lang: ctx.lang })) {
      const text = `${f.rule_id}: ${f.original} → ${f.fix}`;
      if (errors.has(f.original.toLowerCase())) marked.push(text); else found.push(text);
    }
  }
  return { tokens, found, marked, listed, rate: tokens ? (1000 * found.length) / tokens : 0 };
}

// ---- Generated misspellings ------------------------------------------------
const KEYBOARD = {
  q: 'wa', w: 'qeas', e: 'wrds', r: 'etdf', t: 'ryfg', y: 'tugh', u: 'yihj', i: 'uojk', o: 'ipkl', p: 'olå',
  å: 'pø', a: 'qwsz', s: 'awedxz', d: 'serfcx', f: 'drtgvc', g: 'ftyhbv', h: 'gyujnb', j: 'huikmn', k: 'jiolm',
  l: 'kopø', ø: 'lpåæ', æ: 'øå', z: 'asx', x: 'zsdc', c: 'xdfv', v: 'cfgb', b: 'vghn', n: 'bhjm', m: 'njk'
};
// Sound-alike spellings learners use: the right spelling -> the learner's.
const SOUND_ALIKE = [['hv', 'v'], ['hj', 'j'], ['gj', 'j'], ['skj', 'sj'], ['kj', 'sj'], ['tj', 'kj'], ['æ', 'e'],
  ['ø', 'ö'], ['å', 'o'], ['ei', 'æi'], ['au', 'æu'], ['ig', 'i'], ['lig', 'li'], ['y', 'i'], ['rd', 'r'], ['ld', 'll'],
  ['nd', 'nn'], ['gg', 'g'], ['ck', 'k'], ['sj', 'skj']];
const CONSONANTS = 'bdfgklmnprst';

const GENERATORS = {
  'keyboard neighbour': (word, next) => {
    const i = 1 + Math.floor(next() * (word.length - 1));
    const near = KEYBOARD[word[i]];
    if (!near) return null;
    return word.slice(0, i) + near[Math.floor(next() * near.length)] + word.slice(i + 1);
  },
  'dropped double consonant': (word) => {
    const m = word.match(new RegExp(`([${CONSONANTS}])\\1`));
    return m ? word.slice(0, m.index) + word.slice(m.index + 1) : null;
  },
  'doubled consonant': (word) => {
    const m = word.slice(1).match(new RegExp(`[aeiouyæøå]([${CONSONANTS}])(?![${CONSONANTS}])`));
    if (!m) return null;
    const at = 1 + m.index + 1;
    return word.slice(0, at) + word[at] + word.slice(at);
  },
  'sound-alike': (word, next) => {
    const fits = SOUND_ALIKE.filter(([a]) => word.includes(a));
    if (!fits.length) return null;
    const [a, b] = fits[Math.floor(next() * fits.length)];
    return word.replace(a, b);
  },
  'swapped letters': (word, next) => {
    const i = 1 + Math.floor(next() * (word.length - 2));
    if (word[i] === word[i + 1]) return null;
    return word.slice(0, i) + word[i + 1] + word[i] + word.slice(i + 2);
  },
  'dropped letter': (word, next) => {
    const i = 1 + Math.floor(next() * (word.length - 1));
    return word.slice(0, i) + word.slice(i + 1);
  }
};

function isKnown(ctx, word) {
  return ctx.bundle.validWords.has(word) || ctx.bundle.knownWords.isKnown(word);
}

function misspellingScores(ctx, paragraphs, seed) {
  const next = random(seed);
  const kinds = Object.keys(GENERATORS);
  const total = { tried: 0, found: 0, first: 0, three: 0 };
  const byKind = {};
  const misses = [];
  for (const paragraph of paragraphs) {
    for (const sentence of splitSentences(paragraph)) {
      const tokens = ctx.core.tokenize(sentence).filter((t, i) => t.word.length >= 4 && (i === 0 || t.display === t.word));
      if (ctx.core.check(sentence, ctx.bundle, { lang: ctx.lang }).length) continue; // a clean base only
      for (let n = 0; n < ERRORS_PER_SENTENCE && tokens.length; n++) {
        const token = tokens[Math.floor(next() * tokens.length)];
        const kind = kinds[Math.floor(next() * kinds.length)];
        const wrong = GENERATORS[kind](token.word, next);
        if (!wrong || wrong === token.word || isKnown(ctx, wrong)) continue;
        const value = ctx.core.matchCase(token.display, wrong);
        const text = sentence.slice(0, token.start) + value + sentence.slice(token.end);
        const findings = ctx.core.check(text, ctx.bundle, { lang: ctx.lang });
        const hit = findings.find((f) => overlaps(f, token.start, token.start + value.length));
        const shown = hit ? (hit.suggestions || [hit.fix]).map((s) => s.toLowerCase()) : [];
        const score = byKind[kind] || (byKind[kind] = { tried: 0, found: 0, first: 0, three: 0 });
        for (const s of [total, score]) {
          s.tried++;
          if (hit) s.found++;
          if (shown[0] === token.word) s.first++;
          if (shown.slice(0, 3).includes(token.word)) s.three++;
        }
        if (shown[0] !== token.word) misses.push(`${wrong} (${token.word}) → ${shown.slice(0, 3).join('/') || '-'}`);
      }
    }
  }
  return { total, byKind, misses };
}

// ---- Learner confusions of real words ---------------------------------------
// Each turns a correct stretch into the word learners confuse it with; the
// finding must sit on that word and give back the right one.
const SUBJECT_PRONOUNS = /^(jeg|eg|du|han|hun|ho|vi|me|de|dei|dere|dykk|man)$/;
const CONFUSIONS = {
  'og/å': (tokens, i, ctx) => tokens[i].word === 'å' && tokens[i + 1] && 'og',
  'å/og': (tokens, i, ctx) => tokens[i].word === 'og' && tokens[i + 1] &&
    ctx.bundle.finiteVerbs.has(tokens[i + 1].word) && !ctx.bundle.validWords.has('å ' + tokens[i + 1].word) && 'å',
  'hvis/vis': (tokens, i) => /^(hvis|viss)$/.test(tokens[i].word) && 'vis',
  'når/da': (tokens, i, ctx) => tokens[i].word === 'når' && tokens[i + 1] && SUBJECT_PRONOUNS.test(tokens[i + 1].word) &&
    (ctx.lang === 'nn' ? 'då' : 'da'),
  'sin/sitt': (tokens, i, ctx) => {
    const swap = { sin: 'sitt', sitt: 'sin', min: 'mitt', mitt: 'min', din: 'ditt', ditt: 'din' }[tokens[i].word];
    const next = tokens[i + 1];
    return swap && next && ctx.bundle.nounGenus.has(next.word) && !(ctx.lang === 'nb' && ctx.bundle.nounGenus.get(next.word) === 'f') &&
      !/(en|et|a|ne)$/.test(tokens[i - 1]?.word || '') && swap;
  }
};

function confusionScores(ctx, paragraphs) {
  const byType = {};
  const misses = [];
  for (const paragraph of paragraphs) {
    for (const sentence of splitSentences(paragraph)) {
      const tokens = ctx.core.tokenize(sentence);
      tokens.forEach((token, i) => {
        for (const [type, make] of Object.entries(CONFUSIONS)) {
          const wrong = make(tokens, i, ctx);
          if (!wrong) continue;
          const value = ctx.core.matchCase(token.display, wrong);
          const text = sentence.slice(0, token.start) + value + sentence.slice(token.end);
          const hit = ctx.core.check(text, ctx.bundle, { lang: ctx.lang })
            .find((f) => overlaps(f, token.start, token.start + value.length));
          const score = byType[type] || (byType[type] = { tried: 0, found: 0, right: 0 });
          score.tried++;
          if (hit) score.found++;
          if (hit && hit.fix.toLowerCase() === token.word) score.right++;
          else misses.push(`${text} → ${hit ? `${hit.rule_id}: ${hit.fix}` : 'nothing'}`);
        }
      });
    }
  }
  return { byType, misses };
}

// ---- Learner rule errors ---------------------------------------------------
// "en bok" and "ei bok" are both Bokmål: either article is a right fix for
// a feminine noun.
function rightFix(ctx, type, got, want) {
  const a = got.toLowerCase();
  const b = want.toLowerCase();
  const bokmalFeminine = new Set(['en', 'ei']);
  return a === b || (ctx.lang === 'nb' && type === 'gender' && bokmalFeminine.has(a) && bokmalFeminine.has(b));
}

function learnerScores(ctx, cases) {
  const byType = {};
  const misses = [];
  for (const c of cases) {
    const score = byType[c.type] || (byType[c.type] = { tried: 0, found: 0, right: 0, twinClean: 0 });
    score.tried++;
    const hit = ctx.core.check(c.wrong, ctx.bundle, { lang: ctx.lang }).find((f) => overlaps(f, c.start, c.end));
    if (hit) score.found++;
    if (hit && rightFix(ctx, c.type, hit.fix, c.fix)) score.right++;
    else misses.push(`${c.wrong} → ${hit ? `${hit.rule_id}: ${hit.fix}` : 'nothing'}`);
    const twin = ctx.core.check(c.right, ctx.bundle, { lang: ctx.lang });
    if (twin.length === 0) score.twinClean++;
    else misses.push(`twin "${c.right}" → ${twin.map((f) => `${f.rule_id}: ${f.original} → ${f.fix}`).join(', ')}`);
  }
  return { byType, misses };
}

// ---- Prediction ------------------------------------------------------------
const WORD_RUN = /[\p{L}\p{N}]+|[^\p{L}\p{N}]+/gu;

// As the editor inserts a taken suggestion: with a capital first letter at
// the start of a sentence or paragraph, else as suggested.
function inserted(before, suggestion) {
  const start = /^\s*$/.test(before) || /[.!?]\s*$/.test(before) || /\n\s*$/.test(before);
  return start ? suggestion.charAt(0).toUpperCase() + suggestion.slice(1) : suggestion;
}

// Keystrokes of a writer who types letter by letter and takes the intended
// word with Tab (one keystroke) as soon as `shown(before, typed, word)`
// lists it among the three rows the dropdown shows, from `fromLetters`
// typed letters on (0: right after the space, where the word is chosen with
// an arrow key and Tab). A taken word counts only when the editor would
// insert exactly the intended word.
function keystrokes(paragraphs, shown, { accepted = null, fromLetters = 2 } = {}) {
  let plain = 0;
  let typed = 0;
  for (const paragraph of paragraphs) {
    let done = '';
    for (const part of paragraph.match(WORD_RUN) || []) {
      plain += part.length;
      if (!/\p{L}/u.test(part[0])) {
        typed += part.length;
        done += part;
        continue;
      }
      let k = 0;
      for (; k < part.length; k++) {
        if (k < fromLetters) continue;
        const offered = shown(done, part.slice(0, k), part);
        if (offered.some((s) => inserted(done, s) === part)) {
          if (accepted) accepted(part);
          break;
        }
      }
      // letters, then Tab; a next word (no letter typed) is chosen with an
      // arrow key first, as Tab alone moves on to the next control there
      typed += k < part.length ? k + 1 + (k === 0 ? 1 : 0) : part.length;
      done += part;
    }
  }
  return percent(plain - typed, plain);
}

// The first three rows of the dropdown (a compound proposal takes a row
// but never stands for the next single word).
function engineShown(ctx) {
  return (before, typed) => Array.from(ctx.engine.predict(before + typed)).slice(0, 3)
    .filter((s) => s.type !== 'compound').map((s) => s.display);
}

// The three most frequent words of the frequency file that start with the
// typed letters, whatever the context.
function frequencyShown(lang) {
  const freq = JSON.parse(fs.readFileSync(path.join(DATA_DIR, `freq-${lang}.json`), 'utf8'));
  const byPrefix = new Map();
  Object.entries(freq).filter(([, v]) => typeof v === 'number').sort((a, b) => b[1] - a[1]).forEach(([word]) => {
    for (let k = 1; k <= Math.min(word.length, 8); k++) {
      const key = word.slice(0, k).toLowerCase();
      const list = byPrefix.get(key) || byPrefix.set(key, []).get(key);
      if (list.length < 3) list.push(word);
    }
  });
  return (before, typed) => byPrefix.get(typed.toLowerCase()) || [];
}

// Shows the intended word as soon as two letters are typed.
function oracleShown(before, typed, word) {
  return typed.length >= 2 ? [word] : [];
}

// ---- Report ----------------------------------------------------------------
async function report(lang, details) {
  const ctx = await loadLanguage(lang);
  ctx.lang = lang;
  const parts = textParts(lang);
  const frequencyOnly = frequencyShown(lang);
  for (const part of parts) {
    const label = `${lang} ${part.name}`;
    // whole texts, as the editor checks them; the interface strings one by one
    const alarms = falseAlarms(ctx, part.texts || part.paragraphs, part.name === 'interface' ? sourceErrors(lang) : undefined);
    line(`${label} false alarms`, alarms.rate, 'per 1000 tokens', `<= 2 per 1000 tokens, ${alarms.found.length} on ${alarms.tokens}`);
    if (details && alarms.found.length) console.log(`  ${alarms.found.join('; ')}`);
    if (part.name === 'interface') {
      line(`${label} errors of the translation marked`, percent(alarms.marked.length, alarms.listed), '%',
        `reference, ${alarms.marked.length} of ${alarms.listed} listed in texts/interface-errors.tsv`);
      if (details && alarms.marked.length) console.log(`  ${alarms.marked.join('; ')}`);
    }

    const m = misspellingScores(ctx, part.paragraphs, lang === 'nb' ? 11 : 29);
    line(`${label} misspellings found`, percent(m.total.found, m.total.tried), '%', `>= 90 %, of ${m.total.tried}`);
    line(`${label} misspellings right first`, percent(m.total.first, m.total.tried), '%', '>= 75 %');
    line(`${label} misspellings right in three`, percent(m.total.three, m.total.tried), '%', '>= 90 %');
    if (details) {
      for (const [kind, s] of Object.entries(m.byKind)) {
        console.log(`  ${kind}: found ${percent(s.found, s.tried).toFixed(0)} %, first ${percent(s.first, s.tried).toFixed(0)} %, ` +
          `three ${percent(s.three, s.tried).toFixed(0)} % of ${s.tried}`);
      }
      if (m.misses.length) console.log(`  not first: ${m.misses.join('; ')}`);
    }

    const c = confusionScores(ctx, part.paragraphs);
    for (const [type, score] of Object.entries(c.byType)) {
      line(`${label} confusion ${type} found`, percent(score.found, score.tried), '%',
        `right fix ${score.right} of ${score.tried}`);
    }
    if (details && c.misses.length) console.log(`  ${c.misses.join('\n  ')}`);

    if (part.name !== 'interface') {
      // as in the editor: a word taken with Tab becomes a recent word
      ctx.engine.loadRecentWords(lang);
      const savings = keystrokes(part.paragraphs, engineShown(ctx),
        { accepted: (word) => ctx.engine.trackRecentWord(word), fromLetters: 0 });
      const baseline = keystrokes(part.paragraphs, frequencyOnly);
      const baselineOne = keystrokes(part.paragraphs, frequencyOnly, { fromLetters: 1 });
      const oracle = keystrokes(part.paragraphs, oracleShown);
      line(`${label} prediction keystroke savings`, savings, '%',
        `>= 20 %, >= 8 points above frequency-only from one letter ${baselineOne.toFixed(1)} %`);
      line(`${label} prediction points above frequency-only from one letter`, savings - baselineOne, 'points', '>= 8');
      line(`${label} prediction frequency-only baseline`, baseline, '%', 'reference');
      line(`${label} prediction frequency-only from one letter`, baselineOne, '%', 'reference');
      line(`${label} prediction two-letter oracle`, oracle, '%', 'reference');
    }
  }

  const cases = learnerSentences(lang);
  for (const part of ['tune', 'held']) {
    const l = learnerScores(ctx, cases.filter((c) => c.part === part));
    const all = { tried: 0, found: 0, right: 0, twinClean: 0 };
    for (const [type, s] of Object.entries(l.byType)) {
      line(`${lang} ${part} learner ${type} found`, percent(s.found, s.tried), '%', `>= 90 %, right fix ${s.right} of ${s.tried}`);
      line(`${lang} ${part} learner ${type} correct twin clean`, percent(s.twinClean, s.tried), '%', '100 %');
      for (const key of Object.keys(all)) all[key] += s[key];
    }
    line(`${lang} ${part} learner all found`, percent(all.found, all.tried), '%', `>= 90 %, of ${all.tried}`);
    line(`${lang} ${part} learner all right fix first`, percent(all.right, all.tried), '%', '>= 75 %');
    line(`${lang} ${part} learner all correct twins flagged`, all.tried - all.twinClean, 'sentences', '0');
    if (details && l.misses.length && (part === 'tune' || args.includes('--held-details'))) {
      console.log(`  ${l.misses.join('\n  ')}`);
    }
  }
}

const args = process.argv.slice(2);
const details = args.includes('--details');
const languages = args.filter((a) => !a.startsWith('--'));
for (const lang of languages.length ? languages : ['nb', 'nn']) {
  await report(lang, details).catch((err) => {
    console.error(`${lang}: ${err.stack || err.message}`);
    process.exitCode = 1;
  });
}
