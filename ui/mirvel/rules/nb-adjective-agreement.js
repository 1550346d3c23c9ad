// Rule "adjective": an adjective that does not agree with its noun:
//  - after an indefinite article: neuter form before a neuter noun ("et
//    stor hus" → "stort"), the plain form before a masculine or feminine
//    noun ("en fint dag" → "fin");
//  - after "den", "det", "de" and before a definite noun: the -e form
//    ("den stor hunden" → "store");
//  - after a word of number ("mange", "alle", "to") the plural -e form
//    ("mange fin bilder" → "fine").
// The forms are found in the full-form lexicon, so every adjective it holds
// is checked; the article must agree with the noun (else the gender rule
// speaks).
(function () {
  'use strict';

  var INDEFINITE = {
    nb: { en: 'm', ei: 'f', et: 'n' },
    nn: { ein: 'm', ei: 'f', eit: 'n' }
  };
  var DEFINITE = new Set(['den', 'det', 'de', 'dei']);
  var PLURAL_WORDS = new Set(['mange', 'flere', 'fleire', 'alle', 'begge', 'disse', 'desse', 'to', 'tre', 'fire',
    'fem', 'seks', 'sju', 'syv', 'åtte', 'ni', 'ti', 'tolv', 'tjue', 'hundre']);
  // Forms that do not change (and words that look like adjectives but are
  // no adjectives before a noun).
  var INDECLINABLE = /(e|ig|isk|sk|s|a|o|u|å|y)$/;
  var NOT_ADJECTIVES = new Set(['mer', 'meir', 'mest', 'flere', 'fleire', 'annen', 'anna', 'annet', 'andre', 'eneste',
    'egen', 'eigen', 'eget', 'eige', 'hver', 'kvar', 'hvert', 'kvart', 'hvilken', 'kva', 'noen', 'nokon', 'noe', 'noko',
    'ingen', 'inga', 'ikke', 'ikkje', 'slik', 'sånn', 'samme', 'same', 'hele', 'heile', 'halv', 'halvt', 'litt',
    'lite', 'liten', 'lita', 'mye', 'mykje', 'få']);
  // Irregular forms: plain, neuter, -e form.
  var IRREGULAR = [['ny', 'nytt', 'nye'], ['blå', 'blått', 'blå'], ['grå', 'grått', 'grå'],
    ['gammel', 'gammelt', 'gamle'], ['gammal', 'gammalt', 'gamle'], ['vakker', 'vakkert', 'vakre'],
    ['sikker', 'sikkert', 'sikre'], ['enkel', 'enkelt', 'enkle'], ['mager', 'magert', 'magre']];

  function adjacent(text, left, right) {
    return /^\s+$/.test(text.slice(left.end, right.start));
  }

  function knows(word, vocab) {
    return vocab.validWords.has(word) || (!!vocab.knownWords && vocab.knownWords.has(word));
  }

  function frequency(word, vocab) {
    return vocab.freq.get(word) || 0;
  }

  // The -e form of a plain form: "stor" → "store", "morsom" → "morsomme",
  // "travel" → "travle".
  function weakOf(plain, vocab) {
    var candidates = [plain + 'e', plain + plain.charAt(plain.length - 1) + 'e'];
    if (/el$/.test(plain)) candidates.push(plain.slice(0, -2) + 'le');
    for (var i = 0; i < candidates.length; i++) if (knows(candidates[i], vocab)) return candidates[i];
    return null;
  }

  // The neuter of a plain form: "stor" → "stort", "snill" → "snilt".
  function neuterOf(plain, vocab) {
    var last = plain.charAt(plain.length - 1);
    var stem = last === plain.charAt(plain.length - 2) ? plain.slice(0, -1) : plain;
    return knows(stem + 't', vocab) ? stem + 't' : null;
  }

  // The three forms of an adjective given any one of them, or null when
  // the word is no adjective the lexicon declines.
  function formsOf(word, vocab) {
    if (NOT_ADJECTIVES.has(word)) return null;
    for (var i = 0; i < IRREGULAR.length; i++) {
      var row = IRREGULAR[i];
      if (row.indexOf(word) !== -1) return knows(row[0], vocab) ? { plain: row[0], neuter: row[1], weak: row[2] } : null;
    }
    if (word.length < 3 || !knows(word, vocab)) return null;
    var plain = word;
    if (/t$/.test(word)) {
      // "fint" is the neuter of "fin" unless the word is a plain form of its
      // own ("kort": "korte" beside the rare "kore")
      var bases = [word.slice(0, -1), word.slice(0, -1) + word.charAt(word.length - 2)];
      for (var b = 0; b < bases.length; b++) {
        var base = bases[b];
        var weak = base.length >= 2 && knows(base, vocab) && weakOf(base, vocab);
        if (weak && neuterOf(base, vocab) === word && frequency(weak, vocab) > frequency(word + 'e', vocab)) {
          plain = base;
          break;
        }
      }
    }
    if (INDECLINABLE.test(plain)) return null;
    var forms = { plain: plain, neuter: neuterOf(plain, vocab), weak: weakOf(plain, vocab) };
    return forms.neuter && forms.weak ? forms : null;
  }

  // The gender of a noun, or of a compound by its last part.
  function genusOf(word, vocab) {
    var genus = vocab.nounGenus.get(word);
    for (var cut = 3; !genus && cut <= word.length - 3; cut++) {
      if (knows(word, vocab)) genus = vocab.nounGenus.get(word.slice(cut));
    }
    return genus || null;
  }

  function isNounOnly(word, vocab) {
    return vocab.nounGenus.has(word) && !formsOf(word, vocab);
  }

  function isDefiniteNoun(word, vocab) {
    return /(en|et|a|ne)$/.test(word) && !!genusOf(word, vocab);
  }

  function isVerb(word, vocab) {
    return !!vocab.finiteVerbs && vocab.finiteVerbs.has(word);
  }

  var PERFECT_AUXILIARIES = new Set(['har', 'hadde', 'ha']);

  function isPerfect(auxiliary, word, context) {
    var infinitives = context.vocab.verbInfinitive;
    return !!auxiliary && PERFECT_AUXILIARIES.has(auxiliary.word) && !!infinitives && infinitives.has(word.word);
  }

  // The form the adjective at `index` should have, or null when it agrees
  // or the words around it are no article (or number), adjective and noun.
  function wantedForm(context, index) {
    var tokens = context.tokens;
    var vocab = context.vocab;
    var before = tokens[index - 1];
    var adjective = tokens[index];
    var noun = tokens[index + 1];
    if (!before || !noun || !adjacent(context.text, before, adjective) || !adjacent(context.text, adjective, noun)) {
      return null;
    }
    if (isVerb(adjective.word, vocab) || !isNounOnly(noun.word, vocab) || context.text.charAt(noun.end) === '-') {
      return null;
    }
    // a noun and a finite verb ("Alle elever bør"): subject and verb
    if (vocab.nounGenus.has(adjective.word) && isVerb(noun.word, vocab)) {
      return null;
    }
    // a split compound ("segl båtar") is the split-compound rule's
    if (vocab.nounGenus.has(adjective.word) && knows(adjective.word + noun.word, vocab)) return null;
    var forms = formsOf(adjective.word, vocab);
    if (!forms) return null;
    var genus = genusOf(noun.word, vocab);
    var articles = INDEFINITE[context.lang] || {};
    if (Object.prototype.hasOwnProperty.call(articles, before.word)) {
      var articleGenus = articles[before.word];
      if ((articleGenus === 'n') !== (genus === 'n') || isDefiniteNoun(noun.word, vocab)) return null;
      return articleGenus === 'n' ? forms.neuter : forms.plain;
    }
    // "Har alle fått drakt", "hadde dei kjøpt billettane": a subject after
    // "har" and the participle of the perfect, not a determiner and its adjective
    if (isPerfect(tokens[index - 2], adjective, context)) return null;
    // "den store hunden", "det store huset", "de store husene"
    if (DEFINITE.has(before.word)) return isDefiniteNoun(noun.word, vocab) ? forms.weak : null;
    if (PLURAL_WORDS.has(before.word) && !isDefiniteNoun(noun.word, vocab)) return forms.weak;
    return null;
  }

  function check(context) {
    var core = window.__mirvelSpellCore;
    var findings = [];
    for (var i = 1; i + 1 < context.tokens.length; i++) {
      if (context.suppressed.has(i)) continue;
      var token = context.tokens[i];
      var wanted = wantedForm(context, i);
      if (!wanted || wanted === token.word) continue;
      findings.push({
        start: token.start,
        end: token.end,
        original: token.display,
        fix: core.matchCase(token.display, wanted),
        message: 'Samsvar: "' + token.display + ' ' + context.tokens[i + 1].display + '" skal være "' + wanted + ' ' +
          context.tokens[i + 1].display + '"'
      });
    }
    return findings;
  }

  var explain = window.__mirvelSpellCore.explainWith({
    nb: 'Adjektivet skal bøyes etter substantivet — skriv <em>{fix}</em>, ikke <em>{original}</em>.',
    nn: 'Adjektivet skal bøyast etter substantivet — skriv <em>{fix}</em>, ikkje <em>{original}</em>.'
  });

  window.__mirvelSpellCore.defineRule({
    id: 'adjective',
    languages: ['nb', 'nn'],
    priority: 12,
    mark: { colour: '#f59e0b' },
    explain: explain,
    check: check
  });
})();
