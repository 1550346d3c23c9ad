// Language-quality report (run by hand through bench/language-quality).
//
// On correct Bokmål and Nynorsk text the vocabulary generator did not read:
//  1. false alarms of spell check per 1,000 tokens;
//  2. for five kinds of learner error injected into that text one at a time,
//     the share found (a finding of the right rule on the error) and the
//     share whose first suggestion restores the original;
//  3. keystroke savings of word prediction for a writer who takes a
//     suggestion with Tab whenever the intended word is among the three shown.
import fs from 'node:fs';
import path from 'node:path';
import { ROOT, loadLanguage } from './page.mjs';
import { sentences } from './corpus.mjs';

const TARGETS = { falseAlarms: 2, found: 85, rightFirst: 75, savings: 35 };
const SENTENCES_PER_PARAGRAPH = 8;
const MAX_INJECTIONS = 400;
const PREDICTION_WORDS = 1500;

const ARTICLES = { nb: { m: 'en', f: 'ei', n: 'et' }, nn: { m: 'ein', f: 'ei', n: 'eit' } };
const WRONG_ARTICLE = { nb: { m: 'et', f: 'et', n: 'en' }, nn: { m: 'eit', f: 'eit', n: 'ein' } };
const MODALS = new Set('kan kunne kunna må måtte vil ville skal skulle bør burde får fikk fekk'.split(' '));
const NEVER_IN_COMPOUND = new Set(('i på av til med for om er og å at som en ei et ein eit det den de dei du jeg eg ' +
  'han hun ho vi dere dykk meg deg oss dem seg min din sin vår ikke ikkje nei ja stor').split(' '));
// A word of this standard -> the word of the other standard a learner might write.
const OTHER_STANDARD = {
  nb: { jeg: 'eg', hun: 'ho', ikke: 'ikkje', bare: 'berre', noen: 'nokon', noe: 'noko', mye: 'mykje', hva: 'kva',
    hvordan: 'korleis', hvem: 'kven', hvorfor: 'kvifor', 'være': 'vere', hjem: 'heim', 'nå': 'no', sammen: 'saman',
    'gjøre': 'gjere', mener: 'meiner', sier: 'seier', vet: 'veit', 'gjør': 'gjer', hjemme: 'heime' },
  nn: { eg: 'jeg', ho: 'hun', ikkje: 'ikke', berre: 'bare', nokon: 'noen', noko: 'noe', mykje: 'mye', kva: 'hva',
    korleis: 'hvordan', kven: 'hvem', kvifor: 'hvorfor', vere: 'være', heim: 'hjem', no: 'nå', saman: 'sammen',
    gjere: 'gjøre', meiner: 'mener', seier: 'sier', veit: 'vet', gjer: 'gjør', heime: 'hjemme', vore: 'vært' }
};

// Small deterministic generator, so every run injects the same errors.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

function paragraphs(list) {
  const out = [];
  for (let i = 0; i < list.length; i += SENTENCES_PER_PARAGRAPH) out.push(list.slice(i, i + SENTENCES_PER_PARAGRAPH).join(' '));
  return out;
}

function percent(part, whole) {
  return whole === 0 ? 0 : (100 * part) / whole;
}

function replaceSpan(text, start, end, value) {
  return text.slice(0, start) + value + text.slice(end);
}

function isKnown(word, bundle) {
  return bundle.validWords.has(word) || bundle.knownWords.has(word);
}

function overlaps(finding, start, end) {
  return !(finding.end <= start || finding.start >= end);
}

// ---- False alarms ----------------------------------------------------------
function falseAlarms(ctx, texts) {
  let tokens = 0;
  const byRule = new Map();
  const words = new Map();
  const clean = [];
  for (const text of texts) {
    tokens += ctx.core.tokenize(text).length;
    const findings = ctx.core.check(text, ctx.bundle, { lang: ctx.lang });
    clean.push(findings);
    for (const f of findings) {
      const key = `${f.rule_id}/${f.priority}`;
      byRule.set(key, (byRule.get(key) || 0) + 1);
      const word = `${f.original} → ${f.fix}`;
      words.set(word, (words.get(word) || 0) + 1);
    }
  }
  const total = [...byRule.values()].reduce((a, b) => a + b, 0);
  return { tokens, total, byRule, words, clean };
}

