// Rule "sarskriving": a compound noun written as two words.
(function () {
  'use strict';

  // Words that never start or end a compound.
  var NEVER_IN_COMPOUND = new Set([
    'i', 'på', 'av', 'til', 'med', 'for', 'om', 'er', 'og', 'å', 'at', 'som', 'en', 'ei', 'et', 'ein', 'eit',
    'det', 'den', 'de', 'dei', 'du', 'jeg', 'eg', 'han', 'hun', 'ho', 'vi', 'dere', 'dykk', 'meg', 'deg',
    'oss', 'dem', 'seg', 'min', 'din', 'sin', 'vår', 'ikke', 'ikkje', 'nei', 'ja', 'stor',
    // prepositions and adverbs before a noun ("etter middagen", "over natta")
    'etter', 'under', 'over', 'mot', 'fra', 'frå', 'ved', 'hos', 'uten', 'utan', 'mellom', 'gjennom', 'rundt',
    'bak', 'foran', 'framfor', 'forbi', 'langs', 'blant', 'inne', 'ute', 'oppe', 'nede', 'hjem', 'heim',
    'hjemme', 'heime', 'hele', 'heile', 'alle', 'mange', 'hver', 'kvar', 'neste', 'siste', 'samme', 'same',
    // particles of phrasal verbs ("skrive ut sider", "skriv inn stillingen")
    'ut', 'inn', 'opp', 'ned', 'bort', 'vekk', 'fram', 'frem', 'att', 'igjen', 'direkte',
    // adjectives that are also nouns or compound heads ("høyre side", "eget navn")
    'venstre', 'høyre', 'høgre', 'egen', 'eget', 'egne', 'eigen', 'eige', 'eiga', 'eigne',
    // verbs that are also nouns ("dokument vert opna", "vil la")
    'vert', 'vart', 'kan', 'vil', 'skal', 'må', 'bør'
  ]);

  // Measures written before what they measure ("en flaske vann").
  var MEASURES = new Set([
    'flaske', 'kopp', 'glass', 'bit', 'liter', 'kilo', 'pakke', 'boks', 'skål', 'kanne', 'pose', 'kurv', 'eske',
    'tallerken', 'stykke', 'kasse', 'del', 'gruppe', 'mengde', 'par', 'skive', 'porsjon', 'haug', 'rad', 'bøtte',
    'type', 'slags', 'sort', 'form', 'gang', 'gong', 'serie', 'rekke', 'rekkje', 'liste'
  ]);

  var ARTICLES = new Set(['en', 'ei', 'et', 'ein', 'eit']);

  var DAYS = new Set(['mandag', 'måndag', 'tirsdag', 'tysdag', 'onsdag', 'torsdag', 'fredag', 'lørdag', 'laurdag',
    'søndag', 'sundag']);

  function usable(token) {
    return token.word.length >= 2 && !NEVER_IN_COMPOUND.has(token.word);
  }

  function isVerbForm(word, vocab) {
    return vocab.verbInfinitive.has(word) || vocab.validWords.has('å ' + word);
  }

  // The linking letters of a compound noun written as two words ('' or
  // 's'), or null. The first word is a noun's base form and no verb form,
  // the second no verb form; the joined word is in the full-form lexicon,
  // or, right after an indefinite article ("en sjokolade kake"), passes the
  // compound test with two nouns.
  function lexiconCompound(tokens, i, vocab) {
    var first = tokens[i - 1];
    var second = tokens[i];
    var lexicon = vocab.knownWords;
    if (!lexicon || !vocab.compoundNouns.has(first.word) || first.word.length < 3) return null;
    if (MEASURES.has(first.word) || DAYS.has(first.word) || second.word.length < 3) return null;
    if (isVerbForm(first.word, vocab) || isVerbForm(second.word, vocab)) return null;
    if (lexicon.has(first.word + second.word)) return '';
    if (!/s$/.test(first.word) && lexicon.has(first.word + 's' + second.word)) return 's';
    var article = tokens[i - 2];
    if (article && ARTICLES.has(article.word) && vocab.nounGenus.has(second.word) && first.word.length >= 4 &&
        lexicon.isKnown(first.word + second.word)) return '';
    return null;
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
      if (!/^\s+$/.test(context.text.slice(first.end, second.start))) continue;
      var link = compoundNouns.has(first.word + second.word) ? '' : lexiconCompound(tokens, i, context.vocab);
      if (link === null) continue;
      findings.push({
        start: first.start,
        end: second.end,
        original: first.display + ' ' + second.display,
        fix: first.display + link + second.display.toLowerCase(),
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

  window.__mirvelSpellCore.defineRule({
    id: 'sarskriving',
    languages: ['nb', 'nn'],
    priority: 30,
    mark: { colour: '#8b5cf6' },
    explain: explain,
    check: check
  });
})();
