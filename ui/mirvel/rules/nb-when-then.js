// Rule "da-naar": "da" (Nynorsk "då") is for what happened once in the
// past, "når" for what happens now, often or later:
//  - "Når jeg var liten" → "Da": "når" before a clause in the past tense,
//    unless the sentence tells of a habit ("hver gang", "alltid") or asks
//    ("Når kom du?", "Jeg vet ikke når han kom");
//  - "Da jeg blir stor" → "Når": "da" before a clause in the present tense.
(function () {
  'use strict';

  var THEN = { nb: 'da', nn: 'då' };
  var SUBJECTS = {
    nb: new Set(['jeg', 'du', 'han', 'hun', 'vi', 'dere', 'de', 'man', 'det', 'den', 'alle', 'noen']),
    nn: new Set(['eg', 'du', 'han', 'ho', 'vi', 'me', 'de', 'dei', 'dykk', 'ein', 'det', 'den', 'alle', 'nokon'])
  };
  var ADVERBS = new Set(['ikke', 'ikkje', 'også', 'òg', 'endelig', 'endeleg', 'først', 'fyrst', 'nettopp', 'akkurat',
    'plutselig', 'plutseleg', 'bare', 'berre', 'igjen', 'snart', 'allerede', 'alt', 'nesten', 'alle']);
  var PRESENT_IRREGULAR = new Set(['er', 'har', 'gjør', 'gjer', 'vet', 'veit', 'kan', 'vil', 'skal', 'må', 'ser',
    'går', 'får', 'står', 'tar', 'tek', 'kjem', 'sier', 'seier', 'ber', 'dør', 'bør', 'tør', 'blir', 'bli', 'vert',
    'treng', 'kjenner', 'sel', 'et', 'let', 'gjev', 'gir', 'søv', 'sover', 'bur', 'bor', 'ror', 'fell', 'ligg', 'sit',
    'held', 'legg', 'finn', 'vinn', 'syng', 'drikk', 'spring', 'bit', 'fer', 'slår', 'skin', 'gjeld', 'søkk', 'stig']);
  var PAST_IN_R = new Set(['var', 'for', 'bar', 'skar', 'skjer', 'gjorde']);
  // A habit, a question or a clause that names a time ("vet ikke når"):
  // "når" is right there with the past.
  var HABIT = /\b(hver gang|kvar gong|alltid|ofte|pleide|pleidde|vanligvis|vanlegvis|som regel|hver|kvar)\b/i;
  var ASKING = new Set(['vet', 'veit', 'visste', 'lurer', 'lurte', 'spurte', 'husker', 'hugsar', 'husket', 'hugsa',
    'aner', 'fortalte', 'forstår', 'skjønner', 'vite', 'om', 'til', 'fra', 'frå', 'på', 'sa', 'sjekke', 'avgjøre']);

  function adjacent(text, left, right) {
    return /^\s+$/.test(text.slice(left.end, right.start));
  }

  function isFinite(word, vocab) {
    return !!vocab.finiteVerbs && vocab.finiteVerbs.has(word);
  }

  function isPresent(word, vocab) {
    if (PRESENT_IRREGULAR.has(word)) return true;
    return isFinite(word, vocab) && /(er|ar|r)$/.test(word) && !PAST_IN_R.has(word);
  }

  // In the verb's place after a subject: a past form, or a Nynorsk past in
  // -a that looks like the infinitive ("Når eg vakna").
  function isPast(word, vocab, lang) {
    if (PRESENT_IRREGULAR.has(word)) return false;
    if (lang === 'nn' && /a$/.test(word) && (vocab.validWords.has('å ' + word) ||
      vocab.validWords.has('å ' + word.slice(0, -1) + 'e'))) return true;
    return isFinite(word, vocab) && !isPresent(word, vocab) && !vocab.validWords.has('å ' + word);
  }

  // The index of the finite verb of the clause right after `at`: a subject
  // (pronoun, definite noun, name, or article and noun), adverbs, the verb.
  function clauseVerb(context, at) {
    var tokens = context.tokens;
    var vocab = context.vocab;
    var lang = context.lang === 'nn' ? 'nn' : 'nb';
    var j = at + 1;
    var subject = tokens[j];
    if (!subject || !adjacent(context.text, tokens[at], subject)) return -1;
    if (/^(en|ei|et|ein|eit)$/.test(subject.word) && tokens[j + 1] && vocab.nounGenus.has(tokens[j + 1].word)) j++;
    else if (!SUBJECTS[lang].has(subject.word) && !isDefiniteNoun(subject.word, vocab) &&
      !/^\p{Lu}/u.test(subject.display)) return -1;
    j++;
    while (tokens[j] && ADVERBS.has(tokens[j].word)) j++;
    for (var k = at; k < j; k++) if (!tokens[k + 1] || !adjacent(context.text, tokens[k], tokens[k + 1])) return -1;
    return tokens[j] ? j : -1;
  }

  function isDefiniteNoun(word, vocab) {
    return /(en|et|a|ne)$/.test(word) && vocab.nounGenus.has(word);
  }

  // The rest of the sentence tells of the past too: a finite verb in the
  // past and none in the present ("Når det fell snø, blir …" is general).
  function otherClauseInPast(context, at, clauseVerbIndex) {
    var tokens = context.tokens;
    var lang = context.lang === 'nn' ? 'nn' : 'nb';
    var past = false;
    for (var k = sentenceStartIndex(context, at); k < tokens.length; k++) {
      if (k > at && /[.!?]/.test(context.text.slice(tokens[k - 1].end, tokens[k].start))) break;
      if (k === at || k === clauseVerbIndex) continue;
      var word = tokens[k].word;
      if (isPresent(word, context.vocab)) return false;
      if (isPast(word, context.vocab, lang) && !(k > 0 && /^(å|kan|vil|skal|må)$/.test(tokens[k - 1].word))) past = true;
    }
    return past;
  }

  function sentenceStartIndex(context, at) {
    var k = at;
    while (k > 0 && !/[.!?]/.test(context.text.slice(context.tokens[k - 1].end, context.tokens[k].start))) k--;
    return k;
  }

  // The sentence around the token at `index`.
  function sentenceOf(context, index) {
    var text = context.text;
    var start = text.slice(0, context.tokens[index].start).search(/[^.!?]*$/);
    var rest = text.slice(context.tokens[index].end);
    var end = rest.search(/[.!?]/);
    return text.slice(start, end === -1 ? text.length : context.tokens[index].end + end + 1);
  }

  function finding(token, fix, message) {
    var core = window.__mirvelSpellCore;
    return { start: token.start, end: token.end, original: token.display, fix: core.matchCase(token.display, fix),
      message: message };
  }

  function check(context) {
    var vocab = context.vocab;
    var lang = context.lang === 'nn' ? 'nn' : 'nb';
    var findings = [];
    context.tokens.forEach(function (token, i) {
      if (context.suppressed.has(i)) return;
      var isWhen = token.word === 'når';
      if (!isWhen && token.word !== THEN[lang]) return;
      var verb = clauseVerb(context, i);
      if (verb === -1) return;
      var verbWord = context.tokens[verb].word;
      if (isWhen) {
        var b = i - 1;
        while (b > 0 && (ADVERBS.has(context.tokens[b].word) || /^(godt|nøyaktig|helt|sikkert)$/.test(context.tokens[b].word))) b--;
        var before = context.tokens[b];
        var sentence = sentenceOf(context, i);
        if (!isPast(verbWord, vocab, lang) || HABIT.test(sentence) || /\?\s*$/.test(sentence)) return;
        if (!otherClauseInPast(context, i, verb)) return;
        if (before && ASKING.has(before.word)) return;
        findings.push(finding(token, THEN[lang], '"' + token.display + '" om noe som skjedde én gang: "' + THEN[lang] + '"'));
      } else if (isPresent(verbWord, vocab)) {
        findings.push(finding(token, 'når', '"' + token.display + '" brukes om noe som skjedde én gang; om nå og framtid: "når"'));
      }
    });
    return findings;
  }

  var explain = window.__mirvelSpellCore.explainWith({
    nb: '<em>da</em> om noe som skjedde én gang, <em>når</em> om noe som skjer nå, ofte eller senere — her passer <em>{fix}</em>.',
    nn: '<em>då</em> om noko som hende éin gong, <em>når</em> om noko som skjer no, ofte eller seinare — her passar <em>{fix}</em>.'
  });

  window.__mirvelSpellCore.defineRule({
    id: 'da-naar',
    languages: ['nb', 'nn'],
    priority: 24,
    mark: { colour: '#f59e0b' },
    explain: explain,
    check: check
  });
})();
