// Rule "codeswitch": marks dense foreign passages so that later rules leave
// them alone. Reports nothing.
(function () {
  'use strict';

  var WINDOW = 5;
  var THRESHOLD = 3;
  var MIN_TOKENS = 8;

  function isUnknown(token, index, context, core) {
    var vocab = context.vocab;
    if (token.word.length < 2) return false;
    if (core.isKnownWord(token.word, vocab)) return false;
    if (vocab.typoFix && vocab.typoFix.has(token.word)) return false;
    return !core.isLikelyProperNoun(token, index, context.tokens, context.text);
  }

  function check(context) {
    var core = window.__mirvelSpellCore;
    var tokens = context.tokens;
    if (tokens.length < MIN_TOKENS) return [];
    var unknown = tokens.map(function (token, index) { return isUnknown(token, index, context, core) ? 1 : 0; });
    for (var start = 0; start + WINDOW <= tokens.length; start++) {
      var count = 0;
      for (var i = start; i < start + WINDOW; i++) count += unknown[i];
      if (count < THRESHOLD) continue;
      for (i = start; i < start + WINDOW; i++) context.suppressed.add(i);
    }
    return [];
  }

  window.__mirvelSpellCore.defineRule({
    id: 'codeswitch',
    languages: ['nb', 'nn'],
    priority: 1,
    explain: '',
    check: check
  });
})();
