// Spell-check core: tokenises a text, runs the registered rules in priority
// order over one shared context and drops findings that overlap an earlier
// one. Pure: no document, timers or network. Published as
// window.__mirvelSpellCore; rules register in window.__mirvelSpellRules
// through its defineRule.
(function () {
  'use strict';

  var win = window;
  if (!Array.isArray(win.__mirvelSpellRules)) win.__mirvelSpellRules = [];

  var CHECKED_LANGUAGES = { nb: true, nn: true };
  var DEFAULT_PRIORITY = 999;
  // The bar of a rule that names no colour of its own: a mark is never invisible.
  var DEFAULT_MARK = { colour: '#ef4444' };

  var LABELS = {
    gender_label_m: { nb: 'hankjønn', nn: 'hankjønn' },
    gender_label_f: { nb: 'hunkjønn', nn: 'hokjønn' },
    gender_label_n: { nb: 'intetkjønn', nn: 'inkjekjønn' }
  };

  // A token is a maximal run of Unicode letters; offsets in UTF-16 code units.
  var LETTER_RUN = /\p{L}+/gu;

  function tokenize(text) {
    var tokens = [];
    if (typeof text !== 'string') return tokens;
    LETTER_RUN.lastIndex = 0;
    var match;
    while ((match = LETTER_RUN.exec(text)) !== null) {
      var display = match[0];
      tokens.push({ word: display.toLowerCase(), display: display, start: match.index, end: match.index + display.length });
    }
    return tokens;
  }

  function firstChar(value) {
    if (!value) return '';
    return String.fromCodePoint(value.codePointAt(0));
  }

  function isUpperLetter(ch) {
    return ch !== '' && ch !== ch.toLowerCase() && ch === ch.toUpperCase();
  }

  function startsSentence(index, tokens, text) {
    return index <= 0 || /[.!?]/.test(String(text).slice(tokens[index - 1].end, tokens[index].start));
  }

  // Words of the text written with a capital inside a sentence: names. Kept
  // per token list, so a check asks for them once.
  var namesByTokens = new WeakMap();

  function namesInText(tokens, text) {
    var names = namesByTokens.get(tokens);
    if (!names) {
      names = new Set();
      for (var i = 1; i < tokens.length; i++) {
        if (isUpperLetter(firstChar(tokens[i].display)) && !startsSentence(i, tokens, text)) names.add(tokens[i].display);
      }
      namesByTokens.set(tokens, names);
    }
    return names;
  }

  // A capitalised word inside a sentence, or at its start when the text
  // also has it capitalised inside a sentence ("Writer er … i Writer").
  function isLikelyProperNoun(token, index, tokens, text) {
    if (!token || !isUpperLetter(firstChar(token.display))) return false;
    if (!startsSentence(index, tokens, text)) return index > 0;
    return Array.isArray(tokens) && namesInText(tokens, text).has(token.display);
  }

  // Optimal-string-alignment distance; gives up with k + 1 as soon as a
  // whole row exceeds k. Three rows in reused buffers: the one two back is
  // needed for transpositions.
  var rows = [new Int32Array(64), new Int32Array(64), new Int32Array(64)];

  function editDistance(a, b, k) {
    var n = a.length;
    var m = b.length;
    if (Math.abs(n - m) > k) return k + 1;
    if (n === 0) return m;
    if (m + 1 > rows[0].length) rows = [new Int32Array(2 * (m + 1)), new Int32Array(2 * (m + 1)), new Int32Array(2 * (m + 1))];
    var before = rows[0];
    var previous = rows[1];
    var current = rows[2];
    for (var j = 0; j <= m; j++) previous[j] = j;
    for (var i = 1; i <= n; i++) {
      current[0] = i;
      var rowMin = i;
      var ca = a.charCodeAt(i - 1);
      var caBefore = i > 1 ? a.charCodeAt(i - 2) : -1;
      for (j = 1; j <= m; j++) {
        var cb = b.charCodeAt(j - 1);
        var value = previous[j - 1] + (ca === cb ? 0 : 1);
        if (previous[j] + 1 < value) value = previous[j] + 1;
        if (current[j - 1] + 1 < value) value = current[j - 1] + 1;
        if (i > 1 && j > 1 && ca === b.charCodeAt(j - 2) && caBefore === cb && before[j - 2] + 1 < value) {
          value = before[j - 2] + 1;
        }
        current[j] = value;
        if (value < rowMin) rowMin = value;
      }
      if (rowMin > k) return k + 1;
      var spare = before;
      before = previous;
      previous = current;
      current = spare;
    }
    return previous[m];
  }

  function sharedPrefixLen(a, b) {
    var limit = Math.min(a.length, b.length);
    var i = 0;
    while (i < limit && a.charCodeAt(i) === b.charCodeAt(i)) i++;
    return i;
  }

  function sharedSuffixLen(a, b) {
    var limit = Math.min(a.length, b.length);
    var i = 0;
    while (i < limit && a.charCodeAt(a.length - 1 - i) === b.charCodeAt(b.length - 1 - i)) i++;
    return i;
  }

  function isAdjacentTransposition(a, b) {
    if (a.length !== b.length) return false;
    var diffs = [];
    for (var i = 0; i < a.length; i++) {
      if (a.charCodeAt(i) !== b.charCodeAt(i)) {
        diffs.push(i);
        if (diffs.length > 2) return false;
      }
    }
    if (diffs.length !== 2) return false;
    var first = diffs[0];
    if (first >= a.length - 1) return false;
    return a.charAt(first) === b.charAt(first + 1) && a.charAt(first + 1) === b.charAt(first);
  }

  function matchCase(original, replacement) {
    if (!original || !replacement) return replacement;
    if (!isUpperLetter(firstChar(original))) return replacement;
    var head = firstChar(replacement);
    return head.toUpperCase() + replacement.slice(head.length);
  }

  function escapeHtml(value) {
    if (value === undefined || value === null) return '';
    return String(value)
      .replace(/&/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;')
      .replace(/'/g, '&#39;');
  }

  // An explain function from one text per language, where {original} and {fix}
  // stand for the finding's words (escaped once, never read again as a template).
  function explainWith(texts) {
    return function (finding) {
      var words = { original: escapeHtml(finding.original), fix: escapeHtml(finding.fix) };
      var out = {};
      Object.keys(texts).forEach(function (lang) {
        out[lang] = texts[lang].replace(/\{(original|fix)\}/g, function (_, name) { return words[name]; });
      });
      return out;
    };
  }

  // The findings of a rule that judges one word at a time: `fixOf(token,
  // index)` gives the word that should stand there, or nothing; `message(token,
  // fix)` says why. Words the core has suppressed are never judged, and the fix
  // takes the case of the word it replaces.
  function wordFindings(context, fixOf, message) {
    var findings = [];
    context.tokens.forEach(function (token, index) {
      if (context.suppressed.has(index)) return;
      var fix = fixOf(token, index);
      if (!fix) return;
      findings.push({
        start: token.start,
        end: token.end,
        original: token.display,
        fix: matchCase(token.display, fix),
        message: message(token, fix)
      });
    });
    return findings;
  }

  function getString(key, lang) {
    var row = Object.prototype.hasOwnProperty.call(LABELS, key) ? LABELS[key] : null;
    if (!row) return key;
    if (Object.prototype.hasOwnProperty.call(row, lang)) return row[lang];
    return row.nb;
  }

  function overlaps(a, b) {
    return !(a.end <= b.start || a.start >= b.end);
  }

  function dedupeOverlapping(findings) {
    var kept = [];
    (findings || []).forEach(function (finding) {
      for (var i = 0; i < kept.length; i++) {
        if (overlaps(kept[i], finding)) return;
      }
      kept.push(finding);
    });
    return kept;
  }

  // The bundle with every missing index replaced by an empty one.
  function normaliseVocab(vocab) {
    vocab = vocab || {};
    return {
      nounGenus: vocab.nounGenus || new Map(),
      verbInfinitive: vocab.verbInfinitive || new Map(),
      finiteVerbs: vocab.finiteVerbs || null,
      validWords: vocab.validWords || new Set(),
      typoFix: vocab.typoFix || new Map(),
      compoundNouns: vocab.compoundNouns || new Set(),
      freq: vocab.freq || new Map(),
      knownWords: vocab.knownWords || null
    };
  }

  // A word the learner vocabulary or the full-form lexicon (with its
  // compound test) knows.
  function isKnownWord(word, vocab) {
    if (vocab.validWords && vocab.validWords.has(word)) return true;
    if (!vocab.knownWords) return false;
    if (vocab.knownWords.isKnown(word) || isShortPartCompound(word, vocab)) return true;
    // an accent marking the stress ("gruppér", "én") on a known word
    return ACCENTED_E.test(word) && isKnownWord(word.replace(ACCENTED_E_ALL, 'e'), vocab);
  }

  // "sikk-sakk": one half of a word written with a hyphen, which is a known
  // word when the halves are joined.
  function isHyphenatedPart(index, tokens, text, vocab) {
    function joined(left, right) {
      return String(text).slice(tokens[left].end, tokens[right].start) === '-' &&
        isKnownWord(tokens[left].word + tokens[right].word, vocab);
    }
    return (index > 0 && joined(index - 1, index)) || (index + 1 < tokens.length && joined(index, index + 1));
  }

  var ACCENTED_E = /[éè]/;
  var ACCENTED_E_ALL = /[éè]/g;

  // Compound parts shorter than the lexicon's compound test allows, taken
  // only from a fixed list of prefixes and the short nouns of the learner
  // vocabulary, so that misspellings rarely pass as compounds.
  var PREFIX_PARTS = ['hoved', 'hovud', 'ned', 'opp', 'inn', 'ut', 'sam', 'mot', 'bak', 'fram', 'over', 'under',
    'etter', 'gjennom', 'sær', 'mis', 'van', 'nord', 'sør', 'øst', 'aust', 'vest', 'topp', 'mini', 'auto', 'tele',
    'data', 'super', 'anti', 'hyper', 'om'];
  // "u-" makes the opposite of an adjective or participle ("unummerert",
  // "uvanlig"): taken only before a tail with such an ending.
  var NEGATED_TAIL = /(?:ert|erte|et|ete|lig|lige|ligt|leg|lege|legt|bar|bare|som|somme|ende|ig|ige|igt|sk|ske)$/;
  // "-løs"/"-laus" after a noun ("kantløs", "trådlaus").
  var LESS_SUFFIXES = ['løs', 'løse', 'løst', 'laus', 'lause', 'laust'];
  var MIN_LONG_PART = 4;

  function knownPart(part, vocab) {
    var lexicon = vocab.knownWords;
    return part.length >= MIN_LONG_PART && (lexicon.has(part) || lexicon.isKnown(part));
  }

  function isShortNoun(part, vocab) {
    return part.length === 3 && !!vocab.compoundNouns && vocab.compoundNouns.has(part);
  }

  // A word of the lexicon, a prefix of the list or a short noun: a part a
  // compound may be repaired around. Plain look-ups only: this runs for
  // every split of every unknown word.
  function isCompoundPart(part, vocab) {
    return PREFIX_PARTS.indexOf(part) !== -1 || isShortNoun(part, vocab) || vocab.validWords.has(part) ||
      (!!vocab.knownWords && vocab.knownWords.has(part));
  }

  // "kattenn": a word with one letter doubled too many is that word
  // misspelt, not a compound of short parts ("kat" + "tenn").
  function isOverdoubled(word, lexicon) {
    for (var i = 1; i < word.length; i++) {
      if (word.charAt(i) === word.charAt(i - 1) && lexicon.has(word.slice(0, i) + word.slice(i + 1))) return true;
    }
    return false;
  }

  function isShortPartCompound(word, vocab) {
    if (isOverdoubled(word, vocab.knownWords)) return false;
    if (hasShortPart(word, vocab)) return true;
    // a long first word before a prefixed tail ("sprett" + "opp" + "menyen")
    for (var cut = MIN_LONG_PART; cut <= word.length - 6; cut++) {
      if (vocab.knownWords.has(word.slice(0, cut)) && hasPrefixPart(word.slice(cut), vocab)) return true;
    }
    return false;
  }

  function hasPrefixPart(word, vocab) {
    for (var p = 0; p < PREFIX_PARTS.length; p++) {
      var prefix = PREFIX_PARTS[p];
      if (word.length > prefix.length + 3 && word.lastIndexOf(prefix, 0) === 0 &&
          knownPart(word.slice(prefix.length), vocab)) return true;
    }
    return false;
  }

  function hasShortPart(word, vocab) {
    if (word.length >= 7 && word.charAt(0) === 'u' && NEGATED_TAIL.test(word) && knownPart(word.slice(1), vocab)) {
      return true;
    }
    for (var s = 0; s < LESS_SUFFIXES.length; s++) {
      var stem = word.slice(0, -LESS_SUFFIXES[s].length);
      if (stem.length >= 3 && word.endsWith(LESS_SUFFIXES[s]) && vocab.knownWords.has(stem)) return true;
    }
    if (hasPrefixPart(word, vocab)) return true;
    if (word.length >= 7 && isShortNoun(word.slice(0, 3), vocab) && knownPart(word.slice(3), vocab)) return true;
    // any short word of the lexicon before a long word of it ("gym" + "tøyet")
    if (word.length >= 8 && vocab.knownWords.has(word.slice(0, 3)) && vocab.knownWords.has(word.slice(3))) return true;
    var tail = word.slice(-3);
    // a short last part only after a long first one ("samsvarsfil", not "kattenn")
    if (word.length >= 8 && isShortNoun(tail, vocab)) {
      var head = word.slice(0, -3);
      if (vocab.knownWords.has(head)) return true;
      if (/[se]$/.test(head) && vocab.knownWords.has(head.slice(0, -1))) return true;
    }
    return false;
  }

  // Registers a rule with everything that belongs to it in one place: its id
  // (the findings' rule_id), the languages it checks, its priority, its
  // check, its explanation and the colour of its mark under the text.
  function defineRule(spec) {
    if (!spec || typeof spec.id !== 'string' || spec.id === '') throw new Error('defineRule: a rule needs an id');
    if (!Array.isArray(spec.languages) || spec.languages.length === 0) {
      throw new Error('defineRule: rule ' + spec.id + ' needs its languages');
    }
    if (typeof spec.check !== 'function') throw new Error('defineRule: rule ' + spec.id + ' needs a check');
    var rule = {
      id: spec.id,
      languages: spec.languages.slice(),
      priority: typeof spec.priority === 'number' ? spec.priority : DEFAULT_PRIORITY,
      explain: spec.explain || '',
      check: spec.check,
      mark: { colour: (spec.mark && spec.mark.colour) || DEFAULT_MARK.colour }
    };
    win.__mirvelSpellRules.push(rule);
    return rule;
  }

  // The mark of a rule, or the default mark when the rule brings none.
  function markOf(rule) {
    return rule && rule.mark && rule.mark.colour ? rule.mark : DEFAULT_MARK;
  }

  function rulesFor(lang) {
    var registry = Array.isArray(win.__mirvelSpellRules) ? win.__mirvelSpellRules : [];
    return registry
      .filter(function (rule) { return rule && Array.isArray(rule.languages) && rule.languages.indexOf(lang) !== -1; })
      .map(function (rule, order) { return { rule: rule, order: order }; })
      .sort(function (x, y) {
        var px = typeof x.rule.priority === 'number' ? x.rule.priority : DEFAULT_PRIORITY;
        var py = typeof y.rule.priority === 'number' ? y.rule.priority : DEFAULT_PRIORITY;
        return px - py || x.order - y.order;
      })
      .map(function (item) { return item.rule; });
  }

  // A rule's findings carry its id and priority, taken from the rule itself.
  function stamped(rule, finding) {
    var out = { rule_id: rule.id, priority: typeof rule.priority === 'number' ? rule.priority : finding.priority };
    for (var key in finding) {
      if (Object.prototype.hasOwnProperty.call(finding, key) && key !== 'rule_id' && key !== 'priority') {
        out[key] = finding[key];
      }
    }
    return out;
  }

  function runRule(rule, context) {
    try {
      var found = rule.check(context);
      return Array.isArray(found) ? found.map(function (finding) { return stamped(rule, finding); }) : [];
    } catch (err) {
      if (!rule.__mirvelWarned) {
        rule.__mirvelWarned = true;
        console.warn('[mirvel-spell] rule', rule.id, 'threw', err);
      }
      return [];
    }
  }

  function check(text, vocab, options) {
    var lang = (options && options.lang) || 'nb';
    if (typeof text !== 'string' || text.length < 3) return [];
    if (!CHECKED_LANGUAGES[lang]) return [];
    var tokens = tokenize(text);
    if (tokens.length < 2) return [];
    var context = { text: text, tokens: tokens, vocab: normaliseVocab(vocab), lang: lang, suppressed: new Set() };
    var collected = [];
    rulesFor(lang).forEach(function (rule) {
      var found = runRule(rule, context);
      for (var i = 0; i < found.length; i++) collected.push(found[i]);
    });
    return dedupeOverlapping(collected);
  }

  win.__mirvelSpellCore = {
    check: check,
    defineRule: defineRule,
    markOf: markOf,
    tokenize: tokenize,
    editDistance: editDistance,
    sharedPrefixLen: sharedPrefixLen,
    sharedSuffixLen: sharedSuffixLen,
    isAdjacentTransposition: isAdjacentTransposition,
    isLikelyProperNoun: isLikelyProperNoun,
    isKnownWord: isKnownWord,
    isHyphenatedPart: isHyphenatedPart,
    isCompoundPart: isCompoundPart,
    matchCase: matchCase,
    escapeHtml: escapeHtml,
    explainWith: explainWith,
    wordFindings: wordFindings,
    getString: getString,
    dedupeOverlapping: dedupeOverlapping
  };
})();
