// Rule "sarskriving": a compound noun written as two words.
(function () {
  'use strict';

  // Words that never start or end a compound.
  var NEVER_IN_COMPOUND = new Set([
    'i', 'på', 'av', 'til', 'med', 'for', 'om', 'er', 'og', 'å', 'at', 'som', 'en', 'ei', 'et', 'ein', 'eit',
    'det', 'den', 'de', 'dei', 'du', 'jeg', 'eg', 'han', 'hun', 'ho', 'vi', 'dere', 'dykk', 'meg', 'deg',
    'oss', 'dem', 'seg', 'min', 'din', 'sin', 'vår', 'ikke', 'ikkje', 'nei', 'ja', 'stor',
    // prepositions and adverbs before a noun ("etter middagen", "før skulen")
    'etter', 'før', 'under', 'over', 'mot', 'fra', 'frå', 'ved', 'hos', 'uten', 'utan', 'mellom', 'gjennom', 'rundt',
    'bak', 'foran', 'framfor', 'forbi', 'langs', 'blant', 'inne', 'ute', 'oppe', 'nede', 'hjem', 'heim',
    'hjemme', 'heime', 'hele', 'heile', 'alle', 'mange', 'hver', 'kvar', 'neste', 'siste', 'samme', 'same',
    // conjunctions and quantifiers ("men ingen svarte", not "meningen")
    'men', 'eller', 'ingen', 'inga', 'intet', 'inkje', 'noen', 'nokon', 'nokre', 'noe', 'noko',
    // particles of phrasal verbs ("skrive ut sider", "skriv inn stillingen")
    'ut', 'inn', 'opp', 'ned', 'bort', 'vekk', 'fram', 'frem', 'att', 'igjen', 'direkte',
    // adjectives that are also nouns or compound heads ("høyre side", "eget navn")
    'venstre', 'høyre', 'høgre', 'egen', 'eget', 'egne', 'eigen', 'eige', 'eiga', 'eigne',
    // verbs that are also nouns ("dokument vert opna", "vil la")
    'vert', 'vart', 'kan', 'vil', 'skal', 'må', 'bør',
    // determiners ("kvart felt")
    'hvert', 'kvart', 'begge',
    // ordinals ("niende klasse", "tredje etasje")
    'første', 'andre', 'tredje', 'fjerde', 'femte', 'sjette', 'sjuende', 'syvende', 'sjuande', 'åttende', 'åttande',
    'niende', 'niande', 'tiende', 'tiande', 'ellevte', 'tolvte', 'trettende', 'trettande'
  ]);

  // Numbers before what they count ("tre hus", not "trehus"); after a
  // noun "tre" is a tree ("eple tre").
  var NUMBERS = new Set(['to', 'tre', 'fire', 'fem', 'seks', 'sju', 'syv', 'åtte', 'ni', 'ti', 'elleve', 'tolv',
    'hundre', 'tusen']);

  // School subjects written before the noun they belong to ("norsk prøve",
  // "gym tøyet"): the names of languages are adjectives too, so only these
  // nouns, or a definite noun (no adjective stands bare before one), join them.
  var SUBJECTS_OF_SCHOOL = new Set(['norsk', 'engelsk', 'tysk', 'fransk', 'spansk', 'samisk', 'matte', 'gym',
    'naturfag', 'samfunnsfag', 'kroppsøving', 'musikk', 'historie', 'geografi', 'religion', 'krle']);
  var SCHOOL_NOUN = /^(prøve|prøva|prøven|prøver|prøvar|time|timen|timer|timar|timane|timene|lekse|leksa|leksen|lekser|leksene|eksamen|tentamen|innlevering|tøy|tøyet|klær|klærne|kle|klede|kleda|sal|salen)$/;

  // Family words used as names ("til mamma blomster"): never the first part
  // of a compound found by analysis alone.
  var FAMILY = new Set(['mamma', 'pappa', 'mor', 'far', 'mormor', 'morfar', 'farmor', 'farfar', 'bestemor',
    'bestefar', 'besteforeldre', 'tante', 'onkel']);

  // Measures written before what they measure ("en flaske vann").
  var MEASURES = new Set([
    'flaske', 'kopp', 'glass', 'bit', 'liter', 'kilo', 'pakke', 'boks', 'skål', 'kanne', 'pose', 'kurv', 'eske',
    'tallerken', 'stykke', 'kasse', 'del', 'gruppe', 'mengde', 'par', 'skive', 'porsjon', 'haug', 'rad', 'bøtte',
    'type', 'slags', 'sort', 'form', 'gang', 'gong', 'serie', 'rekke', 'rekkje', 'liste', 'flokk', 'sekk',
    'fat', 'kartong', 'gram', 'meter', 'dusin', 'bunke', 'stabel', 'neve', 'teskje', 'spiseskje'
  ]);

  var ARTICLES = new Set(['en', 'ei', 'et', 'ein', 'eit']);

  var DAYS = new Set(['mandag', 'måndag', 'tirsdag', 'tysdag', 'onsdag', 'torsdag', 'fredag', 'lørdag', 'laurdag',
    'søndag', 'sundag']);

  // Two words that join to one the lexicon's compound test knows, or, of
  // two nouns of the dictionary, to one the spell check accepts with a
  // short part ("klasse" + "tur", "gym" + "posen"); a fix the spell check
  // would mark again is no fix.
  function accepted(first, second, vocab) {
    var joined = first + second;
    return vocab.knownWords.isKnown(joined) || (vocab.compoundNouns.has(first) && vocab.nounGenus.has(second) &&
      !isFinite(second, vocab) && window.__mirvelSpellCore.isKnownWord(joined, vocab));
  }

  function usable(token) {
    return token.word.length >= 2 && !NEVER_IN_COMPOUND.has(token.word);
  }

  // An infinitive in -e is as good as the a-infinitive the Nynorsk data
  // hold ("vaske" / "å vaska").
  function isVerbForm(word, vocab) {
    return vocab.verbInfinitive.has(word) || vocab.validWords.has('å ' + word) ||
      (/e$/.test(word) && vocab.validWords.has('å ' + word.slice(0, -1) + 'a'));
  }

  // Words after which a noun phrase begins: articles, determiners and
  // possessives, prepositions.
  var PHRASE_OPENERS = new Set(['en', 'ei', 'et', 'ein', 'eit', 'denne', 'dette', 'disse', 'desse', 'min', 'mi',
    'mitt', 'mine', 'din', 'di', 'ditt', 'dine', 'sitt', 'si', 'sine', 'vår', 'vårt', 'våre', 'hans', 'hennes',
    'hennar', 'deres', 'dykkar', 'i', 'på', 'til', 'fra', 'frå', 'med', 'av', 'om', 'ved', 'under', 'over', 'mot', 'etter', 'hos']);

  // Possessives and demonstratives: an adjective after them takes its weak
  // form ("vår norske lærer"), so a bare "norsk" there is a first part.
  var POSSESSIVES = new Set(['min', 'mi', 'mitt', 'mine', 'din', 'di', 'ditt', 'dine', 'sin', 'si', 'sitt', 'sine',
    'vår', 'vårt', 'våre', 'hans', 'hennes', 'hennar', 'deres', 'dykkar', 'denne', 'dette', 'disse', 'desse']);

  // Words never followed by a bare infinitive: after them "spise pause",
  // "tannlege time" or "seil båter" are nouns ("har spise pause", "mange
  // seil båter").
  var NO_INFINITIVE_AFTER = new Set(['har', 'hadde', 'mange', 'flere', 'fleire', 'ingen']);

  var DETERMINERS = new Set(['en', 'ei', 'et', 'ein', 'eit', 'den', 'det', 'de', 'dei', 'denne', 'dette', 'disse',
    'desse', 'min', 'mi', 'mitt', 'mine', 'din', 'di', 'ditt', 'dine', 'sitt', 'si', 'sine', 'vår', 'vårt', 'våre']);

  // A subject right after a finite verb ("en kopi lager du"): the verb
  // is a verb there, not the end of a compound.
  var SUBJECTS = new Set(['jeg', 'eg', 'du', 'han', 'hun', 'ho', 'vi', 'me', 'dere', 'dykk', 'de', 'dei', 'man',
    'ein', 'det', 'den']);

  // Adjective endings: a word of the lexicon with one of them is taken as
  // an adjective before its noun ("vertikal linje"), never as a first part.
  var ADJECTIVE_ENDING = /(al|ell|isk|iv|ig|lig|leg|bar|som|løs|laus|ent|ant|ær|øs)$/;

  function isFinite(word, vocab) {
    return vocab.finiteVerbs ? vocab.finiteVerbs.has(word) : isVerbForm(word, vocab);
  }

  // A verb form that is no noun form besides, or that is finite: "lager",
  // "spise", but not "spill" or "natt", nouns that are also imperatives.
  function isVerbHere(word, vocab) {
    if (!isVerbForm(word, vocab)) return false;
    if (isFinite(word, vocab) || vocab.validWords.has('å ' + word)) return true;
    return !vocab.nounGenus.has(word) && !vocab.compoundNouns.has(word);
  }

  // The definite form of a noun of the dictionary ("jakken", "bordet",
  // "kleda").
  function isDefiniteNoun(word, vocab) {
    var suffixes = ['ene', 'ane', 'en', 'et', 'a', 'n', 't'];
    for (var k = 0; k < suffixes.length; k++) {
      var suffix = suffixes[k];
      if (word.length <= suffix.length + 1 || word.slice(-suffix.length) !== suffix) continue;
      var stem = word.slice(0, -suffix.length);
      if (suffix.length === 1 && suffix !== 'a') {
        if (/e$/.test(stem) && vocab.compoundNouns.has(stem)) return true;
      } else if (vocab.compoundNouns.has(stem) || vocab.compoundNouns.has(stem + 'e')) {
        return true;
      }
    }
    return false;
  }

  // A clause may begin before the token at `i` (an imperative there is a
  // verb: "Spis maten").
  function clauseStartsAt(tokens, i, text) {
    var before = tokens[i - 1];
    return !before || !/^\s+$/.test(text.slice(before.end, tokens[i].start)) ||
      CLAUSE_LINKS.has(before.word);
  }

  var CLAUSE_LINKS = new Set(['og', 'eller', 'men', 'så', 'at', 'som', 'når', 'hvis', 'viss', 'om']);

  // Time and quantity words: "på kino fredag", "middag klokka fem", "norsk
  // resten av dagen" are two words.
  var TIME_WORDS = new Set(['kveld', 'kvelden', 'morgen', 'morgon', 'morgenen', 'morgonen', 'natt', 'natta',
    'natten', 'helg', 'helga', 'helgen', 'uke', 'uka', 'uken', 'veke', 'veka', 'dag', 'dagen', 'år', 'året',
    'klokka', 'klokken', 'tida', 'tiden', 'gangen', 'resten', 'halvparten', 'mesteparten', 'delen']);

  // True when the two words stand where a noun phrase begins: right after
  // an opener ("til bus stoppet"), or after a determiner and one adjective
  // ("en ny vaske maskin", "den nye sove posen").
  function inNounPhrase(tokens, i, vocab) {
    var before = tokens[i - 2];
    if (!before) return false;
    if (PHRASE_OPENERS.has(before.word)) return true;
    var opener = tokens[i - 3];
    return !!opener && DETERMINERS.has(opener.word) && vocab.validWords.has(before.word) &&
      !vocab.nounGenus.has(before.word) && !isFinite(before.word, vocab);
  }

  // Ways to join two words into one: as they are, with a linking s, and
  // with three equal consonants cut to two ("buss" + "stoppet").
  function joinings(first, second) {
    var ways = [first + second];
    if (!/s$/.test(first)) ways.push(first + 's' + second);
    var last = first.charAt(first.length - 1);
    if (first.length >= 3 && first.charAt(first.length - 2) === last && second.charAt(0) === last) {
      ways.push(first + second.slice(1));
    }
    return ways;
  }

  // The compound noun two words should have been, or null. The joined word
  // is in the full-form lexicon; the first word is a noun, or a word of
  // the lexicon that the dictionary lacks before a noun ("fjernsyn
  // programmet"), and neither is a verb form, except inside a noun phrase
  // ("en ny vaske maskin", "et stort eple tre"). Right after an indefinite
  // article ("en sjokolade kake") the compound test with two nouns counts
  // too.
  function lexiconCompound(tokens, i, vocab, text) {
    var first = tokens[i - 1];
    var second = tokens[i];
    var lexicon = vocab.knownWords;
    if (!lexicon || first.word.length < 3 || second.word.length < 3) return null;
    if (MEASURES.has(first.word) || DAYS.has(first.word)) return null;
    var definite = isDefiniteNoun(second.word, vocab);
    var opener = spaced(tokens, i - 1, text) ? tokens[i - 2] : null;
    var after = tokens[i + 1];
    var subject = isSubjectPair(tokens, i, vocab, text);
    if (TIME_WORDS.has(second.word) && !subject && !timeCompound(tokens, i, vocab, text, definite)) return null;
    var afterPossessive = !!opener && POSSESSIVES.has(opener.word);
    if (SUBJECTS_OF_SCHOOL.has(first.word)) {
      return schoolCompound(first.word, second.word, definite || afterPossessive, vocab);
    }
    var noInfinitive = !!opener && NO_INFINITIVE_AFTER.has(opener.word);
    // after a finite verb that takes no infinitive ("kjøpte tog billetter",
    // "brukte data rommet") a noun that is also a verb form is a noun
    // and after a preposition, where no verb stands ("i data spel")
    var objectNoun = !!opener && (isPlainVerb(opener.word, vocab) || PREPOSITIONS.has(opener.word)) &&
      vocab.compoundNouns.has(first.word) && !isFinite(first.word, vocab) && vocab.nounGenus.has(second.word);
    var nounPhrase = inNounPhrase(tokens, i, vocab) || subject || noInfinitive || objectNoun;
    var secondNoun = vocab.nounGenus.has(second.word) || vocab.compoundNouns.has(second.word);
    var firstNoun = vocab.compoundNouns.has(first.word);
    // a first part with its linking letter is no word alone ("hunde valp"):
    // joined, the two are a word, apart the first is none
    if (/[es]$/.test(first.word) && !vocab.validWords.has(first.word) && lexicon.has(second.word) &&
        ((!lexicon.has(first.word) && lexicon.has(first.word + second.word)) || linkedNoun(first.word, second.word, vocab))) {
      return first.word + second.word;
    }
    var firstOutside = !vocab.validWords.has(first.word) && lexicon.has(first.word) && (secondNoun || nounPhrase) &&
      !ADJECTIVE_ENDING.test(first.word);
    // a stem before a definite noun in mid-clause ("på meg regn jakken"):
    // no adjective or verb stands bare there
    var stemFirst = definite && !isFinite(first.word, vocab) && !clauseStartsAt(tokens, i - 1, text) &&
      lexicon.has(first.word + second.word);
    // a verb starts a compound by its stem in -e ("vaske maskin"), never
    // as a word like "kort" that is an adjective too ("en kort beskrivelse")
    if (isVerbForm(first.word, vocab) && !/e$/.test(first.word) && !stemFirst && !noInfinitive &&
        !(firstNoun && !isFinite(first.word, vocab) && definite) && !objectNoun) return null;
    if (stemFirst) firstNoun = true;
    var verbs = ((isVerbHere(first.word, vocab) && !stemFirst) || isVerbHere(second.word, vocab)) && !objectNoun;
    if (after && SUBJECTS.has(after.word) && isFinite(second.word, vocab)) return null;
    // an article opening the clause, its noun and a finite verb are subject
    // and verb ("En maskin skriver teksten"); only a second finite verb
    // makes the pair one noun ("En fotball spiller kom inn")
    var openingArticle = tokens[i - 2];
    if (openingArticle && ARTICLES.has(openingArticle.word) && spaced(tokens, i - 1, text) && clauseStartsAt(tokens, i - 2, text) &&
        isFinite(second.word, vocab) && !(after && isFinite(after.word, vocab))) return null;
    if (verbs ? !nounPhrase : !(firstNoun || firstOutside)) return null;
    if (!firstNoun && !firstOutside && !isVerbForm(first.word, vocab)) return null;
    var ways = joinings(first.word, second.word);
    for (var w = 0; w < ways.length; w++) {
      if (lexicon.has(ways[w])) return ways[w];
    }
    // by compound analysis: right after an article, or after another
    // opener of a noun phrase before a definite noun ("i skule kantina")
    // a short first part only before a definite noun after a preposition
    // or determiner ("fra mat skåla")
    // or a noun after a finite verb ("kjøpte tog billetter")
    var shortest = opener && ((definite && PHRASE_OPENERS.has(opener.word)) ||
      objectNoun) ? 3 : 4;
    // a verb stem in -e after a preposition or article ("på svømme
    // trening"): no verb stands there
    if (opener && PHRASE_OPENERS.has(opener.word) && /e$/.test(first.word) && isVerbForm(first.word, vocab) &&
        !isFinite(first.word, vocab) && !vocab.nounGenus.has(first.word) && vocab.nounGenus.has(second.word) &&
        accepted(first.word, second.word, vocab)) return first.word + second.word;
    // after "har" a verb form is a participle ("har sett fotballkampen",
    // "Har du sett fotballkampen")
    if (afterPerfect(tokens, i, text) && isVerbForm(first.word, vocab) && !/e$/.test(first.word)) return null;
    if (first.word.length < shortest || !vocab.nounGenus.has(first.word) || !isBaseNoun(first.word, vocab)) return null;
    if (FAMILY.has(first.word) || (TIME_WORDS.has(second.word) && !subject) || DAYS.has(second.word)) return null;
    // a bare noun before a definite noun is no phrase anywhere ("Fotball
    // treningen varte"), unless the first is a verb too ("fisker laksen",
    // "lagra versjonen", "Tegn linjen")
    var verbToo = isVerbForm(first.word, vocab) && (isFinite(first.word, vocab) || clauseStartsAt(tokens, i - 1, text) ||
      !vocab.nounGenus.has(first.word));
    // in mid-clause a finite verb after the pair starts a clause of its own
    // ("kjøpte brød butikken hadde"), unless a noun phrase holds the pair
    // ("De nye skole sekkene var")
    var clauseAfter = !nounPhrase && !clauseStartsAt(tokens, i - 1, text) && after && isFinite(after.word, vocab);
    if (definite && !verbToo && !clauseAfter && accepted(first.word, second.word, vocab)) {
      return first.word + second.word;
    }
    var secondNounToo = vocab.nounGenus.has(second.word) ||
      (!vocab.validWords.has(second.word) && lexicon.isKnown(second.word));
    // two bare nouns as the subject ("men fotball trening er kjedelig")
    if (subject && secondNounToo && accepted(first.word, second.word, vocab)) return first.word + second.word;
    if (!opener) return null;
    // after a finite verb, two bare nouns are one object ("har sommer jobb")
    var afterVerb = (isFinite(opener.word, vocab) || OPINION.has(opener.word)) && !vocab.nounGenus.has(opener.word) &&
      vocab.nounGenus.has(second.word);
    // a possessive opening the clause or the subject ("Mine klasse venner
    // er"), and an adjective in its weak or plural form ("nye fotball
    // treningsdrakter"), stand before one noun
    var afterOwner = afterPossessive && vocab.nounGenus.has(second.word) &&
      (clauseStartsAt(tokens, i - 2, text) || finiteFollows(tokens, i, vocab, text));
    var afterAdjective = isWeakAdjective(opener.word, vocab) && secondNounToo;
    // one noun in the singular after a preposition ("på klasse tur", "i data
    // spill") or after an article and an adjective ("en ny vinter jakke"):
    // a second bare noun cannot follow there, unless after a verb of giving
    // ("gir en ekstra seksjon tilgang"); an adjective or adverb second
    // ("i retning rett opp") is no noun there
    var article = tokens[i - 3];
    var oneNoun = vocab.nounGenus.has(second.word) && isBaseNoun(second.word, vocab) &&
      !isFinite(second.word, vocab) && !isCompared(second.word, vocab) &&
      (PREPOSITIONS.has(opener.word) || (!PHRASE_OPENERS.has(opener.word) && inNounPhrase(tokens, i, vocab) &&
        ARTICLES.has(article.word) && !(tokens[i - 4] && GIVING.has(tokens[i - 4].word))));
    var head = ARTICLES.has(opener.word) ? vocab.nounGenus.has(second.word)
      : afterVerb || afterOwner || afterAdjective || oneNoun ||
        (PHRASE_OPENERS.has(opener.word) && (definite || (!vocab.validWords.has(second.word) &&
        lexicon.has(second.word) && DEFINITE_ENDING.test(second.word))));
    return head && accepted(first.word, second.word, vocab) ? first.word + second.word : null;
  }

  // A noun of the dictionary with a linking s before a noun ("trenings
  // drakter"): the joined word the compound test knows.
  function linkedNoun(first, second, vocab) {
    var stem = first.slice(0, -1);
    return /s$/.test(first) && vocab.nounGenus.has(stem) && !FAMILY.has(stem) && isBaseNoun(stem, vocab) && vocab.nounGenus.has(second) &&
      !isFinite(second, vocab) && vocab.knownWords.isKnown(first + second);
  }

  // Verbs of opinion, finite though the dictionary lists them apart
  // ("synes mobil bruk er").
  var OPINION = new Set(['synes', 'syns', 'synest']);

  // Finite verbs after which an infinitive may stand ("kunne spise mat",
  // "fikk lov"): after them a verb form is a verb.
  var TAKES_INFINITIVE = new Set(['kunne', 'ville', 'skulle', 'måtte', 'burde', 'får', 'fikk', 'fekk', 'lar', 'lot',
    'let', 'la', 'bør', 'kan', 'vil', 'skal', 'må', 'vart', 'ble', 'blei', 'blir', 'vert', 'prøver', 'prøvde',
    'prøvar', 'begynte', 'byrja', 'slutta', 'sluttet', 'hjalp', 'hjelper', 'hjelpte', 'ser', 'så', 'hørte', 'høyrde']);

  function isPlainVerb(word, vocab) {
    return (isFinite(word, vocab) || OPINION.has(word) || isPastForm(word, vocab) ||
      (/[ea]$/.test(word) && isVerbForm(word, vocab))) && !vocab.nounGenus.has(word) && !TAKES_INFINITIVE.has(word);
  }

  // A past form in -de or -te of a verb of the dictionary ("lagde"), which
  // the list of finite forms may lack.
  function isPastForm(word, vocab) {
    return /.(de|te)$/.test(word) && vocab.validWords.has(word) && isVerbForm(word.slice(0, -2) + 'e', vocab);
  }

  var GIVING = new Set(['gi', 'gir', 'ga', 'gav', 'gitt', 'gje', 'gjev', 'gjeve', 'gjeva', 'gjevne']);

  // A word with a superlative is an adjective or adverb ("rett",
  // "retteste", "rettaste"; the definite form, as "-ast" is a passive too).
  function isCompared(word, vocab) {
    return vocab.knownWords.has(word + 'este') || vocab.knownWords.has(word + 'aste');
  }

  var DEFINITE_ENDING = /(en|et|a|ene|ane|ne)$/;

  var PREPOSITIONS = new Set(['i', 'på', 'til', 'fra', 'frå', 'med', 'av', 'ved', 'under', 'over', 'mot', 'etter',
    'hos']);

  // A finite verb right after the pair, or after a possessive there
  // ("Fotball laget vårt vant").
  function finiteFollows(tokens, i, vocab, text) {
    var at = i + 1;
    if (spaced(tokens, at, text) && POSSESSIVES.has(tokens[at].word)) at++;
    return spaced(tokens, at, text) && isFinite(tokens[at].word, vocab);
  }

  // The token at `at` exists and only spaces part it from the one before.
  function spaced(tokens, at, text) {
    return !!tokens[at] && at > 0 && /^\s+$/.test(text.slice(tokens[at - 1].end, tokens[at].start));
  }

  // The pair opens a clause and a finite verb follows: it is the subject,
  // where a noun and no verb stands ("Skole dagen begynner").
  function isSubjectPair(tokens, i, vocab, text) {
    var first = tokens[i - 1].word;
    return clauseStartsAt(tokens, i - 1, text) && !isFinite(first, vocab) && !FAMILY.has(first) &&
      finiteFollows(tokens, i, vocab, text);
  }

  // A time word that ends a compound: after a first part that is no word
  // alone ("arbeids dag"), or after a stem that is no noun before a
  // definite one ("på fri tiden"); after a noun it is an adverbial
  // ("middag klokka fem").
  function timeCompound(tokens, i, vocab, text, definite) {
    var first = tokens[i - 1].word;
    var joined = first + tokens[i].word;
    if (!vocab.knownWords.has(joined)) return false;
    if (!vocab.validWords.has(first)) return true;
    // after "hver" or an article only one noun follows ("hver skole dag")
    var opener = tokens[i - 2];
    if (opener && (EACH.has(opener.word) || ARTICLES.has(opener.word)) && vocab.nounGenus.has(first) &&
        isBaseNoun(first, vocab)) return true;
    return definite && !vocab.nounGenus.has(first) && !vocab.compoundNouns.has(first) &&
      !isFinite(first, vocab) && !clauseStartsAt(tokens, i - 1, text);
  }

  // "har" or "hadde" right before the pair, or before its subject.
  function afterPerfect(tokens, i, text) {
    for (var at = i - 2; at >= i - 3 && at >= 0; at--) {
      if (!spaced(tokens, at + 1, text)) return false;
      if (tokens[at].word === 'har' || tokens[at].word === 'hadde') return true;
    }
    return false;
  }

  var EACH = new Set(['hver', 'hvert', 'kvar', 'kvart']);

  // An adjective in its weak or plural form: the base form without -e is a
  // word with a superlative, or the word is no verb ("nye", "store"), and
  // it is no noun.
  function isWeakAdjective(word, vocab) {
    var base = word.slice(0, -1);
    var compared = vocab.knownWords.has(base + 'este') || vocab.knownWords.has(base + 'aste');
    return /e$/.test(word) && word.length >= 3 && vocab.validWords.has(word) && vocab.validWords.has(base) &&
      !vocab.nounGenus.has(word) && (compared || !isVerbForm(word, vocab)) &&
      !isFinite(word, vocab) && !DETERMINERS.has(word) && !POSSESSIVES.has(word) && !NEVER_IN_COMPOUND.has(word);
  }

  // An adjective or participle declined before its noun ("korte filmer",
  // "beste venn", "gamle huset", "brukte klær"): an agreeing form, never the
  // first part of a compound, which takes the plain stem.
  function isDeclinedAdjective(word, vocab) {
    var lexicon = vocab.knownWords;
    if (!lexicon || word.length < 4 || !/e$/.test(word) || vocab.nounGenus.has(word)) return false;
    if (SUPERLATIVES.has(word) || (/[ea]ste$/.test(word) && word.length >= 7 && lexicon.has(word.slice(0, -4)))) return true;
    var base = word.slice(0, -1);
    return word === 'gamle' || (lexicon.has(base) && lexicon.has(base + 't') === false && /[^t]t$/.test(base) &&
      (lexicon.has(base + 'este') || lexicon.has(base + 'aste'))) ||
      (lexicon.has(base) && lexicon.has(base + 't') && (lexicon.has(base + 'este') || lexicon.has(base + 'aste')));
  }
  var SUPERLATIVES = new Set(['beste', 'verste', 'største', 'minste', 'eldste', 'yngste', 'neste', 'siste', 'første',
    'fyrste', 'nærmeste', 'næraste', 'høgste', 'høyeste', 'lengste', 'korteste', 'viktigste']);

  // The two words stand in different roles: an infinitive after "å" and
  // its object ("å merke dataa"), an adjective between a determiner and a
  // definite noun ("den varme luften"), or a quantity and the subject
  // that follows it ("hvor mye varme pumpen gir").
  var QUANTITIES = new Set(['mye', 'mykje', 'lite', 'litt', 'mer', 'meir', 'mindre', 'noe', 'noko']);
  var DEFINITE_OPENERS = new Set(['den', 'det', 'de', 'dei', 'disse', 'desse']);

  function startsNewPhrase(tokens, i, context) {
    var opener = spaced(tokens, i - 1, context.text) ? tokens[i - 2] : null;
    if (!opener) return false;
    if (opener.word === 'å') return true;
    var definite = isDefiniteNoun(tokens[i].word, context.vocab);
    if (!definite) return false;
    return QUANTITIES.has(opener.word) || (DEFINITE_OPENERS.has(opener.word) && /e$/.test(tokens[i - 1].word));
  }

  // A noun in its base form: neither definite ("raden") nor plural
  // ("rader"); only such a form begins a compound.
  function isBaseNoun(word, vocab) {
    if (isDefiniteNoun(word, vocab)) return false;
    var plural = /^(.+)(er|ar)$/.exec(word);
    return !plural || !(vocab.compoundNouns.has(plural[1]) || vocab.compoundNouns.has(plural[1] + 'e'));
  }

  // "norsk prøve", "gym tøyet": a school subject before a noun of school,
  // or before any definite noun or after a possessive ("vår norsk lærer")
  // it forms a compound with.
  function schoolCompound(subject, noun, bound, vocab) {
    var joined = subject + noun;
    if (SCHOOL_NOUN.test(noun)) return joined;
    return bound && accepted(subject, noun, vocab) ? joined : null;
  }

  // "må unge lære", "kan barn leke": a modal verb, its subject and the
  // infinitive it governs, no compound.
  var MODAL_VERBS = new Set(['kan', 'vil', 'skal', 'må', 'bør', 'kunne', 'ville', 'skulle', 'måtte', 'burde',
    'lyt']);

  function isSubjectAndInfinitive(tokens, i, context) {
    var modal = tokens[i - 2];
    return !!modal && MODAL_VERBS.has(modal.word) && /^\s+$/.test(context.text.slice(modal.end, tokens[i - 1].start)) &&
      isVerbForm(tokens[i].word, context.vocab);
  }

  // "skal vinne valet": right after a modal verb an infinitive stands,
  // and the noun after it is its object.
  function isInfinitiveAndObject(tokens, i, context) {
    var modal = tokens[i - 2];
    return !!modal && MODAL_VERBS.has(modal.word) && spaced(tokens, i - 1, context.text) &&
      isVerbForm(tokens[i - 1].word, context.vocab);
  }

  // "til slutt kake", "i dag mat": the first word ends a fixed phrase of
  // the dictionary with the word before it; the second starts anew.
  function endsFixedPhrase(tokens, i, context) {
    var before = tokens[i - 2];
    return !!before && spaced(tokens, i - 1, context.text) &&
      context.vocab.validWords.has(before.word + ' ' + tokens[i - 1].word);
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
      if (!usable(first) || !usable(second) || NUMBERS.has(first.word)) continue;
      if (!/^\s+$/.test(context.text.slice(first.end, second.start))) continue;
      if (isSubjectAndInfinitive(tokens, i, context) || isInfinitiveAndObject(tokens, i, context) ||
          endsFixedPhrase(tokens, i, context)) continue;
      if (isDeclinedAdjective(first.word, context.vocab) || startsNewPhrase(tokens, i, context)) continue;
      var joined = compoundNouns.has(first.word + second.word) ? first.word + second.word
        : lexiconCompound(tokens, i, context.vocab, context.text);
      if (joined === null) continue;
      findings.push({
        start: first.start,
        end: second.end,
        original: first.display + ' ' + second.display,
        fix: first.display + joined.slice(first.word.length),
        message: 'Særskriving: "' + first.display + ' ' + second.display + '" skrives som ett ord'
      });
    }
    return findings;
  }

  var explain = window.__mirvelSpellCore.explainWith({
    nb: '<em>{original}</em> kan være to ord som hører sammen som <em>{fix}</em>.',
    nn: '<em>{original}</em> kan vere to ord som høyrer saman som <em>{fix}</em>.'
  });

  window.__mirvelSpellCore.defineRule({
    id: 'sarskriving',
    languages: ['nb', 'nn'],
    priority: 30,
    mark: { colour: '#8b5cf6' },
    explain: explain,
    check: check
  });
})();