// ---- Error injection -------------------------------------------------------
// Each injector returns candidate edits of one text: { start, end, value, expect }
// where expect(finding) says whether the first suggestion restores the text.
function genderEdits(ctx, text, tokens) {
  const edits = [];
  const table = ARTICLES[ctx.lang];
  for (let i = 0; i + 1 < tokens.length; i++) {
    const article = tokens[i];
    const genus = ctx.bundle.nounGenus.get(tokens[i + 1].word);
    if (!genus || !Object.values(table).includes(article.word) || !table[genus]) continue;
    const correct = new Set([table[genus]]);
    if (ctx.lang === 'nb' && genus === 'f') correct.add('en');
    if (!correct.has(article.word)) continue;
    const wrong = ctx.core.matchCase(article.display, WRONG_ARTICLE[ctx.lang][genus]);
    edits.push({ start: article.start, end: article.end, value: wrong, rule: 'gender',
      expect: (f) => correct.has(f.fix.toLowerCase()) });
  }
  return edits;
}

function presentForms(ctx) {
  if (ctx.presentOf) return ctx.presentOf;
  const map = new Map();
  for (const entry of ctx.vocab.getWordList()) {
    if (entry.type !== 'conjugation' || entry.formKey !== 'presens') continue;
    const infinitive = String(entry.baseWord).toLowerCase();
    if (!map.has(infinitive) && ctx.bundle.verbInfinitive.get(entry.word) === infinitive && entry.word !== infinitive) {
      map.set(infinitive, entry.word);
    }
  }
  ctx.presentOf = map;
  return map;
}

function modalEdits(ctx, text, tokens) {
  const edits = [];
  const present = presentForms(ctx);
  for (let i = 1; i < tokens.length; i++) {
    if (!MODALS.has(tokens[i - 1].word)) continue;
    const verb = tokens[i];
    const finite = present.get(verb.word);
    if (!finite || !ctx.bundle.validWords.has('å ' + verb.word)) continue;
    edits.push({ start: verb.start, end: verb.end, value: ctx.core.matchCase(verb.display, finite), rule: 'modal_form',
      expect: (f) => f.fix.toLowerCase() === verb.word });
  }
  return edits;
}

function splitPoint(ctx, word) {
  for (let cut = 2; cut <= word.length - 2; cut++) {
    const head = word.slice(0, cut);
    const tail = word.slice(cut);
    if (NEVER_IN_COMPOUND.has(head) || NEVER_IN_COMPOUND.has(tail)) continue;
    const headKnown = isKnown(head, ctx.bundle) || (/[se]$/.test(head) && isKnown(head.slice(0, -1), ctx.bundle));
    if (headKnown && isKnown(tail, ctx.bundle)) return cut;
  }
  return 0;
}

function compoundEdits(ctx, text, tokens) {
  const edits = [];
  for (const token of tokens) {
    if (token.word.length < 6 || !ctx.bundle.compoundNouns.has(token.word)) continue;
    const cut = splitPoint(ctx, token.word);
    if (!cut) continue;
    const value = token.display.slice(0, cut) + ' ' + token.display.slice(cut);
    edits.push({ start: token.start, end: token.end, value, rule: 'sarskriving',
      expect: (f) => f.fix.toLowerCase() === token.word });
  }
  return edits;
}

function otherStandardEdits(ctx, text, tokens) {
  const table = OTHER_STANDARD[ctx.lang];
  return tokens.filter((t) => Object.hasOwn(table, t.word)).map((t) => ({
    start: t.start, end: t.end, value: ctx.core.matchCase(t.display, table[t.word]), rule: 'dialect-mix',
    expect: (f) => f.fix.toLowerCase() === t.word
  }));
}

