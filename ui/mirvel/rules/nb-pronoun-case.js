// Rule "de-dem" (Bokmål): "de" is the subject, "dem" the object.
//  - "de" as an object: after a preposition ("til de"), or after the verb
//    of a clause whose subject stands before it ("Jeg så de", "Kan du
//    hjelpe de?"), when no noun, adjective or verb follows ("de store",
//    "til de kom", "de som") → "dem";
//  - "dem" as a subject: before a finite verb ("Dem kom for sent"), or
//    right after the verb when a question word or an adverb opens the
//    sentence ("Hva gjorde dem", "Etterpå spiste dem pizza") → "de".
(function () {
  'use strict';

  var PREPOSITIONS = new Set(['til', 'med', 'på', 'for', 'av', 'hos', 'fra', 'etter', 'uten', 'mot', 'ved', 'blant',
    'mellom', 'rundt', 'bak', 'foran', 'over', 'under', 'gjennom', 'bortsett', 'enn', 'forbi', 'langs', 'hjelp']);
  var SUBJECTS = new Set(['jeg', 'du', 'han', 'hun', 'vi', 'dere', 'man', 'den', 'det', 'noen', 'alle', 'ingen']);
  // Words that stand between a subject and its verb ("Jeg har ikke sett").
  var VERB_CHAIN = new Set(['ikke', 'aldri', 'også', 'bare', 'alltid', 'ofte', 'gjerne', 'nettopp', 'endelig',
    'har', 'hadde', 'kan', 'kunne', 'vil', 'ville', 'skal', 'skulle', 'må', 'måtte', 'bør', 'burde', 'få', 'fikk',
    'får', 'vært', 'blitt', 'sikkert', 'nok', 'snart', 'heller', 'faktisk']);
  var OPENERS = new Set(['hva', 'hvor', 'hvorfor', 'hvordan', 'når', 'hvilken', 'hvilket', 'hvilke', 'etterpå',
    'deretter', 'så', 'da', 'nå', 'derfor', 'plutselig', 'endelig', 'senere', 'først', 'likevel', 'kanskje', 'ofte',
    'aldri', 'alltid', 'her', 'der', 'igjen', 'heldigvis', 'dessverre', 'går', 'morgen', 'dag', 'kveld', 'sommer']);
  // Words that open a clause whose subject comes next ("så lenge dem var").
  var CLAUSE_OPENERS = new Set(['lenge', 'at', 'fordi', 'når', 'da', 'om', 'hvis', 'mens', 'før', 'siden', 'enn']);
  // Words that may follow "de" as an object: adverbs and prepositions of
  // place and time, and articles of a second object.
  var AFTER_OBJECT = new Set(['hjem', 'hjemme', 'ut', 'inn', 'opp', 'ned', 'bort', 'veldig', 'godt', 'mye', 'ofte',
    'igjen', 'også', 'ikke', 'aldri', 'litt', 'lenge', 'nå', 'i', 'på', 'om', 'med', 'til', 'fra', 'ved', 'etter',
    'for', 'en', 'et', 'ei', 'noe', 'noen', 'alltid', 'sammen', 'tilbake', 'helt', 'først', 'bedre', 'i', 'hos']);

  function adjacent(text, left, right) {
    return /^\s+$/.test(text.slice(left.end, right.start));
  }

  function isFinite(word, vocab) {
    return !!vocab.finiteVerbs && vocab.finiteVerbs.has(word);
  }

  // Short past forms the dictionary keeps as words of their own.
  var SHORT_PAST = new Set(['ba', 'ga', 'sa', 'lot', 'bad', 'gav']);

  function isVerbForm(word, vocab) {
    return SHORT_PAST.has(word) || isFinite(word, vocab) || vocab.verbInfinitive.has(word) || vocab.validWords.has('å ' + word);
  }

  // The clause's subject stands before the verb at `index`, across
  // auxiliaries and adverbs: "Jeg så", "Jeg har ikke sett", "Kan du
  // hjelpe", "Læreren ga".
  function hasSubjectBefore(context, index) {
    var tokens = context.tokens;
    for (var j = index - 1; j >= 0 && j >= index - 4; j--) {
      if (!adjacent(context.text, tokens[j], tokens[j + 1])) return false;
      var word = tokens[j].word;
      if (SUBJECTS.has(word)) return true;
      if (VERB_CHAIN.has(word)) continue;
      // a noun or a name right before the verb ("Læreren ga", "Mamma kjørte")
      return j === index - 1 && (/(en|et|a)$/.test(word) && context.vocab.nounGenus.has(word) ||
        (/^\p{Lu}/u.test(tokens[j].display) && !sentenceStart(context, j)));
    }
    return false;
  }

  function sentenceStart(context, index) {
    return index === 0 || /[.!?:;«"]\s*$/.test(context.text.slice(0, context.tokens[index].start));
  }

  // "de" where it can only be an object.
  function isObjectDe(context, i) {
    var tokens = context.tokens;
    var before = tokens[i - 1];
    var after = tokens[i + 1];
    if (!before || !adjacent(context.text, before, tokens[i])) return false;
    if (after && adjacent(context.text, tokens[i], after)) {
      if (!AFTER_OBJECT.has(after.word)) return false;
      // "til de i klassen kom": a subject of a new clause after "om"
      if (isFinite(after.word, context.vocab)) return false;
    }
    if (PREPOSITIONS.has(before.word)) return before.word !== 'om';
    return isVerbForm(before.word, context.vocab) && !VERB_CHAIN.has(before.word) && hasSubjectBefore(context, i - 1);
  }

  // "dem" where it can only be a subject.
  function isSubjectDem(context, i) {
    var tokens = context.tokens;
    var after = tokens[i + 1];
    var before = tokens[i - 1];
    var finiteAfter = after && adjacent(context.text, tokens[i], after) && isFinite(after.word, context.vocab) &&
      !context.vocab.validWords.has('å ' + after.word);
    if (finiteAfter && (sentenceStart(context, i) || (before && CLAUSE_OPENERS.has(before.word)))) return true;
    // V2 with a fronted question word or adverb: "Hva gjorde dem", "I går spilte dem"
    if (!before || !isFinite(before.word, context.vocab) || !adjacent(context.text, before, tokens[i])) return false;
    var opener = tokens[i - 2];
    if (!opener || !OPENERS.has(opener.word)) return false;
    var start = sentenceStart(context, i - 2) ? i - 2 : (sentenceStart(context, i - 3) ? i - 3 : -1);
    return start !== -1;
  }

  function finding(token, fix, message) {
    var core = window.__mirvelSpellCore;
    return { start: token.start, end: token.end, original: token.display, fix: core.matchCase(token.display, fix),
      message: message };
  }

  function check(context) {
    var findings = [];
    context.tokens.forEach(function (token, i) {
      if (context.suppressed.has(i)) return;
      if (token.word === 'de' && isObjectDe(context, i)) {
        findings.push(finding(token, 'dem', 'Som objekt heter det "dem": "' + token.display + '" → "dem"'));
      } else if (token.word === 'dem' && isSubjectDem(context, i)) {
        findings.push(finding(token, 'de', 'Som subjekt heter det "de": "' + token.display + '" → "de"'));
      }
    });
    return findings;
  }

  var explain = window.__mirvelSpellCore.explainWith({
    nb: '<em>de</em> er subjekt (de kommer), <em>dem</em> er objekt (jeg ser dem) — her passer <em>{fix}</em>.'
  });

  window.__mirvelSpellCore.defineRule({
    id: 'de-dem',
    languages: ['nb'],
    priority: 24,
    mark: { colour: '#f59e0b' },
    explain: explain,
    check: check
  });
})();
