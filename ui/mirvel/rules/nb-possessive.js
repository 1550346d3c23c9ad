// Rule "possessive": min/mi/mitt/mine (and din, sin) agree with their noun
// in gender and number, before it ("sitt sykkel" → "sin", "sin venner" →
// "sine") and behind a definite noun ("bilen mitt" → "min", Nynorsk "lua
// sin" → "si", "syster mitt" → "mi"). Bokmål feminine nouns take "min"
// or "mi" alike; Nynorsk nouns the data give either gender take either.
(function () {
  'use strict';

  // form -> [stem, class]; class: m, f, n or pl
  var FORMS = {
    min: ['m', 'm'], mi: ['m', 'f'], mitt: ['m', 'n'], mine: ['m', 'pl'],
    din: ['d', 'm'], di: ['d', 'f'], ditt: ['d', 'n'], dine: ['d', 'pl'],
    sin: ['s', 'm'], si: ['s', 'f'], sitt: ['s', 'n'], sine: ['s', 'pl']
  };
  var BY_STEM = {
    m: { m: 'min', f: 'mi', n: 'mitt', pl: 'mine' },
    d: { m: 'din', f: 'di', n: 'ditt', pl: 'dine' },
    s: { m: 'sin', f: 'si', n: 'sitt', pl: 'sine' }
  };
  // Nouns for family that take the possessive bare ("bror min", "syster mi").
  var KIN = {
    bror: 'm', far: 'm', onkel: 'm', bestefar: 'm', farfar: 'm', morfar: 'm', fetter: 'm', sønn: 'm', son: 'm',
    mor: 'f', søster: 'f', syster: 'f', tante: 'f', bestemor: 'f', farmor: 'f', mormor: 'f', kusine: 'f',
    datter: 'f', dotter: 'f', mamma: 'f', pappa: 'm'
  };
  // Plurals the endings do not show.
  var IRREGULAR_PLURALS = new Set(['bøker', 'brødre', 'brør', 'søstre', 'systrer', 'klær', 'klede', 'foreldre',
    'penger', 'pengar', 'føtter', 'hender', 'netter', 'menn', 'tær', 'døtre', 'døtrer', 'mødre', 'mødrer', 'fedre',
    'fedrar', 'søsken', 'sysken', 'øyne', 'auge', 'briller', 'venninner', 'vener', 'venner', 'leker', 'leikar',
    'bein', 'barn', 'born']);

  function adjacent(text, left, right) {
    return /^\s+$/.test(text.slice(left.end, right.start));
  }

  function knows(word, vocab) {
    return vocab.validWords.has(word) || (!!vocab.knownWords && vocab.knownWords.has(word));
  }

  function isCompound(word, vocab) {
    var lexicon = vocab.knownWords;
    return knows(word, vocab) || (!!lexicon && typeof lexicon.isKnown === 'function' && lexicon.isKnown(word));
  }

  // An indefinite plural: "-er"/"-ar"/"-r" on a singular the dictionary
  // holds, and no definite singular of its own ("lærer": "læreren").
  function isPlural(word, vocab) {
    if (IRREGULAR_PLURALS.has(word)) return word !== 'barn' && word !== 'born' && word !== 'bein';
    var m = /^(.+?)(e?r|ar)$/.exec(word);
    if (!m || !vocab.nounGenus.has(word)) return false;
    if (knows(word + 'en', vocab) || knows(word + 'et', vocab) || knows(word + 'a', vocab)) return false;
    var stems = [word.slice(0, -2), word.slice(0, -1)];
    return stems.some(function (stem) { return stem.length >= 2 && vocab.nounGenus.has(stem); });
  }

  // A noun the dictionary lacks, by the one definite form the lexicon
  // holds ("pennal": "pennalet").
  function genusByLexicon(word, vocab) {
    if (word.length < 4 || vocab.validWords.has(word) || !knows(word, vocab)) return null;
    var neuter = knows(word + 'et', vocab);
    var masculine = knows(word + 'en', vocab);
    if (neuter === masculine || knows(word + 't', vocab)) return null;
    return neuter ? 'n' : 'm';
  }

  // The class the noun wants (m, f, n or pl), or null when unsure.
  function wantedClass(word, vocab, definite) {
    if (Object.prototype.hasOwnProperty.call(KIN, word)) return KIN[word];
    if (!definite && IRREGULAR_PLURALS.has(word)) return isPlural(word, vocab) ? 'pl' : vocab.nounGenus.get(word) || null;
    var genus = vocab.nounGenus.get(word) || (definite ? null : genusByLexicon(word, vocab));
    if (!genus) return null;
    if (definite) {
      if (/(ene|ane)$/.test(word)) return 'pl';
      if (genus === 'n' && /a$/.test(word)) return 'pl';
      if (genus === 'n' && /et$/.test(word)) return 'n';
      if (genus === 'f' && /a$/.test(word)) return 'f';
      if (genus !== 'n' && /en$/.test(word)) return 'm';
      return null;
    }
    return isPlural(word, vocab) ? 'pl' : genus;
  }

  // Either gender is right in Bokmål ("min bok", "boka min"); in Nynorsk
  // only for a noun the lexicon also declines in the written gender ("ein
  // tavle" beside "ei tavle"), never behind a definite noun or a noun for
  // family, where the ending or the person decides.
  function agrees(written, wanted, noun, definite, context) {
    if (written === wanted) return true;
    if (!((written === 'm' && wanted === 'f') || (written === 'f' && wanted === 'm'))) return false;
    if (context.lang === 'nb') return true;
    if (definite || Object.prototype.hasOwnProperty.call(KIN, noun)) return false;
    return knows(noun.replace(/e$/, '') + (written === 'm' ? 'en' : 'a'), context.vocab);
  }

  // A definite plural the dictionary gives no gender ("borna"), not a verb
  // in -a ("vaska").
  function isUnlistedDefinite(word, vocab) {
    if (word.length < 4 || !/(a|ne)$/.test(word) || !knows(word, vocab) || vocab.nounGenus.has(word)) return false;
    var verb = (vocab.finiteVerbs && vocab.finiteVerbs.has(word)) || vocab.validWords.has('å ' + word) ||
      vocab.validWords.has('å ' + word.slice(0, -1) + 'e');
    return !verb;
  }

  function isDefiniteNoun(token, vocab) {
    return !!token && /(en|et|a|ne)$/.test(token.word) && vocab.nounGenus.has(token.word);
  }

  function finding(token, fix, noun) {
    var core = window.__mirvelSpellCore;
    return {
      start: token.start,
      end: token.end,
      original: token.display,
      fix: core.matchCase(token.display, fix),
      message: 'Samsvar: "' + token.display + '" passer ikke til "' + noun.display + '"; skriv "' + fix + '"'
    };
  }

  function check(context) {
    var tokens = context.tokens;
    var vocab = context.vocab;
    var findings = [];
    for (var i = 0; i < tokens.length; i++) {
      var token = tokens[i];
      if (context.suppressed.has(i) || !Object.prototype.hasOwnProperty.call(FORMS, token.word)) continue;
      var form = FORMS[token.word];
      var before = i > 0 && adjacent(context.text, tokens[i - 1], token) ? tokens[i - 1] : null;
      var after = tokens[i + 1] && adjacent(context.text, token, tokens[i + 1]) ? tokens[i + 1] : null;
      var noun = null;
      var definite = false;
      if (before && (isDefiniteNoun(before, vocab) || Object.prototype.hasOwnProperty.call(KIN, before.word))) {
        noun = before;
        definite = true;
      } else if (before && isUnlistedDefinite(before.word, vocab)) {
        // behind a definite noun the dictionary lacks ("borna sine"): its own
        continue;
      } else if (after && !isDefiniteNoun(after, vocab) && after.word.length >= 2) {
        noun = after;
        // a split compound ("mine klasse venner") agrees by its last part
        var last = tokens[i + 2];
        if (last && adjacent(context.text, after, last) && isCompound(after.word + last.word, vocab)) noun = last;
      }
      var wanted = noun && wantedClass(noun.word, vocab, definite);
      if (!wanted || agrees(form[1], wanted, noun.word, definite, context)) continue;
      // Bokmål: a feminine noun takes "min" as well as "mi"
      var fix = BY_STEM[form[0]][context.lang === 'nb' && wanted === 'f' ? 'm' : wanted];
      findings.push(finding(token, fix, noun));
    }
    return findings;
  }

  var explain = window.__mirvelSpellCore.explainWith({
    nb: 'Eiendomsordet skal passe til substantivet i kjønn og tall — skriv <em>{fix}</em>.',
    nn: 'Eigedomsordet skal passe til substantivet i kjønn og tal — skriv <em>{fix}</em>.'
  });

  window.__mirvelSpellCore.defineRule({
    id: 'possessive',
    languages: ['nb', 'nn'],
    priority: 25,
    mark: { colour: '#f59e0b' },
    explain: explain,
    check: check
  });
})();
