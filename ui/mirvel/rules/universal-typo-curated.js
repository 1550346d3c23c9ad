// Rule "typo" (priority 40): misspellings listed in the dictionary.
(function () {
  'use strict';

  function check(context) {
    var core = window.__mirvelSpellCore;
    var typoFix = context.vocab.typoFix || new Map();
    var validWords = context.vocab.validWords || new Set();
    return core.wordFindings(context, function (token, index) {
      if (!typoFix.has(token.word) || validWords.has(token.word)) return null;
      if (core.isHyphenatedPart(index, context.tokens, context.text, context.vocab)) return null;
      return typoFix.get(token.word);
    }, function (token, headword) {
      return 'Skrivefeil: "' + token.display + '" → "' + headword + '"';
    });
  }

  var explain = window.__mirvelSpellCore.explainWith({
    nb: '<em>{original}</em> er en vanlig skrivefeil — prøv <em>{fix}</em>.',
    nn: '<em>{original}</em> er ein vanleg skrivefeil — prøv <em>{fix}</em>.'
  });

  window.__mirvelSpellCore.defineRule({
    id: 'typo',
    languages: ['nb', 'nn', 'en', 'de', 'fr', 'es'],
    priority: 40,
    mark: { colour: '#ef4444' },
    explain: explain,
    check: check
  });
})();
