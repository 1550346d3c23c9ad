// Rule "gender": the indefinite article disagrees with the noun's gender.
(function () {
  'use strict';

  var ARTICLES = {
    nb: { en: 'm', ei: 'f', et: 'n' },
    nn: { ein: 'm', ei: 'f', eit: 'n' }
  };

  function articleFor(lang, genus) {
    var table = ARTICLES[lang];
    for (var article in table) if (table[article] === genus) return article;
    return null;
  }

  function isArticle(token, table) {
    return !!token && Object.prototype.hasOwnProperty.call(table, token.word);
  }

  // Only spaces between two tokens: the article and its noun stand in one
  // phrase, not across a full stop or a comma.
  function adjacent(text, left, right) {
    return /^\s+$/.test(text.slice(left.end, right.start));
  }

  // The article of the noun at `index`: right before it, or before one
  // word that is no noun itself ("et stort hus").
  function findArticle(context, index, table) {
    var tokens = context.tokens;
    var noun = tokens[index];
    var previous = tokens[index - 1];
    if (isArticle(previous, table)) return adjacent(context.text, previous, noun) ? previous : null;
    var before = tokens[index - 2];
    if (!isArticle(before, table) || !isAdjectiveLike(previous.word, context.vocab)) return null;
    return adjacent(context.text, before, previous) && adjacent(context.text, previous, noun) ? before : null;
  }

  // Adverbs and numbers after the pronoun "ein" or before a measure ("at ein
  // ikkje får", "ein ni år gamal gut"): no adjective of the next noun.
  var NEVER_BETWEEN = new Set(['ikke', 'ikkje', 'aldri', 'alltid', 'bare', 'berre', 'også', 'òg', 'heller', 'nok',
    'ofte', 'snart', 'gjerne', 'kanskje', 'to', 'tre', 'fire', 'fem', 'seks', 'sju', 'syv', 'åtte', 'ni', 'ti',
    'elleve', 'tolv', 'femten', 'tjue', 'hundre']);

  // A known word that is neither noun nor present or past verb form: what
  // may stand between an article and its noun ("et nytt hus", not "ein tek omsyn").
  function isAdjectiveLike(word, vocab) {
    var finite = vocab.finiteVerbs || vocab.verbInfinitive;
    if (NEVER_BETWEEN.has(word)) return false;
    return vocab.validWords.has(word) && !finite.has(word) && (!vocab.nounGenus.has(word) || hasAdjectiveForms(word, vocab));
  }

  // A noun that is an adjective too has the adjective's plural and neuter
  // forms ("flott": "flotte", "flott"; "kort": "korte").
  function hasAdjectiveForms(word, vocab) {
    return vocab.validWords.has(word + 'e') && (/t$/.test(word) || vocab.validWords.has(word + 't'));
  }

  // The word is an adjective before the noun right after it ("ein flott
  // armband"): that noun's article is checked instead.
  function isAdjectiveBeforeNoun(context, index) {
    var word = context.tokens[index];
    var next = context.tokens[index + 1];
    return !!next && adjacent(context.text, word, next) && hasAdjectiveForms(word.word, context.vocab) &&
      !!genusOf(next.word, context.vocab);
  }

  // The gender of a noun, or of a compound by its last part
  // ("partalsside" like "side").
  function genusOf(word, vocab) {
    var genus = vocab.nounGenus.get(word);
    for (var cut = 3; !genus && cut <= word.length - 3; cut++) genus = vocab.nounGenus.get(word.slice(cut));
    return genus;
  }

  // The gender of a compound the dictionary lacks, by its last part, when
  // compound analysis knows the word and the first part is a word too
  // ("snøslott" like "slott", "sparkesykkel" like "sykkel").
  function compoundGenus(word, vocab) {
    var lexicon = vocab.knownWords;
    if (vocab.validWords.has(word) || !lexicon || typeof lexicon.isKnown !== 'function') return null;
    if (!lexicon.isKnown(word)) return null;
    for (var cut = 3; cut <= word.length - 4; cut++) {
      var genus = vocab.nounGenus.get(word.slice(cut));
      var first = word.slice(0, cut);
      if (genus && (vocab.validWords.has(first) || vocab.validWords.has(first.replace(/[se]$/, '')))) return genus;
    }
    return null;
  }

  // The lexicon holds the noun's definite singular in the article's gender
  // too ("teksten" beside "teksta"): Nynorsk nouns of both the masculine and
  // the feminine take either article (the data keep one gender only).
  function hasDefiniteFormOf(word, genus, vocab) {
    var lexicon = vocab.knownWords;
    if (!lexicon || typeof lexicon.has !== 'function') return false;
    var stem = /e$/.test(word) ? word.slice(0, -1) : word;
    var forms = { m: [stem + 'en'], f: [stem + 'a'], n: [stem + 'et'] }[genus] || [];
    for (var i = 0; i < forms.length; i++) if (forms[i] !== word && lexicon.has(forms[i])) return true;
    return false;
  }

  // The noun is an adjective of a later noun that agrees with the article
  // ("en kort beskrivelse", "ein alternativ tagg") or the first half of a
  // compound with a hyphen ("et side- eller spalteskift").
  function belongsToLaterNoun(context, index, article, table) {
    var noun = context.tokens[index];
    if (context.text.charAt(noun.end) === '-') return true;
    var next = context.tokens[index + 1];
    if (!next || !adjacent(context.text, noun, next)) return false;
    var genus = genusOf(next.word, context.vocab);
    if (!genus) return false;
    return genus === table[article.word] || (context.lang === 'nb' && genus === 'f' && article.word === 'en');
  }

  function check(context) {
    var core = window.__mirvelSpellCore;
    var table = ARTICLES[context.lang];
    var nounGenus = context.vocab.nounGenus || new Map();
    var findings = [];
    if (!table) return findings;
    context.tokens.forEach(function (noun, index) {
      var genus = nounGenus.get(noun.word) || compoundGenus(noun.word, context.vocab);
      if (!genus) return;
      var article = findArticle(context, index, table);
      if (!article) return;
      var expected = table[article.word];
      if (genus === expected) return;
      if (context.lang === 'nb' && genus === 'f' && article.word === 'en') return;
      if (belongsToLaterNoun(context, index, article, table) || isAdjectiveBeforeNoun(context, index)) return;
      if (context.lang === 'nn' && genus !== 'n' && expected !== 'n' && hasDefiniteFormOf(noun.word, expected, context.vocab)) return;
      // "ein tek omsyn": the pronoun "ein" right before a verb (after an
      // adjective the word is a noun: "et ny lærer")
      if (context.vocab.finiteVerbs && context.vocab.finiteVerbs.has(noun.word) &&
          context.tokens[index - 1] === article) return;
      var correct = articleFor(context.lang, genus);
      if (!correct) return;
      findings.push({
        start: article.start,
        end: article.end,
        original: article.display,
        fix: core.matchCase(article.display, correct),
        noun_display: noun.display,
        actualGenus: genus,
        message: 'Kjønn: "' + article.display + ' ' + noun.display + '" skulle vært "' + correct + ' ' + noun.display + '"'
      });
    });
    return findings;
  }

  function explain(finding) {
    var core = window.__mirvelSpellCore;
    var original = core.escapeHtml(finding.original);
    var noun = core.escapeHtml(finding.noun_display);
    var fix = core.escapeHtml(finding.fix);
    var key = 'gender_label_' + finding.actualGenus;
    return {
      nb: '<em>' + original + '</em> kan være feil kjønn — <em>' + noun + '</em> er ' +
        core.escapeHtml(core.getString(key, 'nb')) + '. Prøv <em>' + fix + '</em>.',
      nn: '<em>' + original + '</em> kan vere feil kjønn — <em>' + noun + '</em> er ' +
        core.escapeHtml(core.getString(key, 'nn')) + '. Prøv <em>' + fix + '</em>.'
    };
  }

  window.__mirvelSpellCore.defineRule({
    id: 'gender',
    languages: ['nb', 'nn'],
    priority: 10,
    mark: { colour: '#f59e0b' },
    explain: explain,
    check: check
  });
})();