// Learner misspellings of one word, most likely first.
function misspellings(word) {
  const out = [];
  const add = (value) => { if (value !== word && !out.includes(value)) out.push(value); };
  const pairs = [['hv', 'v'], ['hj', 'j'], ['gj', 'j'], ['skj', 'sj'], ['kj', 'sj'], ['æ', 'e'], ['ø', 'o'], ['å', 'o'],
    ['ei', 'e'], ['au', 'ø'], ['y', 'i']];
  for (const [a, b] of pairs) if (word.includes(a)) add(word.replace(a, b));
  const double = word.match(/([bdfgklmnprst])\1/);
  if (double) add(word.slice(0, double.index) + word.slice(double.index + 1));
  const single = word.slice(1).search(/[aeiouyæøå][bdfgklmnprst](?![bdfgklmnprst])[aeiouyæøå]/);
  if (single !== -1) add(word.slice(0, single + 3) + word[single + 2] + word.slice(single + 3));
  if (word.endsWith('ig')) add(word.slice(0, -1));
  const middle = Math.floor(word.length / 2);
  add(word.slice(0, middle) + word[middle + 1] + word[middle] + word.slice(middle + 2));
  add(word.slice(0, middle) + word.slice(middle + 1));
  return out;
}

function misspellingEdits(ctx, text, tokens) {
  const edits = [];
  tokens.forEach((token, index) => {
    if (token.word.length < 4 || !isKnown(token.word, ctx.bundle)) return;
    if (token.display !== token.word && index > 0) return; // capitals mid-sentence are names here
    const wrong = misspellings(token.word).find((w) => !isKnown(w, ctx.bundle));
    if (!wrong) return;
    edits.push({ start: token.start, end: token.end, value: ctx.core.matchCase(token.display, wrong), rule: 'typo',
      expect: (f) => f.fix.toLowerCase() === token.word });
  });
  return edits;
}

const ERROR_TYPES = [
  ['wrong article gender', genderEdits],
  ['finite verb after modal', modalEdits],
  ['split compound', compoundEdits],
  ['word of the other standard', otherStandardEdits],
  ['misspelling', misspellingEdits]
];

function injectionScores(ctx, texts, clean, makeEdits, seed) {
  const next = random(seed);
  let tried = 0;
  let found = 0;
  let right = 0;
  const misses = new Map();
  const reasons = new Map();
  for (let t = 0; t < texts.length && tried < MAX_INJECTIONS; t++) {
    const text = texts[t];
    const tokens = ctx.core.tokenize(text);
    // only edits where the clean text has no finding, so a finding is due to the error
    const edits = makeEdits(ctx, text, tokens).filter((e) => !clean[t].some((f) => overlaps(f, e.start, e.end)));
    if (edits.length === 0) continue;
    const edit = edits[Math.floor(next() * edits.length)];
    const changed = replaceSpan(text, edit.start, edit.end, edit.value);
    const end = edit.start + edit.value.length;
    const findings = ctx.core.check(changed, ctx.bundle, { lang: ctx.lang });
    const hit = findings.find((f) => f.rule_id === edit.rule && overlaps(f, edit.start, end));
    tried++;
    if (hit) {
      found++;
      if (edit.expect(hit)) right++;
    } else {
      const key = `${text.slice(edit.start, edit.end)} → ${edit.value}`;
      misses.set(key, (misses.get(key) || 0) + 1);
      const reason = missReason(ctx, edit, findings, end);
      reasons.set(reason, (reasons.get(reason) || 0) + 1);
    }
  }
  return { tried, found, right, misses, reasons };
}

// Why an injected error went unreported.
function missReason(ctx, edit, findings, end) {
  const other = findings.find((f) => overlaps(f, edit.start, end));
  if (other) return `taken by ${other.rule_id}/${other.priority}`;
  if (edit.rule !== 'typo') return 'not detected';
  const word = edit.value.toLowerCase();
  if (/[^\p{L}]/u.test(word)) return 'not detected';
  if (ctx.bundle.knownWords.isKnown(word)) return 'passes as a compound of lexicon words';
  return 'suppressed, or no learner word within reach';
}

