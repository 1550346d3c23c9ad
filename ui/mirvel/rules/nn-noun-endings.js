// Rule "nn-endings" (Nynorsk): a noun with a Bokmål ending where Nynorsk
// has its own: masculine plurals in -ar/-ane ("biler" → "bilar", "bilene"
// → "bilane"), neuter definite plurals in -a ("husene" → "husa") and
// feminine definite singulars in -a ("boken" → "boka"). The Nynorsk form
// must be a word with the gender the ending needs; a form the Nynorsk
// dictionary or lexicon holds itself is never marked.
(function () {
  'use strict';

  // [Bokmål ending, Nynorsk ending, the gender that takes it, the
  // lemma's ending after the stem]
  var ENDINGS = [
    ['erne', 'arane', 'm', 'ar'], ['ere', 'arar', 'm', 'ar'], ['eren', 'aren', 'm', 'ar'],
    ['ene', 'ane', 'm', ''], ['er', 'ar', 'm', ''], ['ene', 'a', 'n', ''], ['en', 'a', 'f', ''], ['en', 'a', 'f', 'e']
  ];

  function knows(word, vocab) {
    return vocab.validWords.has(word) || (!!vocab.knownWords && vocab.knownWords.has(word));
  }

  // A present tense of a verb ("fordeler": "å fordele"), not a plural.
  function isVerbPresent(word, vocab) {
    return /er$/.test(word) && vocab.validWords.has('å ' + word.slice(0, -1));
  }

  // The Nynorsk form of a Bokmål-looking noun, or null: the stem's noun
  // has the gender the ending belongs to ("gongen" stays: "gong" is
  // masculine).
  function nynorskForm(word, vocab) {
    if (vocab.validWords.has(word) || word.length < 4 || isVerbPresent(word, vocab)) return null;
    // a Nynorsk word of its own ("gongen", "biler" of "bile")
    if (vocab.knownWords && vocab.knownWords.has(word)) return null;
    for (var i = 0; i < ENDINGS.length; i++) {
      var row = ENDINGS[i];
      if (word.length - row[0].length < 2 || word.slice(-row[0].length) !== row[0]) continue;
      var stem = word.slice(0, -row[0].length);
      var candidate = stem + row[1];
      if (vocab.nounGenus.get(stem + row[3]) === row[2] && knows(candidate, vocab)) return candidate;
    }
    return null;
  }

  function check(context) {
    var core = window.__mirvelSpellCore;
    return core.wordFindings(context, function (token, i) {
      if (core.isLikelyProperNoun(token, i, context.tokens, context.text)) return null;
      return nynorskForm(token.word, context.vocab);
    }, function (token, fix) {
      return 'Nynorsk bøying: "' + token.display + '" heiter "' + fix + '" på nynorsk';
    });
  }

  var explain = window.__mirvelSpellCore.explainWith({
    nb: '<em>{original}</em> har bokmålsbøying — på nynorsk: <em>{fix}</em>.',
    nn: '<em>{original}</em> har bokmålsbøying — på nynorsk: <em>{fix}</em>.'
  });

  window.__mirvelSpellCore.defineRule({
    id: 'nn-endings',
    languages: ['nn'],
    priority: 36,
    mark: { colour: '#0ea5e9' },
    explain: explain,
    check: check
  });
})();
