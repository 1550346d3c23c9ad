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

  // More common words of one standard that the other lacks, as
  // "word:fix": verb forms, adverbs, -leg/-lig adjectives, school and
  // everyday nouns.
  var MORE_NYNORSK_TO_BOKMAL =
    'ein:en eit:et eitt:ett desse:disse dykkar:deres hennar:hennes kvarandre:hverandre nokre:noen eigen:egen ' +
    'eige:eget eigne:egne òg:også enno:ennå allereie:allerede sidan:siden utan:uten åleine:alene meir:mer ' +
    'fleire:flere seinare:senere tidlegare:tidligere heilt:helt heile:hele sjølv:selv frå:fra ' +
    'framleis:fremdeles eigentleg:egentlig verkeleg:virkelig sjeldan:sjelden difor:derfor dessutan:dessuten ' +
    'nemleg:nemlig utanfor:utenfor innanfor:innenfor ovanpå:ovenpå ifølgje:ifølge anten:enten korkje:verken ' +
    'medan:mens gjekk:gikk kjem:kommer trur:tror sjå:se seie:si gje:gi gjev:gir heiter:heter likar:liker ' +
    'snakkar:snakker hugsar:husker byrjar:begynner byrja:begynte byrje:begynne søv:sover budde:bodde ' +
    'fann:fant høyrde:hørte spelar:spiller spelte:spilte spele:spille tykkjer:synes gløymde:glemte ' +
    'gløyme:glemme køyre:kjøre køyrer:kjører opne:åpne spørje:spørre setje:sette sitje:sitte ' +
    'fortelje:fortelle velje:velge lærar:lærer lærarar:lærere læraren:læreren elevar:elever elevane:elevene ' +
    'gutar:gutter gutane:guttene vener:venner namn:navn auge:øye augo:øyne hovud:hode hjarte:hjerte ' +
    'draum:drøm frukost:frokost haust:høst sommar:sommer morgon:morgen laurdag:lørdag sundag:søndag ' +
    'måndag:mandag tysdag:tirsdag veke:uke veka:uka skule:skole skulen:skolen kyrkje:kirke kyrkja:kirken ' +
    'oppgåve:oppgave oppgåva:oppgaven helsing:hilsen dårleg:dårlig vanskeleg:vanskelig hyggeleg:hyggelig ' +
    'kjedeleg:kjedelig mogleg:mulig umogleg:umulig tidleg:tidlig vanleg:vanlig farleg:farlig morosam:morsom ' +
    'morosamt:morsomt raud:rød ærleg:ærlig lykkeleg:lykkelig spennande:spennende skikkeleg:skikkelig ' +
    'roleg:rolig vaksen:voksen vaksne:voksne einig:enig';

  var MORE_BOKMAL_TO_NYNORSK =
    'en:ein ett:eitt disse:desse deres:deira hennes:hennar hverandre:kvarandre egen:eigen eget:eige ' +
    'egne:eigne hver:kvar hvert:kvart selv:sjølv mer:meir flere:fleire senere:seinare tidligere:tidlegare ' +
    'hele:heile fra:frå alene:åleine allerede:allereie siden:sidan uten:utan ennå:enno ' +
    'fremdeles:framleis egentlig:eigentleg virkelig:verkeleg sjelden:sjeldan dessuten:dessutan ' +
    'nemlig:nemleg utenfor:utanfor innenfor:innanfor mens:medan gikk:gjekk ' +
    'kommer:kjem tror:trur se:sjå heter:heiter sover:søv bodde:budde fant:fann hørte:høyrde ' +
    'synes:synest glemte:gløymde glemme:gløyme kjøre:køyre kjører:køyrer åpne:opne spørre:spørje ' +
    'fortelle:fortelje velge:velje lærere:lærarar læreren:læraren elever:elevar elevene:elevane gutter:gutar ' +
    'guttene:gutane navn:namn øye:auge øyne:augo hode:hovud hjerte:hjarte drøm:draum frokost:frukost ' +
    'høst:haust sommer:sommar morgen:morgon lørdag:laurdag mandag:måndag tirsdag:tysdag ' +
    'skole:skule skolen:skulen kirke:kyrkje kirken:kyrkja oppgave:oppgåve oppgaven:oppgåva ' +
    'dårlig:dårleg vanskelig:vanskeleg hyggelig:hyggeleg kjedelig:kjedeleg mulig:mogleg ' +
    'umulig:umogleg tidlig:tidleg vanlig:vanleg farlig:farleg morsom:morosam morsomt:morosamt rød:raud ' +
    'ærlig:ærleg lykkelig:lykkeleg spennende:spennande skikkelig:skikkeleg rolig:roleg voksen:vaksen ' +
    'voksne:vaksne enig:einig';

  function addPairs(table, pairs) {
    pairs.split(' ').forEach(function (pair) {
      var parts = pair.split(':');
      table[parts[0]] = parts[1];
    });
    return table;
  }

  var TABLES = {
    nb: addPairs(NYNORSK_TO_BOKMAL, MORE_NYNORSK_TO_BOKMAL),
    nn: addPairs(BOKMAL_TO_NYNORSK, MORE_BOKMAL_TO_NYNORSK)
  };

  // Nynorsk "de" is also "you" (plural): in a text that addresses its
  // readers as "dykk"/"dykkar" it is no Bokmål "de" (they).
  function isNynorskYou(token, context) {
    return context.lang === 'nn' && token.word === 'de' &&
      context.tokens.some(function (t) { return t.word === 'dykk' || t.word === 'dykkar'; });
  }
  var OTHER_STANDARD = { nb: 'nynorsk', nn: 'bokmål' };

  // Endings that tell the standards apart, for words outside the tables:
  // Nynorsk "vanskeleg", "jobbar", "elevane", "spennande", "sikkerheit"
  // beside Bokmål "vanskelig", "jobber", "elevene", "spennende", "sikkerhet".
  var ENDINGS = {
    nb: [['lege', 'lige'], ['leg', 'lig'], ['ande', 'ende'], ['heita', 'heten'], ['heit', 'het'], ['ane', 'ene'],
      ['ar', 'er']],
    nn: [['lige', 'lege'], ['lig', 'leg'], ['ende', 'ande'], ['heten', 'heita'], ['het', 'heit'], ['ene', 'ane'],
      ['er', 'ar']]
  };

  // A word the lexicon of this standard lacks whose ending belongs to the
  // other standard, and the word with this standard's ending, or null.
  function byEnding(word, lang, vocab) {
    var lexicon = vocab.knownWords;
    if (!lexicon || typeof lexicon.has !== 'function' || word.length < 5 || lexicon.has(word)) return null;
    // only where a word is unknown here, also as a compound
    if (vocab.validWords.has(word) || (typeof lexicon.isKnown === 'function' && lexicon.isKnown(word))) return null;
    var endings = ENDINGS[lang] || [];
    for (var i = 0; i < endings.length; i++) {
      var from = endings[i][0];
      if (word.slice(-from.length) !== from) continue;
      var candidate = word.slice(0, -from.length) + endings[i][1];
      // a word of the dictionary, not any rare form ("raddene" is a
      // misspelling, not Bokmål for "raddane")
      return vocab.validWords.has(candidate) && lexicon.has(candidate) ? candidate : null;
    }
    return null;
  }

  // "kvar dag": before a noun the word is "hver", not "hvor".
  var BEFORE_NOUN = { nb: { kvar: 'hver', kvart: 'hvert' } };

  function fixFor(context, index, table) {
    var token = context.tokens[index];
    var next = context.tokens[index + 1];
    var beforeNoun = BEFORE_NOUN[context.lang];
    if (beforeNoun && Object.prototype.hasOwnProperty.call(beforeNoun, token.word) && next &&
        context.vocab.nounGenus && context.vocab.nounGenus.has(next.word)) return beforeNoun[token.word];
    if (Object.prototype.hasOwnProperty.call(table, token.word)) return table[token.word];
    return byEnding(token.word, context.lang, context.vocab);
  }

  function check(context) {
    var core = window.__mirvelSpellCore;
    var table = TABLES[context.lang];
    var findings = [];
    if (!table) return findings;
    context.tokens.forEach(function (token, index) {
      if (context.suppressed.has(index)) return;
      if (isNynorskYou(token, context)) return;
      var word = fixFor(context, index, table);
      if (!word) return;
      var fix = core.matchCase(token.display, word);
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
