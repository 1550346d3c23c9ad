// Rule "modal_form": a finite verb right after a modal verb.
(function () {
  'use strict';

  var MODAL_VERBS = new Set([
    'kan', 'kunne', 'kunna', 'må', 'måtte', 'vil', 'ville', 'skal', 'skulle', 'bør', 'burde', 'får', 'fikk', 'fekk'
  ]);

  function check(context) {
    var core = window.__mirvelSpellCore;
    var verbInfinitive = context.vocab.verbInfinitive || new Map();
    var validWords = context.vocab.validWords || new Set();
    var tokens = context.tokens;
    var findings = [];
    for (var i = 1; i < tokens.length; i++) {
      var modal = tokens[i - 1];
      var verb = tokens[i];
      if (!MODAL_VERBS.has(modal.word)) continue;
      var infinitive = verbInfinitive.get(verb.word);
      if (!infinitive || infinitive === verb.word) continue;
      if (validWords.has('å ' + verb.word)) continue;
      findings.push({
        rule_id: 'modal_form',
        priority: 20,
        start: verb.start,
        end: verb.end,
        original: verb.display,
        fix: core.matchCase(verb.display, infinitive),
        message: 'Etter "' + modal.display + '" skal verbet stå i infinitiv: "' + infinitive + '"'
      });
    }
    return findings;
  }

  function explain(finding) {
    var core = window.__mirvelSpellCore;
    var original = core.escapeHtml(finding.original);
    var fix = core.escapeHtml(finding.fix);
    return {
      nb: 'Etter modalverb skal hovedverbet stå i infinitiv — bytt <em>' + original + '</em> med <em>' + fix + '</em>.',
      nn: 'Etter modalverb skal hovudverbet stå i infinitiv — byt <em>' + original + '</em> med <em>' + fix + '</em>.'
    };
  }

  var registry = window.__mirvelSpellRules || (window.__mirvelSpellRules = []);
  registry.push({ id: 'modal_form', languages: ['nb', 'nn'], priority: 20, explain: explain, check: check });
})();
