// Rule "modal_form": a finite verb where a modal verb needs the infinitive:
// right after the modal ("vil spiser"), after a subject in inverted order
// ("Der kan vi bader") or after an adverb ("skal ikke reiser").
(function () {
  'use strict';

  var MODAL_VERBS = new Set([
    'kan', 'kunne', 'kunna', 'må', 'måtte', 'vil', 'ville', 'skal', 'skulle', 'bør', 'burde', 'får', 'fikk', 'fekk'
  ]);

  // Subjects that may stand between the modal and its verb in inverted order.
  var SUBJECTS = new Set([
    'jeg', 'eg', 'du', 'han', 'hun', 'ho', 'vi', 'me', 'dere', 'de', 'dei', 'man', 'ein', 'den', 'det', 'dette'
  ]);

  // Adverbs that may stand between the modal (and subject) and the verb.
  var ADVERBS = new Set([
    'ikke', 'ikkje', 'også', 'òg', 'gjerne', 'alltid', 'aldri', 'bare', 'berre', 'nok', 'snart', 'heller',
    'kanskje', 'sikkert', 'virkelig', 'verkeleg', 'faktisk', 'ofte', 'sjelden', 'sjeldan', 'straks', 'endelig',
    'endeleg', 'altså', 'likevel', 'derfor', 'difor', 'da', 'då', 'nå', 'no', 'først', 'fyrst', 'helst', 'så',
    // "kan vel", not the Nynorsk present of "velje"
    'vel'
  ]);

  // Finite forms that are mostly other words after a modal ("kan for
  // eksempel", "vil skal").
  var NOT_GOVERNED = new Set(['for', 'så', 'var', 'har', 'er']);

  // Only spaces between two tokens: a comma, full stop or dash ends the
  // modal's reach ("Vil du, kommer jeg").
  function adjacent(text, left, right) {
    return /^\s+$/.test(text.slice(left.end, right.start));
  }

  // Index of the verb the modal at `index` governs, or -1.
  function governedVerb(context, index) {
    var tokens = context.tokens;
    var j = index + 1;
    if (j < tokens.length && SUBJECTS.has(tokens[j].word) && adjacent(context.text, tokens[j - 1], tokens[j])) j++;
    for (var skipped = 0; skipped < 2 && j < tokens.length && ADVERBS.has(tokens[j].word) &&
      adjacent(context.text, tokens[j - 1], tokens[j]); skipped++) j++;
    if (j >= tokens.length || !adjacent(context.text, tokens[j - 1], tokens[j])) return -1;
    return j;
  }

  // A definite noun followed by an infinitive is the subject in inverted
  // order ("kan presset bli stort"), not a verb form.
  function isSubjectBeforeVerb(context, index) {
    var next = context.tokens[index + 1];
    var word = context.tokens[index].word;
    var validWords = context.vocab.validWords || new Set();
    return !!next && /(en|et|a|ne)$/.test(word) && context.vocab.nounGenus.has(word) &&
      adjacent(context.text, context.tokens[index], next) && validWords.has('å ' + next.word);
  }

  function check(context) {
    var core = window.__mirvelSpellCore;
    var finite = context.vocab.finiteVerbs || context.vocab.verbInfinitive || new Map();
    var validWords = context.vocab.validWords || new Set();
    var tokens = context.tokens;
    var findings = [];
    for (var i = 0; i + 1 < tokens.length; i++) {
      var modal = tokens[i];
      if (!MODAL_VERBS.has(modal.word) || context.suppressed.has(i)) continue;
      var v = governedVerb(context, i);
      if (v === -1 || context.suppressed.has(v)) continue;
      var verb = tokens[v];
      if (MODAL_VERBS.has(verb.word) || NOT_GOVERNED.has(verb.word)) continue;
      var infinitive = finite.get(verb.word);
      if (!infinitive || infinitive === verb.word) continue;
      if (validWords.has('å ' + verb.word)) continue;
      if (isSubjectBeforeVerb(context, v)) continue;
      findings.push({
        start: verb.start,
        end: verb.end,
        original: verb.display,
        fix: core.matchCase(verb.display, infinitive),
        message: 'Etter "' + modal.display + '" skal verbet stå i infinitiv: "' + infinitive + '"'
      });
    }
    return findings;
  }

  var explain = window.__mirvelSpellCore.explainWith({
    nb: 'Etter modalverb skal hovedverbet stå i infinitiv — bytt <em>{original}</em> med <em>{fix}</em>.',
    nn: 'Etter modalverb skal hovudverbet stå i infinitiv — byt <em>{original}</em> med <em>{fix}</em>.'
  });

  window.__mirvelSpellCore.defineRule({
    id: 'modal_form',
    languages: ['nb', 'nn'],
    priority: 20,
    mark: { colour: '#f59e0b' },
    explain: explain,
    check: check
  });
})();
