// Rule "misspelling": the misspellings pupils write most, with the fix a
// near-word search gets wrong or ranks low ("sikert" is "sikkert", not
// "sikret"; "ihvertfall" is "i hvert fall"), and real words in a place
// where only their look-alike fits:
//  - "har vert" → "vært" (Nynorsk "vore");
//  - "Mann kan" at the start of a sentence → "Man";
//  - "er vist syk" → "visst".
(function () {
  'use strict';

  var SHARED = {
    sikert: 'sikkert', kansje: 'kanskje', kanskej: 'kanskje', kansjke: 'kanskje', desverre: 'dessverre',
    dessvere: 'dessverre', igjenn: 'igjen', ijen: 'igjen', interesant: 'interessant', interesang: 'interessant',
    interresant: 'interessant', musik: 'musikk', spessielt: 'spesielt', spessiell: 'spesiell', spessielle: 'spesielle',
    alikevel: 'likevel', allikevel: 'likevel', tilslutt: 'til slutt', ettermidag: 'ettermiddag',
    ettermidagen: 'ettermiddagen', idag: 'i dag', igår: 'i går', ikveld: 'i kveld', tilogmed: 'til og med',
    iforhold: 'i forhold', iløpet: 'i løpet', tilbakke: 'tilbake', tillbake: 'tilbake', fakktisk: 'faktisk',
    faktist: 'faktisk', forskjelige: 'forskjellige', forskjelig: 'forskjellig', ferdi: 'ferdig', fik: 'fikk',
    sån: 'sånn', ogsa: 'også', osså: 'også', spennene: 'spennende', spenende: 'spennende', ihverfall: 'i hvert fall'
  };
  var TABLES = {
    nb: Object.assign({}, SHARED, {
      nemmlig: 'nemlig', selfølgelig: 'selvfølgelig', selvfølgli: 'selvfølgelig', selføgelig: 'selvfølgelig',
      skjelden: 'sjelden', kjedlig: 'kjedelig', kjedli: 'kjedelig', ihvertfall: 'i hvert fall', hvertfall: 'i hvert fall',
      iallefall: 'i alle fall', etterhvert: 'etter hvert', begynnte: 'begynte', begynnt: 'begynt', fortsat: 'fortsatt',
      imorgen: 'i morgen', egentli: 'egentlig', vanskli: 'vanskelig', vansklig: 'vanskelig', dålig: 'dårlig',
      ordentli: 'ordentlig', ornli: 'ordentlig', plutslig: 'plutselig', hyggli: 'hyggelig', veldi: 'veldig',
      tengte: 'tenkte', skjønnte: 'skjønte', synns: 'synes'
    }),
    nn: Object.assign({}, SHARED, {
      nemmleg: 'nemleg', skjelden: 'sjeldan', kjedli: 'kjedeleg', kjedleg: 'kjedeleg', eigentli: 'eigentleg',
      eigenleg: 'eigentleg', iallefall: 'i alle fall', etterkvart: 'etter kvart', framles: 'framleis', imorgon: 'i morgon',
      vanskli: 'vanskeleg', vanskleg: 'vanskeleg', plutsleg: 'plutseleg', hyggeli: 'hyggjeleg', veldi: 'veldig',
      sjølsagt: 'sjølvsagt', byrjte: 'byrja', tenkjte: 'tenkte'
    })
  };
  var PERFECT = new Set(['har', 'hadde', 'ha', 'hatt']);
  var BEEN = { nb: 'vært', nn: 'vore' };
  var COPULAS = new Set(['er', 'var', 'blir', 'ble', 'blei', 'vart', 'vert']);
  var MODALS = new Set(['kan', 'må', 'skal', 'vil', 'bør', 'får', 'kunne', 'måtte', 'skulle', 'burde']);

  function adjacent(text, left, right) {
    return /^\s+$/.test(text.slice(left.end, right.start));
  }

  function startsSentence(context, index) {
    return index === 0 || /[.!?]\s*$/.test(context.text.slice(0, context.tokens[index].start));
  }

  // The fix of a real word in the place it stands, or null.
  function inPlace(context, i) {
    var tokens = context.tokens;
    var token = tokens[i];
    var before = i > 0 && adjacent(context.text, tokens[i - 1], token) ? tokens[i - 1] : null;
    var after = tokens[i + 1] && adjacent(context.text, token, tokens[i + 1]) ? tokens[i + 1] : null;
    // "har vert" (Nynorsk also "har vort"); "har ikke vert"
    var perfect = before && (PERFECT.has(before.word) ||
      (/^(ikke|ikkje|aldri|alltid|også|òg)$/.test(before.word) && tokens[i - 2] && PERFECT.has(tokens[i - 2].word)));
    if (perfect && (token.word === 'vert' || (context.lang === 'nn' && token.word === 'vort'))) return BEEN[context.lang];
    if (context.lang === 'nb' && token.word === 'mann' && after && MODALS.has(after.word) && startsSentence(context, i)) {
      return 'man';
    }
    // "Hun er vist syk": "visst" before an adjective; "er vist fram", "er vist at" are the verb
    if (token.word === 'vist' && before && COPULAS.has(before.word) && after && context.vocab.validWords.has(after.word) &&
      !/^(at|fram|frem|seg|på|i|av|til|for|ut|som|og|med|her|der)$/.test(after.word) &&
      !context.vocab.nounGenus.has(after.word)) return 'visst';
    return null;
  }

  function check(context) {
    var table = TABLES[context.lang] || {};
    return window.__mirvelSpellCore.wordFindings(context, function (token, i) {
      var listed = Object.prototype.hasOwnProperty.call(table, token.word) && !context.vocab.validWords.has(token.word);
      return listed ? table[token.word] : inPlace(context, i);
    }, function (token, fix) {
      return 'Skrivefeil: "' + token.display + '" → "' + fix + '"';
    });
  }

  var explain = window.__mirvelSpellCore.explainWith({
    nb: '<em>{original}</em> er en vanlig skrivefeil — skriv <em>{fix}</em>.',
    nn: '<em>{original}</em> er ein vanleg skrivefeil — skriv <em>{fix}</em>.'
  });

  window.__mirvelSpellCore.defineRule({
    id: 'misspelling',
    languages: ['nb', 'nn'],
    priority: 38,
    mark: { colour: '#ef4444' },
    explain: explain,
    check: check
  });
})();
