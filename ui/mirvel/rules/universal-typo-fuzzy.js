// Rule "typo" (priority 50): an unknown word close to a known word.
(function () {
  'use strict';

  var MIN_LENGTH = 3;
  var MAX_SUGGESTIONS = 8;

  function firstChar(value) {
    return String.fromCodePoint(value.codePointAt(0));
  }

  // The valid words grouped by first character, each group in the set's
  // iteration order, with a letter signature per word. Built once per
  // published set (a load replaces the set).
  var groupsBySet = new WeakMap();

  function wordsStartingLike(validWords, head) {
    var groups = groupsBySet.get(validWords);
    if (!groups) {
      var lists = new Map();
      validWords.forEach(function (word) {
        if (word === '') return;
        var key = firstChar(word);
        var list = lists.get(key);
        if (list) list.push(word); else lists.set(key, [word]);
      });
      groups = new Map();
      lists.forEach(function (words, key) {
        groups.set(key, { words: words, signatures: Int32Array.from(words, letterSignature) });
      });
      groupsBySet.set(validWords, groups);
    }
    return groups.get(head) || { words: [], signatures: new Int32Array(0) };
  }

  // One bit per character (code modulo 32). Each character of one word that
  // the other lacks costs at least one edit; shared bits only hide such
  // characters, so the test never drops a word within the bound.
  function letterSignature(word) {
    var signature = 0;
    for (var i = 0; i < word.length; i++) signature |= 1 << (word.charCodeAt(i) & 31);
    return signature;
  }

  function bitCount(value) {
    value = value - ((value >>> 1) & 0x55555555);
    value = (value & 0x33333333) + ((value >>> 2) & 0x33333333);
    return (((value + (value >>> 4)) & 0x0f0f0f0f) * 0x01010101) >>> 24;
  }

  var ALPHABET = 'abcdefghijklmnopqrstuvwxyzæøåé';

  // Spellings learners use for a sound, as [learner's, right]: the right
  // word is tried with each replaced ("vordan" -> "hvordan").
  var SOUND_ALIKE = [
    ['v', 'hv'], ['j', 'hj'], ['j', 'gj'], ['sj', 'skj'], ['sj', 'kj'], ['kj', 'tj'], ['e', 'æ'], ['o', 'ø'],
    ['o', 'å'], ['a', 'å'], ['i', 'y'], ['aa', 'å'], ['ae', 'æ'], ['oe', 'ø'], ['ö', 'ø'], ['ä', 'æ'], ['li', 'lig'],
    ['i', 'ig'], ['æi', 'ei'], ['æu', 'au'], ['ll', 'ld'], ['nn', 'nd'], ['r', 'rd'], ['kk', 'g'], ['k', 'g'],
    ['ck', 'kk'], ['w', 'v'], ['c', 'k'], ['c', 's'], ['sh', 'sj'], ['ø', 'øy'], ['e', 'ei'],
    // older Nynorsk j-forms of verbs that today's norm writes without j ("merkja" -> "merka")
    ['kj', 'k'], ['gj', 'g']
  ];

  // Every string one edit (deletion, swap of neighbours, replacement,
  // insertion) away from `word`, passed to `visit`. An edit at position i
  // keeps the first i letters, so with `lexicon` only positions whose
  // unchanged start begins some word are tried, and a new letter only where
  // the start with it still does.
  function eachEdit(word, visit, lexicon) {
    var n = word.length;
    var reach = n;
    if (lexicon && lexicon.hasPrefix) {
      reach = 0;
      while (reach < n && lexicon.hasPrefix(word.slice(0, reach + 1))) reach++;
    }
    var i;
    var k;
    var start;
    for (i = 0; i < n && i <= reach; i++) visit(word.slice(0, i) + word.slice(i + 1));
    for (i = 0; i + 1 < n && i <= reach; i++) {
      if (word[i] !== word[i + 1]) visit(word.slice(0, i) + word[i + 1] + word[i] + word.slice(i + 2));
    }
    for (i = 0; i < n && i <= reach; i++) {
      for (k = 0; k < ALPHABET.length; k++) {
        if (ALPHABET[k] === word[i]) continue;
        start = word.slice(0, i) + ALPHABET[k];
        if (lexicon && lexicon.hasPrefix && !lexicon.hasPrefix(start)) continue;
        visit(start + word.slice(i + 1));
      }
    }
    for (i = 0; i <= n && i <= reach; i++) {
      for (k = 0; k < ALPHABET.length; k++) {
        start = word.slice(0, i) + ALPHABET[k];
        if (lexicon && lexicon.hasPrefix && !lexicon.hasPrefix(start)) continue;
        visit(start + word.slice(i));
      }
    }
  }

  function eachSoundAlike(word, visit) {
    SOUND_ALIKE.forEach(function (pair) {
      var from = pair[0];
      for (var at = word.indexOf(from); at !== -1; at = word.indexOf(from, at + 1)) {
        visit(word.slice(0, at) + pair[1] + word.slice(at + from.length));
      }
    });
  }

  // Words of the full-form lexicon that `word` may be a misspelling of: one
  // edit away, one sound-alike spelling away, or a compound of a known
  // part and a part one edit away. Sound-alike words map to true.
  function lexiconCandidates(word, lexicon, isKnownPart, isCommonPart, soundAlikes) {
    var found = new Map();
    // A compound put together here: plain when the lexicon lists it whole or
    // both its parts are common words, else marked as built from odd parts.
    function addBuilt(head, tail) {
      var candidate = head + tail;
      if (found.has(candidate)) return;
      found.set(candidate, lexicon.has(candidate) || (isCommonPart(head) && isCommonPart(tail)) ? false : BUILT);
    }
    eachEdit(word, function (candidate) {
      if (candidate === word || found.has(candidate)) return;
      if (lexicon.has(candidate) && lexicon.isKnown(candidate)) found.set(candidate, false);
    }, lexicon);
    soundAlikes.forEach(function (candidate) {
      if (lexicon.isKnown(candidate)) found.set(candidate, lexicon.has(candidate) ? true : BUILT);
    });
    // Compounds: an error in one part of a word the lexicon lacks.
    for (var cut = MIN_PART; cut <= word.length - MIN_PART && found.size < MAX_SUGGESTIONS; cut++) {
      var head = word.slice(0, cut);
      var tail = word.slice(cut);
      var headKnown = isKnownPart(head);
      var tailKnown = isKnownPart(tail);
      if (headKnown === tailKnown) continue;
      if (headKnown) {
        eachEdit(tail, function (t) { if (t.length >= MIN_PART && lexicon.has(t)) addBuilt(head, t); }, lexicon);
      } else {
        eachEdit(head, function (h) { if (h.length >= MIN_PART && lexicon.has(h)) addBuilt(h, tail); }, lexicon);
      }
    }
    return found;
  }

  var MIN_PART = 4;
  var BUILT = 'built';
  // A word the lexicon lists, or a compound of two common words, beats one
  // put together from rare or odd words of the lexicon ("skol" + "egder").
  var BUILT_PENALTY = 120;

  // True when `candidate` is `word` with one letter of a double pair removed.
  function isUndoubled(word, candidate) {
    if (candidate.length !== word.length - 1) return false;
    for (var i = 1; i < word.length; i++) {
      if (word[i] === word[i - 1] && word.slice(0, i) + word.slice(i + 1) === candidate) return true;
    }
    return false;
  }

  function score(word, candidate, distance, freq, core, soundAlike) {
    var value = 15 * core.sharedPrefixLen(word, candidate) + 10 * core.sharedSuffixLen(word, candidate) - 100 * distance;
    // Shorter candidates lose points, except a doubled letter written
    // once more than needed ("skollen" -> "skolen"), a common learner slip,
    // and a sound-alike spelling, whose length differs by its nature
    // ("merkja" -> "merka").
    if (candidate.length < word.length && !isUndoubled(word, candidate) && !soundAlike) value -= 50;
    if (core.isAdjacentTransposition(word, candidate)) value += 40;
    var zipf = freq.get(candidate);
    if (typeof zipf === 'number') value += 10 * zipf;
    return value;
  }

  // Known words within the edit bound of `word`, best first.
  function neighbours(word, vocab, core) {
    var bound = word.length <= 6 ? 1 : 2;
    var head = firstChar(word);
    var freq = vocab.freq || new Map();
    var scored = [];
    var seen = new Set();
    // Walking only the words with the same first character visits the
    // remaining candidates in the set's own order.
    var group = wordsStartingLike(vocab.validWords, head);
    var signature = letterSignature(word);
    var soundAlikes = new Set();
    eachSoundAlike(word, function (candidate) { soundAlikes.add(candidate); });
    group.words.forEach(function (candidate, index) {
      if (Math.abs(candidate.length - word.length) > bound) return;
      if (candidate === word) return;
      var other = group.signatures[index];
      if (bitCount(signature & ~other) > bound || bitCount(other & ~signature) > bound) return;
      var distance = core.editDistance(word, candidate, bound);
      if (distance > bound) return;
      seen.add(candidate);
      scored.push({ word: candidate, score: score(word, candidate, distance, freq, core, soundAlikes.has(candidate)),
        order: scored.length });
    });
    // The whole lexicon, where the language has one. A sound-alike spelling
    // counts as one edit, however many letters it changes.
    if (vocab.knownWords && vocab.knownWords.size > 0) {
      var isKnownPart = function (part) { return core.isCompoundPart(part, vocab); };
      // a word of the learner dictionary or the frequency list, also with a
      // linking s or e ("arbeids")
      var isCommonPart = function (part) {
        var stem = /[se]$/.test(part) ? part.slice(0, -1) : part;
        return [part, stem].some(function (p) { return vocab.validWords.has(p) || freq.has(p); });
      };
      lexiconCandidates(word, vocab.knownWords, isKnownPart, isCommonPart, soundAlikes).forEach(function (kind, candidate) {
        if (seen.has(candidate)) return;
        var soundAlike = kind === true;
        var distance = soundAlike ? 1 : Math.min(core.editDistance(word, candidate, 2), 2);
        var value = score(word, candidate, distance, freq, core, soundAlike) - (kind === BUILT ? BUILT_PENALTY : 0);
        scored.push({ word: candidate, score: value, order: scored.length });
      });
    }
    scored.sort(function (a, b) { return b.score - a.score || a.order - b.order; });
    return scored.slice(0, MAX_SUGGESTIONS).map(function (item) { return item.word; });
  }

  function check(context) {
    var core = window.__mirvelSpellCore;
    var vocab = context.vocab;
    var findings = [];
    if (!vocab.validWords) return findings;
    context.tokens.forEach(function (token, index) {
      if (context.suppressed.has(index)) return;
      if (token.word.length < MIN_LENGTH) return;
      if (core.isKnownWord(token.word, vocab)) return;
      if (core.isLikelyProperNoun(token, index, context.tokens, context.text)) return;
      if (core.isHyphenatedPart(index, context.tokens, context.text, vocab)) return;
      var found = neighbours(token.word, vocab, core);
      if (found.length === 0) return;
      var suggestions = found.map(function (word) { return core.matchCase(token.display, word); });
      findings.push({
        start: token.start,
        end: token.end,
        original: token.display,
        fix: suggestions[0],
        suggestions: suggestions,
        message: 'Skrivefeil: "' + token.display + '" → "' + suggestions[0] + '"'
      });
    });
    return findings;
  }

  var explain = window.__mirvelSpellCore.explainWith({
    nb: '<em>{original}</em> står ikke i ordboken — kanskje du mente <em>{fix}</em>?',
    nn: '<em>{original}</em> står ikkje i ordboka — kanskje du meinte <em>{fix}</em>?'
  });

  window.__mirvelSpellCore.defineRule({
    id: 'typo',
    languages: ['nb', 'nn', 'en', 'de', 'fr', 'es'],
    priority: 50,
    mark: { colour: '#ef4444' },
    explain: explain,
    check: check
  });
})();
