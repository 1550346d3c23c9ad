// Rule "dialect-mix": a word of the other Norwegian written standard.
(function () {
  'use strict';

  // Used when writing Bokmål: Nynorsk word -> Bokmål word. Words that are
  // also Bokmål ("høyre" side, "vert" host, "blei") are not listed.
  var NYNORSK_TO_BOKMAL = {
    eg: 'jeg', ho: 'hun', dei: 'de', dykk: 'dere', ikkje: 'ikke', berre: 'bare', nokon: 'noen', noko: 'noe',
    mykje: 'mye', kva: 'hva', kvar: 'hvor', korleis: 'hvordan', kven: 'hvem', kvifor: 'hvorfor', kor: 'hvor',
    vere: 'være', vore: 'vært', vart: 'ble', meinte: 'mente', meiner: 'mener',
    meine: 'mene', 'høyrer': 'hører', 'høyrt': 'hørt', 'såg': 'så', seier: 'sier',
    veit: 'vet', byt: 'bytt', heim: 'hjem', heime: 'hjemme', no: 'nå', saman: 'sammen', gjer: 'gjør',
    gjere: 'gjøre', fekk: 'fikk'
  };

  // Used when writing Nynorsk: Bokmål word -> Nynorsk word. Not the inverse
  // of the table above.
  var BOKMAL_TO_NYNORSK = {
    jeg: 'eg', hun: 'ho', de: 'dei', dere: 'dykk', ikke: 'ikkje', bare: 'berre', noen: 'nokon', noe: 'noko',
    mye: 'mykje', hva: 'kva', hvor: 'kvar', hvordan: 'korleis', hvem: 'kven', hvorfor: 'kvifor',
    'være': 'vere', 'vært': 'vore', ble: 'vart', mente: 'meinte', mener: 'meiner', mene: 'meine',
    'høre': 'høyre', 'hører': 'høyrer', 'hørt': 'høyrt', sier: 'seier', vet: 'veit',
    hjem: 'heim', hjemme: 'heime', 'nå': 'no', sammen: 'saman', 'gjør': 'gjer', 'gjøre': 'gjere', fikk: 'fekk'
  };

  var TABLES = { nb: NYNORSK_TO_BOKMAL, nn: BOKMAL_TO_NYNORSK };

  // Nynorsk "de" is also "you" (plural): in a text that addresses its
  // readers as "dykk"/"dykkar" it is no Bokmål "de" (they).
  function isNynorskYou(token, context) {
    return context.lang === 'nn' && token.word === 'de' &&
      context.tokens.some(function (t) { return t.word === 'dykk' || t.word === 'dykkar'; });
  }
  var OTHER_STANDARD = { nb: 'nynorsk', nn: 'bokmål' };

  function check(context) {
    var core = window.__mirvelSpellCore;
    var table = TABLES[context.lang];
    var findings = [];
    if (!table) return findings;
    context.tokens.forEach(function (token, index) {
      if (context.suppressed.has(index)) return;
      if (!Object.prototype.hasOwnProperty.call(table, token.word) || isNynorskYou(token, context)) return;
      var fix = core.matchCase(token.display, table[token.word]);
      findings.push({
        start: token.start,
        end: token.end,
        original: token.display,
        fix: fix,
        lang: context.lang,
        message: 'Dialektblanding: "' + token.display + '" er ' + OTHER_STANDARD[context.lang] + ' → "' + fix + '"'
      });
    });
    return findings;
  }

  function explain(finding) {
    var core = window.__mirvelSpellCore;
    var other = finding.lang === 'nn' ? 'bokmål' : 'nynorsk';
    var text = '<em>' + core.escapeHtml(finding.original) + '</em> er ' + other +
      ' — prøv <em>' + core.escapeHtml(finding.fix) + '</em>.';
    return { nb: text, nn: text };
  }

  window.__mirvelSpellCore.defineRule({
    id: 'dialect-mix',
    languages: ['nb', 'nn'],
    priority: 35,
    mark: { colour: '#0ea5e9' },
    explain: explain,
    check: check
  });
})();
