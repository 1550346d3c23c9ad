// Rule "sarskriving": a compound noun written as two words.
(function () {
  'use strict';

  // Words that never start or end a compound.
  var NEVER_IN_COMPOUND = new Set([
    'i', 'på', 'av', 'til', 'med', 'for', 'om', 'er', 'og', 'å', 'at', 'som', 'en', 'ei', 'et', 'ein', 'eit',
    'det', 'den', 'de', 'dei', 'du', 'jeg', 'eg', 'han', 'hun', 'ho', 'vi', 'dere', 'dykk', 'meg', 'deg',
    'oss', 'dem', 'seg', 'min', 'din', 'sin', 'vår', 'ikke', 'ikkje', 'nei', 'ja', 'stor'
  ]);

  function usable(token) {
    return token.word.length >= 2 && !NEVER_IN_COMPOUND.has(token.word);
  }

  function check(context) {
    var compoundNouns = context.vocab.compoundNouns || new Set();
    var tokens = context.tokens;
    var suppressed = context.suppressed;
    var findings = [];
    for (var i = 1; i < tokens.length; i++) {
      var first = tokens[i - 1];
      var second = tokens[i];
      if (suppressed.has(i) || suppressed.has(i - 1)) continue;
      if (!usable(first) || !usable(second)) continue;
      if (!compoundNouns.has(first.word + second.word)) continue;
      findings.push({
        rule_id: 'sarskriving',
        priority: 30,
        start: first.start,
        end: second.end,
        original: first.display + ' ' + second.display,
        fix: first.display + second.display.toLowerCase(),
        message: 'Særskriving: "' + first.display + ' ' + second.display + '" skrives som ett ord'
      });
    }
    return findings;
  }

  function explain(finding) {
    var core = window.__mirvelSpellCore;
    var original = core.escapeHtml(finding.original);
    var fix = core.escapeHtml(finding.fix);
    return {
      nb: '<em>' + original + '</em> kan være to ord som hører sammen som <em>' + fix + '</em>.',
      nn: '<em>' + original + '</em> kan vere to ord som høyrer saman som <em>' + fix + '</em>.'
    };
  }

  var registry = window.__mirvelSpellRules || (window.__mirvelSpellRules = []);
  registry.push({ id: 'sarskriving', languages: ['nb', 'nn'], priority: 30, explain: explain, check: check });
})();