// ---- Prediction ------------------------------------------------------------
function keystrokeSavings(ctx, texts) {
  const engine = ctx.engine;
  engine.loadRecentWords(ctx.lang);
  let baseline = 0;
  let typed = 0;
  let words = 0;
  let accepted = 0;
  for (const paragraph of texts) {
    if (words >= PREDICTION_WORDS) break;
    let done = '';
    const parts = paragraph.match(/[A-Za-z0-9_áàâäãåæéèêëíìîïóòôöõøúùûüñçßÁÀÂÄÃÅÆÉÈÊËÍÌÎÏÓÒÔÖÕØÚÙÛÜÑÇ]+|[^A-Za-z0-9_áàâäãåæéèêëíìîïóòôöõøúùûüñçßÁÀÂÄÃÅÆÉÈÊËÍÌÎÏÓÒÔÖÕØÚÙÛÜÑÇ]+/g) || [];
    for (const part of parts) {
      baseline += part.length;
      if (!engine.isWordChar(part[0])) {
        typed += part.length;
        done += part;
        continue;
      }
      words++;
      const sentenceStart = /(^|[.!?]\s*)$/.test(done);
      let k = 0;
      let taken = false;
      while (k < part.length) {
        k++;
        typed++;
        if (k >= part.length || k < 2) continue;
        const shown = Array.from(engine.predict(done + part.slice(0, k))).slice(0, 3);
        const match = shown.find((s) => s.type !== 'compound' &&
          (s.display === part || (sentenceStart && s.display.toLowerCase() === part.toLowerCase())));
        if (match) {
          typed++; // Tab
          accepted++;
          engine.trackRecentWord(match.display);
          taken = true;
          break;
        }
      }
      if (!taken && k < part.length) typed += part.length - k;
      done += part;
    }
  }
  return { baseline, typed, words, accepted, savings: percent(baseline - typed, baseline) };
}

// ---- Report ----------------------------------------------------------------
function top(map, count) {
  return [...map.entries()].sort((a, b) => b[1] - a[1]).slice(0, count).map(([k, v]) => `${k} (${v})`).join('; ');
}

async function report(lang) {
  const ctx = await loadLanguage(lang);
  ctx.lang = lang;
  const texts = paragraphs(sentences(lang));
  const started = Date.now();
  console.log(`\n== ${lang}: ${texts.length} paragraphs of LibreOffice interface text ==`);

  const alarms = falseAlarms(ctx, texts);
  const rate = (1000 * alarms.total) / alarms.tokens;
  console.log(`false alarms: ${rate.toFixed(2)} per 1,000 tokens (${alarms.total} on ${alarms.tokens} tokens; target: <= ${TARGETS.falseAlarms})`);
  console.log(`  by rule: ${[...alarms.byRule.entries()].map(([k, v]) => `${k} ${v}`).join(', ')}`);
  console.log(`  most frequent: ${top(alarms.words, 15)}`);

  ERROR_TYPES.forEach(([name, makeEdits], index) => {
    const s = injectionScores(ctx, texts, alarms.clean, makeEdits, 1234 + index);
    console.log(`${name}: found ${percent(s.found, s.tried).toFixed(1)} %, right first ${percent(s.right, s.tried).toFixed(1)} % ` +
      `of ${s.tried} injected (targets: >= ${TARGETS.found} %, >= ${TARGETS.rightFirst} %)`);
    if (s.misses.size) {
      console.log(`  missed, e.g.: ${top(s.misses, 8)}`);
      console.log(`  why: ${top(s.reasons, 4)}`);
    }
  });

  const p = keystrokeSavings(ctx, texts);
  console.log(`prediction keystroke savings: ${p.savings.toFixed(1)} % (${p.typed} of ${p.baseline} keystrokes, ` +
    `${p.accepted} of ${p.words} words taken with Tab; target: >= ${TARGETS.savings} %)`);
  const essayFile = path.join(ROOT, `bench/language/essay-${lang}.txt`);
  if (fs.existsSync(essayFile)) {
    const essay = keystrokeSavings(ctx, fs.readFileSync(essayFile, 'utf8').trim().split(/\n+/));
    console.log(`  on a school essay (${path.basename(essayFile)}): ${essay.savings.toFixed(1)} % ` +
      `(${essay.accepted} of ${essay.words} words taken with Tab)`);
  }
  console.log(`(${((Date.now() - started) / 1000).toFixed(0)} s)`);
}

const languages = process.argv.slice(2).length ? process.argv.slice(2) : ['nb', 'nn'];
for (const lang of languages) {
  await report(lang).catch((err) => {
    console.error(`${lang}: ${err.message}`);
    process.exitCode = 1;
  });
}
