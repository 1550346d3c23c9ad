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

  function findArticle(tokens, index, table) {
    var previous = tokens[index - 1];
    if (previous && Object.prototype.hasOwnProperty.call(table, previous.word)) return previous;
    var before = tokens[index - 2];
    if (before && Object.prototype.hasOwnProperty.call(table, before.word)) return before;
    return null;
  }

  function check(context) {
    var core = window.__mirvelSpellCore;
    var table = ARTICLES[context.lang];
    var nounGenus = context.vocab.nounGenus || new Map();
    var findings = [];
    if (!table) return findings;
    context.tokens.forEach(function (noun, index) {
      var article = findArticle(context.tokens, index, table);
      var genus = nounGenus.get(noun.word);
      if (!article || !genus) return;
      var expected = table[article.word];
      if (genus === expected) return;
      if (context.lang === 'nb' && genus === 'f' && article.word === 'en') return;
      var correct = articleFor(context.lang, genus);
      if (!correct) return;
      findings.push({
        rule_id: 'gender',
        priority: 10,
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

  var registry = window.__mirvelSpellRules || (window.__mirvelSpellRules = []);
  registry.push({ id: 'gender', languages: ['nb', 'nn'], priority: 10, explain: explain, check: check });
})();
