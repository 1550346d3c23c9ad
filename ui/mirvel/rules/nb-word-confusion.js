// Rule "word-confusion": real words that learners mix up, found only where
// the words around them leave no doubt:
//  - "å" before a past-tense verb ("gikk ut å spilte") → "og";
//  - "og" before an infinitive after a verb that takes one ("prøver og
//    lese") → "å";
//  - "vis" before a subject ("Vis du kommer") → "hvis" (Nynorsk "viss").
(function () {
  'use strict';

  // Verbs (all forms) that take "å" and an infinitive.
  var TAKES_INFINITIVE = new Set([
    'prøver', 'prøvde', 'prøvd', 'prøve', 'prøva', 'liker', 'likte', 'likar', 'likte', 'begynner', 'begynte',
    'byrjar', 'byrja', 'pleier', 'pleide', 'pleiar', 'slutter', 'sluttet', 'sluttar', 'slutta', 'glemmer', 'glemte',
    'gløymer', 'gløymde', 'husker', 'husket', 'hugsar', 'hugsa', 'lærer', 'lærte', 'ønsker', 'ønsket', 'ønskjer',
    'håper', 'håpet', 'håpar', 'håpa', 'elsker', 'elsket', 'elskar', 'hater', 'hatet', 'hatar', 'orker', 'orket',
    'orkar', 'gidder', 'gadd', 'gidd', 'trenger', 'trengte', 'treng', 'klarer', 'klarte', 'klarar', 'nekter',
    'nektet', 'nektar', 'tør', 'turte', 'våger', 'våget', 'vågar', 'fortsetter', 'fortsatte', 'held', 'bestemte',
    'bestemde', 'valgte', 'valde', 'lovet', 'lova', 'lover', 'lovar', 'slapp', 'glede', 'gleder', 'gledde',
    'hjelper', 'hjelpe', 'hjalp', 'hjelpte', 'lært', 'lærer', 'lære', 'begynt', 'byrja', 'prøvd', 'tenker', 'tenkte',
    'tenkjer', 'tenkte', 'klare', 'klart', 'begynne', 'byrje', 'slutte', 'glemme', 'gløyme', 'huske', 'hugse',
    'pleie', 'ønske', 'ønskje', 'håpe', 'orke', 'trenge', 'nekte', 'våge', 'fortsette', 'bestemme', 'tenke',
    'tenkje', 'vurdere', 'vurderer', 'vurderte', 'vurdert',
    // imperatives ("Husk og ta med")
    'husk', 'hugs', 'prøv', 'begynn', 'byrj', 'slutt', 'glem', 'gløym', 'lær', 'vurder'
  ]);

  // Prepositions before "å" and an infinitive ("for å lagre", "uten å spørre").
  var PREPOSITIONS = new Set(['for', 'til', 'med', 'uten', 'utan', 'ved', 'om', 'av', 'etter', 'på', 'i', 'fra', 'frå']);

  // Objects between the verb and "å" ("hjelpe meg å lage", "lært seg å svømme").
  var OBJECTS = new Set(['meg', 'deg', 'seg', 'oss', 'dem', 'ham', 'henne', 'dykk', 'dei', 'han', 'ho']);

  // "det er lett å lære": a form of "være" or "bli" two words before.
  var COPULAS = new Set(['er', 'var', 'blir', 'ble', 'blei', 'vart', 'vert']);

  var ADVERBS = new Set(['ikke', 'ikkje', 'også', 'òg', 'alltid', 'aldri', 'bare', 'berre', 'snart', 'ofte']);

  var SUBJECTS = {
    nb: new Set(['jeg', 'du', 'vi', 'hun', 'de', 'dere', 'man']),
    nn: new Set(['eg', 'du', 'vi', 'me', 'ho', 'dei', 'de', 'dykk'])
  };
  var IF_WORD = { nb: 'hvis', nn: 'viss' };

  // Present-tense forms of the verbs learners use most in such clauses.
  var PRESENT_IRREGULAR = new Set(['er', 'har', 'gjør', 'gjer', 'vet', 'veit', 'kan', 'vil', 'skal', 'må', 'ser',
    'går', 'får', 'står', 'tar', 'tek', 'kjem', 'sier', 'seier', 'ber', 'dør', 'bør', 'tør']);
  var PAST_IN_R = new Set(['var', 'for', 'bar', 'skar', 'skjer']);

  function adjacent(text, left, right) {
    return /^\s+$/.test(text.slice(left.end, right.start));
  }

  function isInfinitive(word, vocab) {
    return vocab.validWords.has('å ' + word) ||
      (/e$/.test(word) && vocab.validWords.has('å ' + word.slice(0, -1) + 'a')) ||
      hasInfinitiveShape(word, vocab);
  }

  // A verb the learner dictionary lacks ("opprette", "rotera"), by the
  // forms the full-form lexicon holds: a present in -r and a passive in -s
  // (Nynorsk -st), and no definite plural in -ne, which a noun in -e would
  // have ("jentene").
  function hasInfinitiveShape(word, vocab) {
    var lexicon = vocab.knownWords;
    if (!lexicon || word.length < 4 || !/[ea]$/.test(word) || vocab.validWords.has(word)) return false;
    if (!lexicon.has(word) || !lexicon.has(word + 'r') || lexicon.has(word + 'ne')) return false;
    return lexicon.has(word + 's') || lexicon.has(word + 'st');
  }

  function isFinite(word, vocab) {
    var finite = vocab.finiteVerbs || vocab.verbInfinitive;
    return !!finite && finite.has(word);
  }

  // A past-tense form: finite, no infinitive, no noun, and not the shape of
  // a present ("-er", "-ar").
  function isPast(word, vocab) {
    return isFinite(word, vocab) && !isInfinitive(word, vocab) && !vocab.nounGenus.has(word) &&
      !/(er|ar|r)$/.test(word) && !PRESENT_IRREGULAR.has(word);
  }

  function isPresent(word, vocab) {
    if (PRESENT_IRREGULAR.has(word)) return true;
    return isFinite(word, vocab) && /(er|ar)$/.test(word) && !PAST_IN_R.has(word) && !isInfinitive(word, vocab);
  }

  // Two verbs joined by "og" in a fixed expression ("prøve og feile").
  var FIXED_PAIRS = new Set(['prøve feile', 'prøva feila', 'prøve feila', 'prøva feile']);

  // True when "og" at `i` stands where "å" belongs: before an infinitive
  // that is no finite verb, after a verb that takes one, directly or
  // across its object or "ikke" ("hjelpe meg og lage", "klarte ikke og
  // åpne"), or after a preposition ("for og vise"); or before an
  // infinitive that is no noun either, after "er" and an adjective ("det er
  // lett og lære").
  function wantsInfinitive(tokens, i, context, next) {
    var vocab = context.vocab;
    if (!isInfinitive(next, vocab) || isFinite(next, vocab)) return false;
    var before = tokens[i - 1];
    if (FIXED_PAIRS.has(before.word + ' ' + next)) return false;
    var twoBack = i >= 2 && adjacent(context.text, tokens[i - 2], before) ? tokens[i - 2] : null;
    if (TAKES_INFINITIVE.has(before.word) || PREPOSITIONS.has(before.word)) return true;
    if ((OBJECTS.has(before.word) || ADVERBS.has(before.word)) && twoBack && TAKES_INFINITIVE.has(twoBack.word)) return true;
    // "hvordan det er og flytte"
    if (COPULAS.has(before.word) && twoBack && twoBack.word === 'det') return true;
    // "det er vanskelig og skrive", "gjør det lettere og finne"
    return !!twoBack && (COPULAS.has(twoBack.word) || twoBack.word === 'det') && vocab.validWords.has(before.word) &&
      !vocab.nounGenus.has(before.word) &&
      !isInfinitive(before.word, vocab) && !isFinite(before.word, vocab) && !OBJECTS.has(before.word) &&
      !vocab.nounGenus.has(next);
  }

  // The index of the finite verb of a clause whose subject starts at
  // `start` (a subject pronoun, "alle", a definite noun, or an article and
  // a noun), across "ikke" and the like; -1 when there is none.
  function clauseVerbAt(tokens, start, context) {
    var vocab = context.vocab;
    var lang = context.lang === 'nn' ? 'nn' : 'nb';
    var j = start;
    var subject = tokens[j];
    if (!subject) return -1;
    if (/^(en|ei|et|ein|eit)$/.test(subject.word) && tokens[j + 1] && vocab.nounGenus.has(tokens[j + 1].word)) j++;
    else if (!SUBJECTS[lang].has(subject.word) && subject.word !== 'alle' && !isDefiniteNoun(subject, vocab)) return -1;
    j++;
    while (tokens[j] && ADVERBS.has(tokens[j].word)) j++;
    for (var k = start; k < j; k++) {
      if (!adjacent(context.text, tokens[k], tokens[k + 1])) return -1;
    }
    return tokens[j] && isPresent(tokens[j].word, vocab) ? j : -1;
  }

  // A possessive behind a definite noun ("broren min eple") belongs to it.
  function isDefiniteNoun(token, vocab) {
    return !!token && /(en|et|a|ne)$/.test(token.word) &&
      (vocab.nounGenus.has(token.word) || vocab.compoundNouns.has(token.word));
  }

  function finding(token, fix, message) {
    var core = window.__mirvelSpellCore;
    return {
      start: token.start,
      end: token.end,
      original: token.display,
      fix: core.matchCase(token.display, fix),
      message: message
    };
  }

  function check(context) {
    var tokens = context.tokens;
    var vocab = context.vocab;
    var lang = context.lang === 'nn' ? 'nn' : 'nb';
    var findings = [];
    for (var i = 0; i + 1 < tokens.length; i++) {
      var token = tokens[i];
      var next = tokens[i + 1];
      if (context.suppressed.has(i) || !adjacent(context.text, token, next)) continue;
      var before = i > 0 && adjacent(context.text, tokens[i - 1], token) ? tokens[i - 1] : null;
      var after = tokens[i + 2] && adjacent(context.text, next, tokens[i + 2]) ? tokens[i + 2] : null;

      if (token.word === 'å' && before && (isPast(next.word, vocab) ||
          (isPresent(next.word, vocab) && !TAKES_INFINITIVE.has(before.word) && !PREPOSITIONS.has(before.word)))) {
        findings.push(finding(token, 'og', '"å" står foran infinitiv; foran "' + next.display + '" skal det stå "og"'));
      } else if (token.word === 'og' && before && wantsInfinitive(tokens, i, context, next.word)) {
        findings.push(finding(token, 'å', 'Foran infinitiven "' + next.display + '" skal det stå "å"'));
      } else if (token.word === 'vis' && clauseVerbAt(tokens, i + 1, context) !== -1) {
        findings.push(finding(token, IF_WORD[lang], '"' + token.display + '" betyr "å vise"; her skal det stå "' + IF_WORD[lang] + '"'));
      }
    }
    return findings;
  }

  var explain = window.__mirvelSpellCore.explainWith({
    nb: '<em>{original}</em> er et annet ord enn det som passer her — prøv <em>{fix}</em>.',
    nn: '<em>{original}</em> er eit anna ord enn det som passar her — prøv <em>{fix}</em>.'
  });

  window.__mirvelSpellCore.defineRule({
    id: 'word-confusion',
    languages: ['nb', 'nn'],
    priority: 25,
    mark: { colour: '#f59e0b' },
    explain: explain,
    check: check
  });
})();
