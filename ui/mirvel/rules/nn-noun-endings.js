// Rule "nn-endings" (Nynorsk): a noun with a Bokmål ending where Nynorsk
// has its own: masculine plurals in -ar/-ane ("biler" → "bilar", "bilene"
// → "bilane"), neuter definite plurals in -a ("husene" → "husa") and
// feminine definite singulars in -a ("boken" → "boka"). The Nynorsk form
// must be a word of the dictionary with the gender the ending needs; a
// form the dictionary holds itself is never marked.
(function () {
  'use strict';

  // [Bokmål ending, Nynorsk ending, the gender that takes it]
  var ENDINGS = [
    ['erne', 'arane', 'm'], ['ere', 'arar', 'm'], ['eren', 'aren', 'm'],
    ['ene', 'ane', 'm'], ['er', 'ar', 'm'], ['ene', 'a', 'n'], ['en', 'a', 'f'], ['er', 'ar', 'f']
  ];

  // The Nynorsk form of a Bokmål-looking noun, or null.
  function nynorskForm(word, vocab) {
    if (vocab.validWords.has(word) || word.length < 4) return null;
    for (var i = 0; i < ENDINGS.length; i++) {
      var row = ENDINGS[i];
      if (word.length - row[0].length < 2 || word.slice(-row[0].length) !== row[0]) continue;
      var stem = word.slice(0, -row[0].length);
      var candidate = stem + row[1];
      if (!vocab.validWords.has(candidate)) continue;
      if (vocab.nounGenus.get(candidate) === row[2] || vocab.nounGenus.get(stem) === row[2] ||
        vocab.nounGenus.get(stem + 'e') === row[2]) return candidate;
    }
    return null;
  }

  function check(context) {
    var core = window.__mirvelSpellCore;
    var findings = [];
    context.tokens.forEach(function (token, i) {
      if (context.suppressed.has(i) || core.isLikelyProperNoun(token, i, context.tokens, context.text)) return;
      var fix = nynorskForm(token.word, context.vocab);
      if (!fix) return;
      findings.push({
        start: token.start,
        end: token.end,
        original: token.display,
        fix: core.matchCase(token.display, fix),
        message: 'Nynorsk bøying: "' + token.display + '" heiter "' + fix + '" på nynorsk'
      });
    });
    return findings;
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
