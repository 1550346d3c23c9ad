// Rule "capital": a sentence that starts with a small letter after a full
// stop, question mark or exclamation mark ("Vi dro hjem. etterpå spiste
// vi" → "Etterpå"). Not after an abbreviation ("f.eks. noen", "kl. åtte"),
// a number ("3. klasse"), an ellipsis, or a quotation or dash between
// ("«Hei!» sa han").
(function () {
  'use strict';

  var ABBREVIATIONS = new Set([
    'f', 'eks', 'bl', 'a', 'osv', 'mm', 'm', 'ca', 'kl', 'nr', 'dvs', 'pga', 'iflg', 'jf', 'jfr', 'evt', 'ev', 'bla',
    'etc', 'e', 'g', 's', 'sm', 'dr', 'st', 'tlf', 'prof', 'inkl', 'ekskl', 'vs', 'sek', 'km', 'kg',
    'cm', 'mill', 'mrd', 'kr', 'jan', 'feb', 'mar', 'apr', 'jun', 'jul', 'aug', 'sep', 'sept', 'okt', 'nov',
    'des', 'ang', 'adr', 'avd', 'ekspl', 'forts', 'gl', 'hhv', 'mht', 'mfl', 'mv', 'n', 'ndf', 'ovf', 'p', 'pr', 'red',
    'resp', 'stk', 'sml', 't', 'tilsv', 'u', 'utg', 'v', 'vha', 'vedr', 'vol', 'ø', 'fig', 'tab', 'kap', 'ill',
    'jr', 'sr', 'mr', 'mrs', 'ms', 'hr', 'fr', 'fru', 'frk', 'ordf', 'ing', 'oppl', 'bd', 'd', 'r', 'c', 'b', 'l', 'k'
  ]);

  // The text between the word before and the word itself ends a sentence:
  // the mark and spaces only.
  function endsSentence(between) {
    return /^[.!?]\s+$/.test(between);
  }

  function isAbbreviation(before, text) {
    if (!before) return false;
    // "f.eks." and "bl.a.": a letter run with a full stop right before it
    if (text.charAt(before.start - 1) === '.') return true;
    return ABBREVIATIONS.has(before.word);
  }

  function check(context) {
    var tokens = context.tokens;
    var text = context.text;
    var findings = [];
    for (var i = 1; i < tokens.length; i++) {
      var token = tokens[i];
      var first = token.display.charAt(0);
      if (context.suppressed.has(i) || first === first.toUpperCase()) continue;
      // "iPad", "eBok": a name that starts small
      if (/\p{Lu}/u.test(token.display.slice(1))) continue;
      var before = tokens[i - 1];
      var between = text.slice(before.end, token.start);
      if (!endsSentence(between) || isAbbreviation(before, text)) continue;
      var fix = first.toUpperCase() + token.display.slice(1);
      findings.push({
        start: token.start,
        end: token.end,
        original: token.display,
        fix: fix,
        message: 'Stor forbokstav: en ny setning begynner med stor bokstav: "' + fix + '"'
      });
    }
    return findings;
  }

  var explain = window.__mirvelSpellCore.explainWith({
    nb: 'En ny setning begynner med stor bokstav — skriv <em>{fix}</em>.',
    nn: 'Ei ny setning byrjar med stor bokstav — skriv <em>{fix}</em>.'
  });

  window.__mirvelSpellCore.defineRule({
    id: 'capital',
    languages: ['nb', 'nn'],
    priority: 35,
    mark: { colour: '#3b82f6' },
    explain: explain,
    check: check
  });
})();
