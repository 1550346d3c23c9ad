// Rule "propernoun-guard": marks names, acronyms and loan words so that
// later rules leave them alone. Reports nothing.
(function () {
  'use strict';

  var LOAN_WORDS = new Set([
    'smoothie', 'deadline', 'weekend', 'email', 'newsletter', 'podcast', 'streaming', 'outfit', 'brunch',
    'feedback', 'laptop', 'player', 'coach', 'update', 'download', 'upload', 'software', 'hardware',
    'meeting', 'workshop', 'content', 'snack', 'lunch', 'muffin', 'cookie', 'burger', 'salad', 'cocktail',
    'barista', 'manager', 'vlog', 'blog', 'tweet', 'feed', 'share', 'follow', 'livestream', 'checkout',
    'shopping', 'backup', 'account', 'cloud', 'influencer', 'playlist', 'soundtrack', 'trailer', 'webinar',
    'hoodie', 'sneakers', 'jumpsuit', 'layout', 'brand', 'fitness', 'wellness', 'freelance', 'homeoffice',
    'template', 'tutorial', 'benchmark', 'budget', 'bestseller', 'brown', 'label', 'peanut', 'milkshake',
    'toast', 'bacon', 'workflow', 'framework', 'keyword'
  ]);

  function startsUpper(display) {
    var first = String.fromCodePoint(display.codePointAt(0));
    return first !== first.toLowerCase() && first === first.toUpperCase();
  }

  function isAcronym(display) {
    return display.length >= 3 && display === display.toUpperCase() && display !== display.toLowerCase();
  }

  // "eBook", "URLen", "iPhone": a capital after the first letter.
  function isMixedCase(display) {
    var rest = display.slice(String.fromCodePoint(display.codePointAt(0)).length);
    return rest !== rest.toLowerCase() && display !== display.toUpperCase();
  }

  function check(context) {
    var core = window.__mirvelSpellCore;
    var tokens = context.tokens;
    tokens.forEach(function (token, index) {
      var guarded = LOAN_WORDS.has(token.word) || isAcronym(token.display) || isMixedCase(token.display) ||
        (startsUpper(token.display) &&
          ((index > 0 && core.isLikelyProperNoun(tokens[index - 1], index - 1, tokens, context.text)) ||
           (index + 1 < tokens.length && core.isLikelyProperNoun(tokens[index + 1], index + 1, tokens, context.text))));
      if (guarded) context.suppressed.add(index);
    });
    return [];
  }

  window.__mirvelSpellCore.defineRule({
    id: 'propernoun-guard',
    languages: ['nb', 'nn'],
    priority: 5,
    explain: '',
    check: check
  });
})();
