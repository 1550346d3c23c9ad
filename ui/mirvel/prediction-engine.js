// Word prediction engine: context analysis and ranking. It reads
// the vocabulary through window.__mirvelVocab, keeps its own small state
// (prediction language, prefix index, tense sets, recent words) and publishes
// everything as window.__mirvelPredictionEngine. It touches no document.
// It registers refreshFromVocab with onReady at start; a refresh of a word
// list that is already indexed costs nothing, so callers may register again.
//
// What the dropdown uses:
//   predict(textBeforeCaret)  -> up to 8 suggestions (the prediction step;
//                                compound ones carry compoundReplaceLen)
//   getTextContext(text), predictFromContext(context, text)
//   isWordChar(ch), WORD_CHARS
//   getCurrentLang(), setCurrentLang(lang), refreshFromVocab()
//   trackRecentWord(word), loadRecentWords(lang)
//
// The dropdown that shows the suggestions in the editor lives in
// prediction-dropdown.js and uses only the published engine.
(function () {
  'use strict';

  var win = window;

  // ---- Word characters ----------------------------------------------------
  var WORD_CHARS = 'A-Za-z0-9_' +
    'áàâäãåæéèêëíìîïóòôöõøúùûüñçß' +
    'ÁÀÂÄÃÅÆÉÈÊËÍÌÎÏÓÒÔÖÕØÚÙÛÜÑÇẞ';
  var WORD_CHAR = new RegExp('[' + WORD_CHARS + ']');
  var TRAILING_WORD = new RegExp('[' + WORD_CHARS + ']+$');

  function isWordChar(ch) {
    return typeof ch === 'string' && ch.length === 1 && WORD_CHAR.test(ch);
  }

  // ---- Language tables ----------------------------------------------------
  function set(words) {
    return new Set(words.split(' '));
  }

  function table(pairs) {
    var map = Object.create(null);
    Object.keys(pairs).forEach(function (key) { map[key] = pairs[key]; });
    return map;
  }

  var MODAL_VERBS = set(
    'kann kannst können könnt muss musst müssen müsst will willst wollen wollt soll sollst sollen sollt ' +
    'darf darfst dürfen dürft mag magst mögen mögt möchte möchtest möchten möchtet ' +
    'puedo puedes puede podemos pueden quiero quieres quiere queremos quieren debo debes debe debemos deben ' +
    'peux peut pouvons pouvez peuvent dois doit devons devez doivent veux veut voulons voulez veulent ' +
    'kan kunne kunna må måtte vil ville skal skulle bør burde får fikk fekk');

  var INFINITIVE_MARKERS = set('å zu');

  // Words that may stand between a modal verb and its infinitive: subjects
  // in inverted order ("kan vi") and adverbs ("skal ikke", "vil gjerne").
  var BETWEEN_MODAL_AND_VERB = set(
    'jeg eg du han hun ho vi me dere dykk de dei man ein den det dette ' +
    'ikke ikkje også òg gjerne alltid aldri bare berre nok snart heller kanskje sikkert virkelig verkeleg ' +
    'faktisk ofte sjelden sjeldan straks endelig endeleg likevel derfor difor da då nå no først fyrst helst så ' +
    'ich er sie es wir ihr nicht auch gern gerne immer nie je tu il elle on nous vous ils elles pas ne yo ' +
    'nosotros no también');
  var MAX_BETWEEN = 2;
  // Adverbs that stand right after a Norwegian modal as often as its verb
  // does ("må berre", "kan ikkje", "vil gjerne").
  var ADVERBS_AFTER_MODAL = set('ikke ikkje også òg gjerne alltid aldri bare berre nok heller kanskje sikkert ' +
    'faktisk ofte likevel');

  // The complement of "er", "var", "blir" … is mostly an adjective ("er
  // kjedelig", "var ikke så vanskelig"); adverbs of degree may stand
  // between.
  var COPULAS = set('er var blir ble bli blitt være vært vart vere vore');
  var DEGREE_WORDS = set('veldig ganske litt mer mest like helt svært nokså temmelig meir heilt');

  function followsCopula(tokens) {
    for (var back = 1; back <= MAX_BETWEEN + 2 && back <= tokens.length; back++) {
      var token = tokens[tokens.length - back];
      if (COPULAS.has(token)) return true;
      if (!BETWEEN_MODAL_AND_VERB.has(token) && !DEGREE_WORDS.has(token)) return false;
    }
    return false;
  }

  // The sentence so far is a noun with at most a determiner and adjectives
  // before it ("Læreren", "Mange nordmenn", "Den nye skolen"): its subject,
  // whose finite verb comes next.
  function opensWithNoun(rest, lang) {
    var sentence = rest.split(/[.!?]/).pop().trim().toLowerCase();
    if (!sentence || /[^\p{L}\s]/u.test(sentence)) return false;
    var words = sentence.split(/\s+/);
    // "Broren min", "Mor mi": the possessive stands behind the noun
    if (isPostposedPossessive(words, words[words.length - 1])) words.pop();
    if (words.length > 3 || !onlyNoun(words[words.length - 1])) return false;
    return words.slice(0, -1).every(function (word) {
      return lookup(DETERMINERS[lang], word) !== undefined || lookup(AGREEMENT[lang], word) !== undefined ||
        POSSESSIVES.has(word) || adjectiveWords.has(word);
    });
  }

  function onlyNoun(word) {
    var list = wordList();
    var positions = positionsByWord.get(word) || [];
    return positions.length > 0 && positions.every(function (i) {
      var entry = list[i];
      return entry.type === 'typo' || entry.type === 'accepted' || isNounEntry(entry);
    });
  }

  // True when the next word is governed by a modal verb: the last word is
  // the modal, or the modal is followed only by a subject or adverbs, with
  // no punctuation on the way ("Vi skal besøke beste" is not).
  function followsModal(tokens) {
    for (var back = 1; back <= MAX_BETWEEN + 1 && back <= tokens.length; back++) {
      var token = tokens[tokens.length - back];
      if (MODAL_VERBS.has(token)) return true;
      if (!BETWEEN_MODAL_AND_VERB.has(token)) return false;
    }
    return false;
  }

  var PRONOUN_CONTEXTS = {
    de: table({ ich: 'ich', du: 'du', er: 'er/sie/es', sie: 'er/sie/es', es: 'er/sie/es', wir: 'wir', ihr: 'ihr' }),
    es: table({ yo: 'yo', 'tú': 'tú', tu: 'tú', 'él': 'él/ella/usted', ella: 'él/ella/usted', usted: 'él/ella/usted',
      nosotros: 'nosotros', nosotras: 'nosotros', vosotros: 'vosotros', vosotras: 'vosotros',
      ellos: 'ellos/ellas/ustedes', ellas: 'ellos/ellas/ustedes', ustedes: 'ellos/ellas/ustedes' }),
    fr: table({ je: 'je', "j'": 'je', il: 'il/elle/on', elle: 'il/elle/on', on: 'il/elle/on', tu: 'tu',
      nous: 'nous', vous: 'vous', ils: 'ils/elles', elles: 'ils/elles' }),
    nb: pronounRow('jeg du han hun vi dere de det den man'),
    nn: pronounRow('eg du han ho vi dykk dei det den ein')
  };

  function pronounRow(words) {
    var row = Object.create(null);
    words.split(' ').forEach(function (word) { row[word] = '_nb_pronoun'; });
    return row;
  }

  // Determiner -> gender hint (null: a determiner without a gender hint).
  function determiners(list) {
    var row = Object.create(null);
    list.split(', ').forEach(function (item) {
      var parts = item.split(' ');
      row[parts[0]] = parts[1] === '-' ? null : parts[1];
    });
    return row;
  }

  var DETERMINERS = {
    de: determiners('der m, die f, das n, ein -, eine f, einen m, einem -, einer f, dem -, den m, kein -, keine f, ' +
      'keinen m, keinem -, keiner f, mein -, meine f, meinen m, dein -, deine f, deinen m, sein -, seine f, seinen m, ' +
      'ihre f, ihren m, unsere f, unseren m, dieser m, diese f, dieses n, diesem -, diesen m, jeder m, jede f, ' +
      'jedes n, welcher m, welche f, welches n'),
    es: determiners('el m, la f, los m, las f, un m, una f, unos m, unas f, nuestro m, nuestra f, nuestros m, ' +
      'nuestras f, este m, esta f, estos m, estas f, ese m, esa f, esos m, esas f, aquel m, aquella f, mi -, tu -, ' +
      'su -, mis -, tus -, sus -'),
    fr: determiners('le m, la f, les -, un m, une f, des -, du m, mon -, ma f, mes -, ton -, ta f, tes -, son -, ' +
      'sa f, ses -, notre -, votre -, leur -, ce m, cet m, cette f, ces -, quel m, quelle f, quels m, quelles f'),
    nb: determiners('en m, ei f, et n, min m, mi f, mitt n, din m, di f, ditt n, si f, sitt n, vårt n, denne -, ' +
      'dette n, noe n, intet n, hvert n, noen -, ingen -, hver -, alle -'),
    nn: determiners('ein m, ei f, eit n, min m, mi f, mitt n, din m, di f, ditt n, si f, sitt n, vårt n, denne -, ' +
      'dette n, noko n, inkje n, kvart n, nokon -, ingen -, kvar -, alle -')
  };

  // Word -> [number, definiteness] for Bokmål and Nynorsk agreement.
  function agreement(groups) {
    var row = Object.create(null);
    groups.forEach(function (group) {
      group[0].split(' ').forEach(function (word) { row[word] = [group[1], group[2]]; });
    });
    return row;
  }

  var AGREEMENT = {
    nb: agreement([['en ei et', 'entall', 'ubestemt'], ['den det denne dette', 'entall', 'bestemt'],
      ['de disse', 'flertall', 'bestemt'], ['mange flere noen få alle begge', 'flertall', null]]),
    nn: agreement([['ein ei eit', 'entall', 'ubestemt'], ['den det denne dette', 'entall', 'bestemt'],
      ['dei desse', 'flertall', 'bestemt'], ['mange fleire nokon få alle begge', 'flertall', null]])
  };

  var GERMAN_CASES = (function () {
    var row = Object.create(null);
    [['durch für gegen ohne um bis', 'akkusativ'], ['aus bei mit nach seit von gegenüber', 'dativ'],
      ['während wegen trotz statt', 'genitiv'], ['an auf hinter in neben über unter vor zwischen', 'wechsel']]
      .forEach(function (group) { group[0].split(' ').forEach(function (word) { row[word] = group[1]; }); });
    return row;
  })();

  var PREPOSITIONS = {
    de: set('in auf mit für an bei nach von aus über unter vor hinter zwischen neben gegen ohne um durch bis seit ' +
      'während wegen trotz statt'),
    es: set('en de a por para con sin sobre entre hacia hasta desde durante contra tras'),
    fr: set('à de en dans sur sous avec sans pour par entre vers chez contre depuis pendant avant après devant ' +
      'derrière malgré'),
    nb: set('i på med for til fra av om hos mot over under ved etter mellom gjennom blant langs rundt uten innen ' +
      'utenfor innenfor'),
    nn: set('i på med for til frå av om hos mot over under ved etter mellom gjennom blant langs rundt utan innan ' +
      'utanfor innanfor')
  };

  // Object forms of the personal pronouns, Bokmål and Nynorsk, and "det",
  // "den", which after a preposition are objects too ("av det", "med den").
  var OBJECT_PRONOUNS = set('meg deg seg ham henne oss dere dem dykk dei det den');
  // Words that never start a sentence: the pronouns that are object forms
  // only, and "enn", "som".
  var NOT_FIRST = set('meg deg seg ham henne oss dem dykk enn som');

  var NORWEGIAN_PHONETIC = [['ll', 'l'], ['mm', 'm'], ['nn', 'n'], ['tt', 't'], ['kk', 'k'], ['pp', 'p'], ['ss', 's'],
    ['dd', 'd'], ['gg', 'g'], ['ff', 'f'], ['bb', 'b'], ['rr', 'r'], ['skj', 'sj'], ['sk', 'sj'], ['kj', 'tj'],
    ['kj', 'k'], ['hv', 'v'], ['gj', 'j'], ['hj', 'j'], ['lj', 'j'], ['d', 't'], ['g', 'k'], ['nd', 'nn'],
    ['æ', 'e'], ['ø', 'o'], ['å', 'o'], ['ei', 'e'], ['ai', 'e'], ['au', 'ø'], ['y', 'i']];

  var PHONETIC_RULES = {
    de: [['ä', 'ae'], ['ö', 'oe'], ['ü', 'ue'], ['ß', 'ss'], ['ei', 'ai'], ['ei', 'ey'], ['ai', 'ey'], ['sch', 'sh'],
      ['sch', 'sk'], ['ch', 'k'], ['ch', 'ck'], ['v', 'f'], ['v', 'w'], ['th', 't'], ['ph', 'f'], ['ie', 'i'],
      ['ie', 'ih'], ['z', 'ts'], ['z', 'tz'], ['qu', 'kw'], ['chs', 'x'], ['cks', 'x'], ['dt', 't'], ['d', 't'],
      ['b', 'p'], ['g', 'k']],
    es: [['b', 'v'], ['c', 's'], ['c', 'z'], ['s', 'z'], ['ll', 'y'], ['j', 'g'], ['qu', 'k'], ['qu', 'c'], ['h', ''],
      ['rr', 'r'], ['ñ', 'ny'], ['ñ', 'ni'], ['gü', 'gu']],
    fr: [['é', 'e'], ['è', 'e'], ['ê', 'e'], ['ë', 'e'], ['à', 'a'], ['â', 'a'], ['ù', 'u'], ['û', 'u'], ['î', 'i'],
      ['ï', 'i'], ['ô', 'o'], ['ç', 's'], ['ç', 'c'], ['ph', 'f'], ['qu', 'k'], ['eau', 'o'], ['au', 'o'], ['ai', 'e'],
      ['ei', 'e'], ['ou', 'u'], ['oi', 'wa'], ['ch', 'sh'], ['gn', 'ny']],
    nb: NORWEGIAN_PHONETIC,
    nn: NORWEGIAN_PHONETIC
  };

  // Each pair as [variant, canonical]: the shorter string is canonical, the
  // first one when both are as long.
  function canonicalPairs(rules) {
    return rules.map(function (pair) {
      var a = pair[0];
      var b = pair[1];
      return b.length < a.length ? [a, b] : [b, a];
    });
  }

  var CANONICAL_RULES = {};
  Object.keys(PHONETIC_RULES).forEach(function (lang) { CANONICAL_RULES[lang] = canonicalPairs(PHONETIC_RULES[lang]); });

  var MAX_SUGGESTIONS = 8;
  var COMPOUND_HITS = 3;
  var COMPOUND_BONUS = 300;
  var MAX_SHORT_TYPO_QUERY = 3;
  var RECENT_LIMIT = 20;
  var TEXT_WORD_ZIPF = 5.5;
  var TENSE_WINDOW = 20;
  var COMPOUND_LANGUAGES = { nb: true, nn: true };
  // Words never offered to a pupil (reviewed by hand): swear words, slurs
  // and crude or sexual words. A student may type them and spell check
  // accepts them; an exam tool does not propose them. Words of sex education
  // that a text may need ("seksualitet", "prevensjon") stay.
  var NEVER_OFFERED = set('faen fanden faens satan satans kuk kuker pikk pikken fitte fitta fitter fittene ' +
    'hore hora horen horer horene neger negre negrer negeren ræv ræva rævhøl homo homoen homoer mongo ' +
    'sex sexen sexy sexet sexete pule puler pulte pult puling pulet knull knulle knuller knullet knulla knulling ' +
    'runke runker runket runka runking kåt kåte kåtere kåtest pupp puppen pupper puppene tiss tissen balle ballen ' +
    'baller ballene ludder ludderet luddere slampe slampa slamper tispe tispa tisper dildo dildoen dildoer ' +
    'porno pornoen porn pornografi pornografisk hestkuk kuken homse homsen homser jævla jævlig fuck fucka fucke fucker fucking shit bitch ' +
    'hoe dick cock pussy nigger idiot idioten idioter idiotene retard retardert forbanna');
  var NEVER_OFFERED_STARTS = /^(drit|jævl|jævel|helvet|faens|horeung|pornog|porno|knull|runk|fuck|sexleket|sexfilm|sexvideo)/;

  // Words that film dialogue, the source of the frequency data, uses far
  // more than pupils write (reviewed by hand): forms of address and ranks,
  // crime, oaths and exclamations, names and English words of the
  // subtitles; words a history or society essay needs ("angrep", "fengsel")
  // are not among them. They are still offered, with their frequency lowered.
  var FILM_DIALOGUE = set('sir herr herren frue fru frøken miss lady lord majestet løytnant oberst sersjant kaptein kapteinen ' +
    'kapteinar general agent sheriff sheriffen senator kommandør major betjent politimann drepe drept ' +
    'drepte dreper drep drepen drap drapet mord morder morderen myrdet myrda skyte skutt skjøt skaut ' +
    'skyter skyt skudd pistol pistolen arrestert arrestere etterforsker mistenkt mistenkte forbrytelse ' +
    'ranet stjal stjålet stjele stjeler tyv elskling elskede elskeren elskerne utro kysse kysset herregud ' +
    'hallo jaså farvel adjø hysj jammen gudskjelov pokker fanken drittsekk dritten kødder kødd tosk dust ' +
    'purk purken frank harry henry helen bob max maria adam lee penny lisa linda chuck luke don matt hank ' +
    'stan tim miller van san city los live star show college team date dater okay dollar dollaren cent ' +
    'pund drink whisky champagne bravo skål');

  function isNeverOffered(word) {
    return NEVER_OFFERED.has(word) || NEVER_OFFERED_STARTS.test(word);
  }

  // ---- Fit for school -----------------------------------------------------
  // A modal after a modal ("kan vil", "kan du skulle"), a verb, pronoun or
  // preposition right after an article ("en har"), and old spellings with
  // "aa" for "å" ("ogsaa") are never offered.
  var MODAL_FORMS = set('kan vil skal må bør får kunne ville skulle måtte burde kunna vilja skula');
  var ARTICLES = set('en ei et ein eit');
  var NOT_AFTER_ARTICLE = set('pron prep conj art interr interj');

  function isOldSpelling(word) {
    return (currentLang === 'nb' || currentLang === 'nn') && /aa/.test(word);
  }

  function fitsContext(suggestion, context) {
    var word = String(suggestion.display).toLowerCase();
    if (isNeverOffered(word) || isOldSpelling(word)) return false;
    if (context.hasModalVerb && MODAL_FORMS.has(word)) return false;
    if (ARTICLES.has(context.previousWord || '') && suggestion.type !== 'compound') {
      var verb = suggestion.bank === 'verbbank' || (suggestion.type === 'conjugation' && /\(pres|\(pret|\(imp/.test(
        String(suggestion.translation)));
      if (verb || NOT_AFTER_ARTICLE.has(suggestion.partOfSpeech)) return false;
    }
    return true;
  }

  // A suggestion that does not start with the typed letters is a spelling
  // correction, and the list says so.
  function markCorrection(suggestion, typed) {
    if (suggestion.type !== 'compound' && !String(suggestion.display).toLowerCase().startsWith(typed)) {
      suggestion.correction = true;
    }
    return suggestion;
  }

  // A capital typed at the start of a word in mid-sentence is a name or a
  // title ("i Os" is "Oslo", not "oslo"): the suggestion keeps it, as the
  // editor inserts what the row shows. Capitals throughout ("SKO") are caps
  // lock, not a name.
  function followTypedCapital(suggestion, typed) {
    var text = String(typed || '');
    var first = text.charAt(0);
    var rest = text.slice(1);
    if (suggestion.type === 'compound' || !first || first === first.toLowerCase() || rest !== rest.toLowerCase()) {
      return suggestion;
    }
    var display = String(suggestion.display);
    if (display.charAt(0) !== display.charAt(0).toLowerCase()) return suggestion;
    var result = copy(suggestion);
    result.display = display.charAt(0).toUpperCase() + display.slice(1);
    return result;
  }

  // ---- Engine state -------------------------------------------------------
  var currentLang = initialLanguage();
  var prefixIndex = new Map();
  var positionsByWord = new Map();
  var knownPresens = new Set();
  var knownPreteritum = new Set();
  var adjectiveWords = new Set();
  var definiteNouns = new Set();
  var recentWords = [];
  var recentSet = new Set();
  // Words the student has written in this language, lower case -> as
  // written: noted as each word is finished, so the words of earlier
  // paragraphs count like those of the current one. Emptied with the
  // recent words.
  var writtenWords = new Map();
  var WRITTEN_LIMIT = 1000;
  // Phonetic keys of the word list, computed once per list and language.
  var phoneticCache = { list: null, lang: null, keys: null };
  var seenMarks = new Uint32Array(0);
  var seenGeneration = 0;

  function initialLanguage() {
    var language = null;
    var storage = win.chrome && win.chrome.storage && win.chrome.storage.local;
    if (storage && typeof storage.get === 'function') {
      storage.get(['language'], function (record) { language = record && record.language; });
    }
    return language || 'en';
  }

  function vocab() {
    return win.__mirvelVocab || null;
  }

  function wordList() {
    var v = vocab();
    return (v && v.getWordList()) || [];
  }

  // ---- Context analysis ---------------------------------------------------
  function lookup(row, key) {
    return row && key !== undefined && Object.prototype.hasOwnProperty.call(row, key) ? row[key] : undefined;
  }

  function getPronounContext(word, lang) {
    var value = lookup(PRONOUN_CONTEXTS[lang || currentLang], word);
    return value === undefined ? null : value;
  }

  function detectTense(tokens) {
    var recent = tokens.slice(-TENSE_WINDOW);
    var present = 0;
    var past = 0;
    recent.forEach(function (token) {
      if (knownPresens.has(token)) present++;
      if (knownPreteritum.has(token)) past++;
    });
    if (present + past < 2) return null;
    if (present > past) return 'present';
    if (past > present) return 'past';
    return null;
  }

  // The prediction context of the text before the caret (one text node's
  // text up to the caret), in the prediction language.
  function getTextContext(textBeforeCaret, lang) {
    lang = lang || currentLang;
    var before = typeof textBeforeCaret === 'string' ? textBeforeCaret : '';
    var current = before.match(TRAILING_WORD);
    var currentWord = current ? current[0] : '';
    var rest = before.slice(0, before.length - currentWord.length).replace(/\s+$/, '');
    var previous = rest.match(TRAILING_WORD);
    var previousWord = previous ? previous[0].toLowerCase() : '';
    var tokens = rest.toLowerCase().split(/\s+/);
    // The word before the previous one governs the current word only
    // across punctuation-free text and, in Norwegian, where the word in
    // between is an adjective ("en stor bil", not "mange nordmenn har"; the
    // other languages' lists hold no declined adjectives).
    var lastToken = tokens[tokens.length - 1] || '';
    // "var" is an adjective too, but "den var" is a subject and its verb
    var acrossAdjective = COMPOUND_LANGUAGES[lang]
      ? adjectiveWords.has(previousWord) && !knownPresens.has(previousWord) && !knownPreteritum.has(previousWord)
      : true;
    var secondLast = tokens.length >= 2 && lastToken === previousWord && acrossAdjective
      ? tokens[tokens.length - 2] : undefined;

    var context = {
      currentWord: currentWord,
      previousWord: previousWord,
      hasModalVerb: followsModal(tokens),
      afterCopula: COMPOUND_LANGUAGES[lang] ? followsCopula(tokens) : false,
      detectedTense: detectTense(tokens),
      caseContext: null,
      expectedPOS: null,
      genderContext: null,
      posStrength: 0,
      numberContext: null,
      definitenessContext: null,
      previousTwoWords: tokens.length >= 2 ? tokens[tokens.length - 2] + ' ' + tokens[tokens.length - 1] : '',
      sentenceStart: /(^|[.!?])$/.test(rest),
      afterSubjectNoun: COMPOUND_LANGUAGES[lang] ? opensWithNoun(rest, lang) : false
    };

    if (lang === 'de') {
      var governed = lookup(GERMAN_CASES, previousWord);
      if (governed === undefined) governed = lookup(GERMAN_CASES, secondLast);
      context.caseContext = governed === undefined ? null : governed;
    }

    var determinerRow = COMPOUND_LANGUAGES[lang] && isPostposedPossessive(tokens, previousWord) ? null : DETERMINERS[lang];
    var gender = lookup(determinerRow, previousWord);
    if (gender === undefined) gender = lookup(determinerRow, secondLast);
    var standsAlone = COMPOUND_LANGUAGES[lang] && isClauseOpeningQuantifier(tokens, previousWord, rest);
    if (standsAlone) context.afterSubjectNoun = true;
    if (gender !== undefined) {
      context.expectedPOS = 'noun_adj';
      context.genderContext = gender;
      context.posStrength = standsAlone ? 1 : 2;
    } else if (PREPOSITIONS[lang] && PREPOSITIONS[lang].has(previousWord)) {
      context.expectedPOS = 'noun_adj';
      context.posStrength = 1;
    }

    if (lang === 'nb' || lang === 'nn') {
      var agree = PERSONAL_OR_DETERMINER.has(previousWord) && afterVerb(tokens) ? undefined
        : lookup(AGREEMENT[lang], previousWord);
      // "det", "den", "de" as a determiner stand before an adjective ("det
      // fine kortet"): their noun comes after it, never right behind them
      if (agree !== undefined && PERSONAL_OR_DETERMINER.has(previousWord)) context.adjectiveDue = true;
      if (agree === undefined) agree = lookup(AGREEMENT[lang], secondLast);
      if (agree !== undefined) {
        context.numberContext = agree[0];
        context.definitenessContext = agree[1];
      }
    }
    return context;
  }

  // "Mange", "Noen", "Alle" opening a clause are as often its subject ("og
  // mange har", "Noen synes") as the determiner of one ("Mange elever").
  var QUANTIFIERS = set('mange noen nokon alle ingen få flere fleire');
  var CLAUSE_OPENERS = set('og men eller at fordi når som da då så');

  function isClauseOpeningQuantifier(tokens, previousWord, rest) {
    if (!QUANTIFIERS.has(previousWord) || !TRAILING_WORD.test(rest)) return false;
    var before = tokens.length >= 2 ? tokens[tokens.length - 2] : '';
    var opensSentence = /(^|[.!?,])\s*$/.test(rest.slice(0, rest.length - previousWord.length));
    return opensSentence || CLAUSE_OPENERS.has(before);
  }

  // "den", "det", "de" right after a verb are its subject or object ("er
  // det nettopp", "gjort det bra"), not the determiner of the next word.
  var PERSONAL_OR_DETERMINER = set('den det de dei');

  function afterVerb(tokens) {
    return isVerbForm(tokens.length >= 2 ? tokens[tokens.length - 2] : '');
  }

  // Adjectives and their forms: what may stand between a determiner and
  // its noun.
  function buildAdjectiveWords() {
    adjectiveWords = new Set();
    definiteNouns = new Set();
    wordList().forEach(function (entry) {
      if (entry.bank === 'adjectivebank' || entry.type === 'adjform' || entry.type === 'comparative' ||
          entry.type === 'superlative') adjectiveWords.add(entry.word);
      if (entry.type === 'nounform' && entry.definiteness === 'bestemt') definiteNouns.add(entry.word);
    });
  }

  // A possessive after a definite noun stands behind it ("broren min"):
  // it is no determiner of the next word.
  var POSSESSIVES = set('min mi mitt mine din di ditt dine si sitt sine vår vårt våre');

  // Family words take the possessive behind them in the indefinite ("bror
  // min", "mor mi", "veslebror min").
  var KINSHIP_NOUNS = set('bror søster syster mor far mamma pappa bestefar bestemor morfar farfar mormor farmor ' +
    'oldefar oldemor onkel tante fetter kusine sønn son datter dotter lillebror lillesøster lillesyster ' +
    'storebror storesøster storesyster veslebror veslesøster veslesyster');

  function isPostposedPossessive(tokens, previousWord) {
    if (!POSSESSIVES.has(previousWord) || tokens.length < 2) return false;
    var noun = tokens[tokens.length - 2];
    return definiteNouns.has(noun) || KINSHIP_NOUNS.has(noun);
  }

  function buildTenseSets() {
    knownPresens = new Set();
    knownPreteritum = new Set();
    var norwegian = currentLang === 'nb' || currentLang === 'nn';
    wordList().forEach(function (entry) {
      if (entry.type !== 'conjugation') return;
      var key = norwegian ? entry.formKey : entry.tenseKey;
      if (key === (norwegian ? 'presens' : 'present')) knownPresens.add(entry.word);
      if (key === (norwegian ? 'preteritum' : 'past')) knownPreteritum.add(entry.word);
    });
  }

  // ---- Matching -----------------------------------------------------------
  function levenshtein(a, b) {
    var n = a.length;
    var m = b.length;
    if (n === 0) return m;
    if (m === 0) return n;
    var row = new Array(m + 1);
    for (var j = 0; j <= m; j++) row[j] = j;
    for (var i = 1; i <= n; i++) {
      var diagonal = row[0];
      row[0] = i;
      for (j = 1; j <= m; j++) {
        var above = row[j];
        var cost = a.charCodeAt(i - 1) === b.charCodeAt(j - 1) ? 0 : 1;
        row[j] = Math.min(above + 1, row[j - 1] + 1, diagonal + cost);
        diagonal = above;
      }
    }
    return row[m];
  }

  // Edit distance between a and the first `limit` characters of b (all of
  // b without a limit) when it is at most `max`, else max + 1. Gives up as
  // soon as a whole row exceeds the bound; rows live in reused buffers.
  var rowA = new Int32Array(64);
  var rowB = new Int32Array(64);

  function boundedLevenshtein(a, b, max, limit) {
    var n = a.length;
    var m = limit !== undefined && limit < b.length ? limit : b.length;
    if (Math.abs(n - m) > max) return max + 1;
    if (m + 1 > rowA.length) {
      rowA = new Int32Array(2 * (m + 1));
      rowB = new Int32Array(2 * (m + 1));
    }
    var previous = rowA;
    var current = rowB;
    for (var j = 0; j <= m; j++) previous[j] = j;
    for (var i = 1; i <= n; i++) {
      current[0] = i;
      var rowMin = i;
      var ca = a.charCodeAt(i - 1);
      for (j = 1; j <= m; j++) {
        var value = previous[j - 1] + (ca === b.charCodeAt(j - 1) ? 0 : 1);
        var up = previous[j] + 1;
        var left = current[j - 1] + 1;
        if (up < value) value = up;
        if (left < value) value = left;
        current[j] = value;
        if (value < rowMin) rowMin = value;
      }
      if (rowMin > max) return max + 1;
      var swap = previous;
      previous = current;
      current = swap;
    }
    return previous[m] > max ? max + 1 : previous[m];
  }

  // Edit distance of one fixed query against many targets, by Myers'
  // bit-parallel method (one machine word per target character). The
  // query's character masks live in one shared table, so a matcher is valid
  // until the next queryDistance call (the search uses one at a time).
  var charMasks = new Int32Array(65536);
  var maskedCodes = [];

  function queryDistance(query) {
    var n = query.length;
    maskedCodes.forEach(function (c) { charMasks[c] = 0; });
    maskedCodes = [];
    if (n === 0 || n > 32) {
      return function (target, max, limit) { return boundedLevenshtein(query, target, max, limit); };
    }
    for (var i = 0; i < n; i++) {
      var code = query.charCodeAt(i);
      if (charMasks[code] === 0) maskedCodes.push(code);
      charMasks[code] |= 1 << i;
    }
    var masks = charMasks;
    var top = 1 << (n - 1);
    var full = n === 32 ? -1 : (1 << n) - 1;
    return function (target, max, limit) {
      var length = limit < target.length ? limit : target.length;
      if (Math.abs(n - length) > max) return max + 1;
      var vp = full;
      var vn = 0;
      var score = n;
      for (var j = 0; j < length; j++) {
        var eq = masks[target.charCodeAt(j)];
        var d0 = ((((eq & vp) + vp) ^ vp) | eq | vn);
        var hp = vn | ~(d0 | vp);
        var hn = vp & d0;
        if (hp & top) score++;
        else if (hn & top) score--;
        hp = (hp << 1) | 1;
        hn = hn << 1;
        vp = hn | ~(d0 | hp);
        vn = hp & d0;
        // the score can fall by at most one per remaining character
        if (score - (length - 1 - j) > max) return max + 1;
      }
      return score > max ? max + 1 : score;
    };
  }

  // Shared by the base and the phonetic score: starts-with, contains, or a
  // small edit distance to the target's prefix. `distance` is an optional
  // queryDistance(query) for scoring many targets against one query.
  function graded(query, target, startBase, startSpan, containsScore, fuzzyBase, distance) {
    var at = target.indexOf(query);
    if (at === 0) return startBase + startSpan * (query.length / target.length);
    if (at > 0) return containsScore;
    if (query.length >= 3) {
      var slack = query.length <= 4 ? 1 : 2;
      var found = distance ? distance(target, slack, query.length + slack)
        : boundedLevenshtein(query, target, slack, query.length + slack);
      if (found <= slack) return fuzzyBase - 5 * found;
    }
    return 0;
  }

  function matchScore(query, target) {
    return graded(query, target, 100, 50, 50, 30);
  }

  function phoneticMatchScore(queryPhonetic, targetPhonetic, distance) {
    return graded(queryPhonetic, targetPhonetic, 70, 20, 35, 20, distance);
  }

  var COMBINING_MARKS = /[\u0300-\u036f]/g;

  function phoneticNormalize(str, lang) {
    var rules = CANONICAL_RULES[lang || currentLang] || [];
    var value = String(str).toLowerCase();
    for (var i = 0; i < rules.length; i++) {
      var variant = rules[i][0];
      if (variant !== '' && value.indexOf(variant) !== -1) value = value.split(variant).join(rules[i][1]);
    }
    return value.normalize('NFD').replace(COMBINING_MARKS, '');
  }

  function sharedSuffixLen(a, b) {
    var limit = Math.min(a.length, b.length);
    var i = 0;
    while (i < limit && a.charCodeAt(a.length - 1 - i) === b.charCodeAt(b.length - 1 - i)) i++;
    return i;
  }

  function getEffectiveFreq(entry) {
    var v = vocab();
    var value = v ? v.getFrequency(entry.word) : undefined;
    if (typeof value === 'number') return value;
    return typeof entry.zipf === 'number' ? entry.zipf : 0;
  }

  function freqSignal(entry) {
    return BOOST.perZipf * getEffectiveFreq(entry);
  }

  function lowFreqDemotion(entry) {
    var z = getEffectiveFreq(entry);
    return z > 0 && z < 1.5 ? BOOST.rare : 0;
  }

  // ---- Index rebuild ------------------------------------------------------
  function buildPrefixIndex() {
    prefixIndex = new Map();
    positionsByWord = new Map();
    var list = wordList();
    for (var i = 0; i < list.length; i++) {
      var word = list[i].word;
      if (typeof word !== 'string' || word.length < 2) continue;
      var key = word.slice(0, 2);
      var bucket = prefixIndex.get(key);
      if (bucket) bucket.push(i); else prefixIndex.set(key, [i]);
      // the entries of one spelling, for suggestions before the second letter
      var same = positionsByWord.get(word);
      if (same) same.push(i); else positionsByWord.set(word, [i]);
    }
  }

  var indexed = { list: null, lang: null };

  function refreshFromVocab() {
    var list = wordList();
    if (indexed.list === list && indexed.lang === currentLang) return;
    buildPrefixIndex();
    buildTenseSets();
    buildAdjectiveWords();
    frequentByLetter = null;
    indexed = { list: list, lang: currentLang };
    // The phonetic keys and the frequent words per letter are needed only by
    // the phonetic pass and the one-letter step: they are built right after
    // the load has finished (or at first use, if that comes first), so the
    // language is ready sooner.
    if (typeof win.setTimeout === 'function') {
      win.setTimeout(function () {
        if (wordList() !== list) return;
        phoneticKeys(list);
        frequentWordsOf('');
      }, 0);
    }
  }

  // Phonetic keys of the word list, computed once per list and language.
  // Many entries share a key (a word's forms recur across types), so each
  // distinct key is stored once with its letter signature, and every entry
  // points at its key.
  function phoneticKeys(list) {
    if (phoneticCache.list !== list || phoneticCache.lang !== currentLang) {
      var idOfKey = new Map();
      var distinct = [];
      var keyIds = new Int32Array(list.length);
      for (var i = 0; i < list.length; i++) {
        var key = phoneticNormalize(list[i].word, currentLang);
        var id = idOfKey.get(key);
        if (id === undefined) {
          id = distinct.length;
          idOfKey.set(key, id);
          distinct.push(key);
        }
        keyIds[i] = id;
      }
      phoneticCache = {
        list: list, lang: currentLang, keys: distinct, keyIds: keyIds,
        signatures: Int32Array.from(distinct, letterSignature)
      };
    }
    return phoneticCache;
  }

  // Per-query memo of the phonetic score of each distinct key.
  var keyScores = new Float64Array(0);
  var keyScoreMarks = new Uint32Array(0);
  var keyScoreGeneration = 0;

  function startKeyScores(size) {
    if (keyScores.length < size) {
      keyScores = new Float64Array(size);
      keyScoreMarks = new Uint32Array(size);
      keyScoreGeneration = 0;
    }
    keyScoreGeneration = (keyScoreGeneration + 1) >>> 0;
    if (keyScoreGeneration === 0) {
      keyScoreMarks.fill(0);
      keyScoreGeneration = 1;
    }
    return keyScoreGeneration;
  }

  // One bit per character (by its code modulo 32). A character of the query
  // whose bit is missing from a key is missing from the key; such a query
  // character costs at least one edit. Sharing bits only hides misses, so
  // the test never rejects a real match.
  function letterSignature(text) {
    var signature = 0;
    for (var i = 0; i < text.length; i++) signature |= 1 << (text.charCodeAt(i) & 31);
    return signature;
  }

  function bitCount(value) {
    value = value - ((value >>> 1) & 0x55555555);
    value = (value & 0x33333333) + ((value >>> 2) & 0x33333333);
    return (((value + (value >>> 4)) & 0x0f0f0f0f) * 0x01010101) >>> 24;
  }

  // How many query characters a key may lack and still score: none for
  // "starts with" and "contains", up to the edit bound for the fuzzy match.
  function allowedMisses(queryKey) {
    if (queryKey.length < 3) return 0;
    return queryKey.length <= 4 ? 1 : 2;
  }

  // ---- Ranking ------------------------------------------------------------
  // Score points of each context signal. A candidate's score is its match
  // with the typed letters, these boosts and 20 points per unit of its
  // frequency (a Zipf value: one unit is ten times as frequent).
  var BOOST = {
    infinitiveAfterModal: 250,    // "kan spise", "å spise"
    adverbAfterModal: 250,        // "må berre", "kan ikkje"
    pronounForm: 200,             // the form of the subject ("ich gehe")
    verbAfterSubject: 150,        // a Norwegian verb's base entry after "jeg", "vi" …
    finiteAfterSubject: 200,      // its present or past form
    textTense: 60,                // the tense of the text, after a subject pronoun or noun
    finiteAfterVerb: -100,        // "det er", "legger jeg" have their finite verb
    verbAfterInfinitive: -80,     // "skal besøke" takes an object, not a verb
    participleDue: 150,           // "har ikkje gjort", "har eg sett"
    notAtStart: -100,             // "meg", "enn" … never start a sentence
    finiteAtStart: -40,           // a finite verb starts only a question
    verbAfterSubjectNoun: 60,     // "Læreren sa", "Mange nordmenn drar"
    adjectiveAfterCopula: 60,     // "er kjedelig", "var ikke så vanskelig"
    subjectAfterVerb: 100,        // "Til slutt vil jeg", "I går var vi"
    afterDeterminer: 150,         // a noun or adjective after "en", "min" …
    afterPreposition: 50,         // a noun, adjective or pronoun after "i", "med" …
    verbAfterDeterminer: -100,
    objectPronoun: 150,           // "til deg", "med meg"
    definiteAfterPreposition: 30, // "i skogen", "på hytta"
    gender: 120,
    agreement: 130,               // number and definiteness both agree
    disagreement: -80,
    germanCase: 150,
    germanTwoWayCase: 80,
    bigram: 70,                   // per unit of a word pair's weight
    perZipf: 20,
    rare: -80,                    // a known frequency below 1.5
    filmDialogue: -40             // a word of film dialogue rather than of school writing
  };

  function bigramWeight(word, signals) {
    var v = vocab();
    var bigrams = (v && v.getBigrams()) || null;
    if (!bigrams) return 0;
    var weight;
    if (signals.previousTwoWords) weight = lookupWeight(bigrams, signals.previousTwoWords, word);
    if (signals.pairKey === undefined) signals.pairKey = singleWordKey(signals);
    if (!(weight > 0) && signals.pairKey) weight = lookupWeight(bigrams, signals.pairKey, word);
    return weight > 0 ? weight : 0;
  }

  // The one word whose pairs count when the two words before have none: the
  // previous word, but for a subject behind its verb ("har jeg") the verb,
  // whose followers fit ("har lyst"), not the pronoun's ("jeg har"). Found
  // once per list, as every candidate asks.
  function singleWordKey(signals) {
    var invertedSubject = signals.verbStands && signals.pronounContext === null &&
      getPronounContext(signals.previousWord, currentLang) !== null;
    return (invertedSubject ? signals.previousTwoWords.split(' ')[0] : signals.previousWord) || '';
  }

  function lookupWeight(bigrams, key, word) {
    var next = bigrams instanceof Map ? bigrams.get(key) : lookup(bigrams, key);
    if (!next) return undefined;
    return next instanceof Map ? next.get(word) : lookup(next, word);
  }

  function isNounOrAdjective(entry) {
    return entry.bank === 'nounbank' || entry.bank === 'adjectivebank' ||
      ['nounform', 'plural', 'case', 'comparative', 'superlative', 'adjform'].indexOf(entry.type) !== -1;
  }

  function isAdjective(entry) {
    return entry.bank === 'adjectivebank' || entry.type === 'adjform' || entry.type === 'comparative';
  }

  function isVerb(entry) {
    return entry.bank === 'verbbank' || entry.type === 'conjugation';
  }

  function isFiniteVerb(entry) {
    if (entry.type === 'conjugation') return entry.tenseKey === 'present' || entry.tenseKey === 'past';
    if (isOtherFiniteForm(entry)) return true;
    return entry.partOfSpeech === 'verb' && (knownPresens.has(entry.word) || knownPreteritum.has(entry.word));
  }

  // A verb's other present form, such as Nynorsk "likar" beside "liker": an
  // alternative form that the vocabulary counts as finite.
  function isOtherFiniteForm(entry) {
    if (entry.type !== 'accepted' || entry.bank !== 'verbbank') return false;
    var v = vocab();
    var finite = v && typeof v.getFiniteVerbs === 'function' ? v.getFiniteVerbs() : null;
    return !!(finite && finite.has(entry.word));
  }

  // The agreement of a Norwegian noun's or adjective's base entry, or null.
  function baseFormAgreement(w) {
    if (!COMPOUND_LANGUAGES[currentLang] || w.type !== 'base') return null;
    if (w.bank === 'nounbank') return { number: 'entall', definiteness: 'ubestemt', anyGenus: false };
    if (w.bank === 'adjectivebank') return { number: 'entall', definiteness: 'ubestemt', anyGenus: true };
    return null;
  }

  // Returns { entry, score } with the working copy of the entry.
  function applyBoosts(entry, score, query, signals) {
    var w = entry;

    // A misspelling counts as typed only when the query has reached its end;
    // its first letters ("beste" of a misspelt "bestemor") are just as much
    // the start of correct words.
    if (entry.type === 'typo' && score >= 50) {
      if (query.length / entry.display.length >= 0.6 && query.length >= entry.word.length) {
        score += 150;
      } else {
        w = copy(entry);
        w.type = 'base';
        score += 30;
      }
    }

    // A word of the text (or one taken before) is at least as likely as a
    // common word: a pupil repeats the words of the essay.
    if (recentSet.has(w.word) || (signals.textWords && signals.textWords.has(w.word))) {
      score += BOOST.perZipf * Math.max(0, TEXT_WORD_ZIPF - getEffectiveFreq(w));
    }

    if (signals.hasModalVerb) {
      if (MODAL_VERBS.has(signals.previousWord) && ADVERBS_AFTER_MODAL.has(w.word)) score += BOOST.adverbAfterModal;
      if (w.type === 'base' && w.bank === 'verbbank') score += BOOST.infinitiveAfterModal;
      if (w.type === 'conjugation' && w.formKey === 'infinitiv') score += BOOST.infinitiveAfterModal;
    }

    if (!signals.hasModalVerb && signals.pronounContext && w.type === 'conjugation' && w.pronoun === signals.pronounContext) {
      score += BOOST.pronounForm;
    }
    if (!signals.hasModalVerb && signals.pronounContext === '_nb_pronoun') {
      // A finite verb follows; the tense of the text so far only leans
      // (pupils switch tense, and "har" is common in a story in the past).
      if (w.type === 'base' && w.bank === 'verbbank') score += BOOST.verbAfterSubject;
      if ((w.type === 'conjugation' && (w.tenseKey === 'present' || w.tenseKey === 'past')) || isOtherFiniteForm(w)) {
        score += BOOST.finiteAfterSubject;
      }
    }
    if (signals.subjectDue && getPronounContext(w.word, currentLang) === '_nb_pronoun') score += BOOST.subjectAfterVerb;
    if (signals.sentenceStart && NOT_FIRST.has(w.word)) score += BOOST.notAtStart;
    if (signals.sentenceStart && isFiniteVerb(w)) score += BOOST.finiteAtStart;
    if (signals.afterCopula && isAdjective(w)) score += BOOST.adjectiveAfterCopula;
    if (signals.afterSubjectNoun && isFiniteVerb(w)) score += BOOST.verbAfterSubjectNoun;
    if (signals.verbStands && isFiniteVerb(w)) score += BOOST.finiteAfterVerb;
    if (signals.afterMainInfinitive && isVerb(w)) score += BOOST.verbAfterInfinitive;
    if (signals.participleDue && w.type === 'conjugation' && w.formKey === 'perfektum_partisipp') {
      score += BOOST.participleDue;
    }
    var subject = signals.pronounContext || signals.afterSubjectNoun;
    if (signals.detectedTense && subject && ((w.type === 'conjugation' && w.tenseKey === signals.detectedTense) ||
        (signals.detectedTense === 'present' && isOtherFiniteForm(w)))) {
      score += BOOST.textTense;
    }

    if (signals.expectedPOS === 'noun_adj') {
      // after a preposition a pronoun is as likely as a noun ("av det", "med meg")
      if (isNounOrAdjective(w) || (signals.posStrength === 1 && w.partOfSpeech === 'pron')) {
        score += signals.posStrength >= 2 ? BOOST.afterDeterminer : BOOST.afterPreposition;
      } else if (isVerb(w) && signals.posStrength >= 2) score += BOOST.verbAfterDeterminer;
      // a pronoun after a preposition takes its object form ("til deg")
      if (signals.posStrength === 1 && OBJECT_PRONOUNS.has(w.word)) score += BOOST.objectPronoun;
      // a noun right after a preposition is mostly definite ("i skogen", "på hytta")
      if (signals.posStrength === 1 && w.type === 'nounform' && w.definiteness === 'bestemt') {
        score += BOOST.definiteAfterPreposition;
      }
    }

    // A Norwegian noun's or adjective's base form is its indefinite
    // singular ("en tur", "en lang tur"): it agrees like the forms do.
    var form = baseFormAgreement(w);

    if (signals.genderContext && (w.genus === signals.genderContext ||
        (form && form.anyGenus && signals.genderContext !== 'n'))) score += BOOST.gender;

    // the definite superlative serves both numbers ("det beste", "de beste")
    var definiteSuperlative = w.type === 'superlative' && w.definiteness === 'bestemt';
    var nounAfterAdjectiveSlot = signals.adjectiveDue && (w.type === 'nounform' || (form && !form.anyGenus));
    if ((signals.numberContext || signals.definitenessContext) && !nounAfterAdjectiveSlot &&
        (w.type === 'nounform' || w.type === 'adjform' || form || definiteSuperlative)) {
      var number = form ? form.number
        : definiteSuperlative ? (signals.definitenessContext === 'bestemt' ? signals.numberContext : null) : w.number;
      var definiteness = form ? form.definiteness : w.definiteness;
      var numMatch = !!signals.numberContext && signals.numberContext === number;
      var defMatch = !!signals.definitenessContext && signals.definitenessContext === definiteness;
      var pluralAdjective = w.type === 'adjform' && w.number === 'flertall' && !w.definiteness;
      // a form that agrees in one of the two gets neither the bonus nor the penalty
      if (numMatch && (defMatch || !signals.definitenessContext || pluralAdjective)) score += BOOST.agreement;
      else if (!numMatch && !defMatch && ((signals.numberContext && number !== signals.numberContext) ||
               (signals.definitenessContext && definiteness !== signals.definitenessContext))) score += BOOST.disagreement;
    }

    if (signals.caseContext && w.type === 'case' && w.caseName) {
      if (signals.caseContext === 'wechsel') {
        if (w.caseName === 'akkusativ' || w.caseName === 'dativ') score += BOOST.germanTwoWayCase;
      } else if (w.caseName === signals.caseContext) {
        score += BOOST.germanCase;
      }
    }

    var weight = bigramWeight(w.word, signals);
    if (weight > 0) score += BOOST.bigram * weight;

    score += freqSignal(w);
    score += lowFreqDemotion(w);
    if (FILM_DIALOGUE.has(w.word)) score += BOOST.filmDialogue;
    return { entry: w, score: score };
  }

  function copy(entry) {
    var result = {};
    for (var key in entry) result[key] = entry[key];
    return result;
  }

  function compareLocale(a, b) {
    return a.localeCompare(b);
  }

  function orderCandidates(candidates, query) {
    candidates.forEach(function (candidate, index) {
      candidate.order = index;
      candidate.freq = getEffectiveFreq(candidate.entry);
      candidate.lengthGap = Math.abs(candidate.entry.word.length - query.length);
      candidate.suffix = sharedSuffixLen(query, candidate.entry.word);
    });
    candidates.sort(function (a, b) {
      return (b.score - a.score) ||
        (b.freq - a.freq) ||
        (a.lengthGap - b.lengthGap) ||
        (b.suffix - a.suffix) ||
        compareLocale(a.entry.word, b.entry.word) ||
        (a.order - b.order);
    });
    return candidates;
  }

  // Two or three typed letters match the start of too many misspellings to
  // stand for one yet ("so" is a misspelling of "sko" and of "så").
  function isShortTypoMatch(entry, query) {
    return entry.type === 'typo' && query.length <= MAX_SHORT_TYPO_QUERY;
  }

  function nextSeenGeneration(size) {
    if (seenMarks.length < size) {
      seenMarks = new Uint32Array(size);
      seenGeneration = 0;
    }
    seenGeneration++;
    if (seenGeneration === 0xffffffff) {
      seenMarks.fill(0);
      seenGeneration = 1;
    }
    return seenGeneration;
  }

  function findSuggestions(input, maxResults, pronounContext, hasModalVerb, detectedTense, expectedPOS, genderContext,
    posStrength, caseContext, previousWord, previousTwoWords, numberContext, definitenessContext, textWords, extraWords,
    clause) {
    var limit = typeof maxResults === 'number' ? maxResults : MAX_SUGGESTIONS;
    var query = String(input || '').toLowerCase();
    var signals = {
      pronounContext: pronounContext || null,
      verbStands: !!(clause && clause.verbStands),
      subjectDue: !!(clause && clause.subjectDue),
      afterMainInfinitive: !!(clause && clause.afterMainInfinitive),
      participleDue: !!(clause && clause.participleDue),
      sentenceStart: !!(clause && clause.sentenceStart),
      afterCopula: !!(clause && clause.afterCopula),
      afterSubjectNoun: !!(clause && clause.afterSubjectNoun),
      adjectiveDue: !!(clause && clause.adjectiveDue),
      hasModalVerb: !!hasModalVerb,
      detectedTense: detectedTense || null,
      expectedPOS: expectedPOS || null,
      genderContext: genderContext || null,
      posStrength: posStrength || 0,
      caseContext: caseContext || null,
      previousWord: previousWord || '',
      previousTwoWords: previousTwoWords || '',
      numberContext: numberContext || null,
      definitenessContext: definitenessContext || null,
      textWords: textWords || null
    };
    var list = wordList();
    var candidates = [];
    var generation = nextSeenGeneration(list.length);

    if (query.length >= 2) {
      var bucket = prefixIndex.get(query.slice(0, 2)) || [];
      for (var b = 0; b < bucket.length; b++) {
        var position = bucket[b];
        var entry = list[position];
        if (!entry) continue;
        seenMarks[position] = generation;
        if (isShortTypoMatch(entry, query)) continue;
        var score = matchScore(query, entry.word);
        if (score > 0) candidates.push(applyBoosts(entry, score, query, signals));
      }
      // words of the text that the word list lacks ("skoledagen" written
      // before): offered again like the list's own words
      if (signals.textWords) {
        signals.textWords.forEach(function (display, word) {
          if (!word.startsWith(query) || positionsByWord.has(word)) return;
          entriesOf(word, display).forEach(function (textEntry) {
            candidates.push(applyBoosts(textEntry, matchScore(query, word), query, signals));
          });
        });
      }
    }

    // long words of the lexicon and compounds for this step (see longWordsFor)
    (extraWords || []).forEach(function (extra) {
      candidates.push(applyBoosts(extra, matchScore(query, extra.word), query, signals));
    });

    if (candidates.length < limit && query.length >= 3) {
      var queryKey = phoneticNormalize(query, currentLang);
      var cache = phoneticKeys(list);
      var querySignature = letterSignature(queryKey);
      var misses = allowedMisses(queryKey);
      var distance = queryDistance(queryKey);
      var mark = startKeyScores(cache.keys.length);
      for (var i = 0; i < list.length; i++) {
        if (seenMarks[i] === generation) continue;
        var id = cache.keyIds[i];
        var phonetic;
        if (keyScoreMarks[id] === mark) {
          phonetic = keyScores[id];
        } else {
          phonetic = bitCount(querySignature & ~cache.signatures[id]) > misses ? 0
            : phoneticMatchScore(queryKey, cache.keys[id], distance);
          keyScores[id] = phonetic;
          keyScoreMarks[id] = mark;
        }
        if (phonetic > 0 && !isShortTypoMatch(list[i], query)) candidates.push(applyBoosts(list[i], phonetic, query, signals));
      }
    }

    var result = [];
    var shown = new Set();
    var ordered = afterKnownWords(orderCandidates(candidates, query), query);
    for (var k = 0; k < ordered.length && result.length < limit; k++) {
      var candidate = ordered[k];
      var key = String(candidate.entry.display).toLowerCase();
      if (shown.has(key) || isNeverOffered(key)) continue;
      shown.add(key);
      var suggestion = copy(candidate.entry);
      suggestion.score = candidate.score;
      result.push(suggestion);
    }
    return result;
  }

  // Long words the word list lacks ("ungdomsskolen", "rundkjøringen"):
  // when fewer than three of the candidates start with the typed letters,
  // the shortest words of the full-form lexicon that do are candidates too,
  // and so are the compounds of a typed head and a noun of the list
  // ("arbeidskl": "arbeidsklær", "arbeidsklærne"). Each takes the features
  // and frequency of the noun it ends in, so "lange skoleda" ranks
  // "skoledager" like "lange da" ranks "dager".
  var MIN_LEXICON_QUERY = 4;
  var LEXICON_SCAN = 400;
  var LEXICON_CANDIDATES = 6;
  var MIN_COMPOUND_PART = 4;
  var COMPOUND_HEADS = 2;
  var COMPOUND_TAILS = 40;
  var COMPOUND_DISCOUNT = 4;
  var MIN_COMPOUND_ZIPF = 1.5;

  function knownWords() {
    var v = vocab();
    var lexicon = v && typeof v.getKnownWords === 'function' ? v.getKnownWords() : null;
    return lexicon && typeof lexicon.wordsStartingWith === 'function' ? lexicon : null;
  }

  function longWordsFor(query) {
    if (query.length < MIN_LEXICON_QUERY || countStartingWith(query, 3) >= 3) return [];
    var lexicon = knownWords();
    if (!lexicon) return [];
    var words = lexicon.wordsStartingWith(query, LEXICON_SCAN).filter(function (word) {
      return word.length > query.length && /^[\p{L}]+$/u.test(word) && !positionsByWord.has(word) &&
        !isNeverOffered(word);
    });
    words.sort(function (a, b) { return a.length - b.length; });
    var found = new Map();
    words.slice(0, LEXICON_CANDIDATES).forEach(function (word) {
      found.set(word, compoundEntry(word) || { word: word, display: word, type: 'base', zipf: 0 });
    });
    // new compounds only where the lexicon has no word to complete
    if (COMPOUND_LANGUAGES[currentLang] && words.length === 0) {
      compoundCompletions(query, lexicon).forEach(function (entry) {
        if (!found.has(entry.word)) found.set(entry.word, entry);
      });
    }
    return Array.from(found.values());
  }

  // The entry of a compound's last part, spelt as the whole compound; null
  // when no noun of the list ends it.
  function compoundEntry(word) {
    for (var cut = MIN_COMPOUND_PART; cut <= word.length - MIN_COMPOUND_PART; cut++) {
      var tail = word.slice(cut);
      var noun = entriesOf(tail).filter(isNounEntry)[0];
      if (noun) return asCompound(word.slice(0, cut), noun);
    }
    return null;
  }

  // Compounds of the longest typed heads that are words (with a linking s
  // or e) and the nouns that start with the rest, where spell check knows
  // the whole.
  function compoundCompletions(query, lexicon) {
    var result = [];
    var heads = 0;
    for (var cut = query.length - 1; cut >= MIN_COMPOUND_PART && heads < COMPOUND_HEADS; cut--) {
      var head = query.slice(0, cut);
      if (!isCompoundHead(head, lexicon)) continue;
      heads++;
      nounsStartingWith(query.slice(cut)).forEach(function (noun) {
        var word = head + noun.word;
        if (isNeverOffered(word) || !lexicon.isKnown(word)) return;
        var entry = asCompound(head, noun);
        entry.newCompound = true;
        result.push(entry);
      });
    }
    return result;
  }

  var LINKING_LETTERS = 'se';

  function isCompoundHead(head, lexicon) {
    if (lexicon.has(head)) return true;
    var linked = LINKING_LETTERS.indexOf(head.charAt(head.length - 1)) !== -1;
    return linked && head.length - 1 >= MIN_COMPOUND_PART && lexicon.has(head.slice(0, -1));
  }

  function isNounEntry(entry) {
    return entry.bank === 'nounbank' || entry.type === 'nounform' || entry.type === 'plural';
  }

  // The most frequent nouns of the list that start with `start` and can
  // end a compound.
  function nounsStartingWith(start) {
    var list = wordList();
    var nouns = [];
    var seen = new Set();
    var positions = start.length >= 2 ? prefixIndex.get(start.slice(0, 2)) || [] : [];
    if (start.length < 2) {
      frequentWordsOf(start).forEach(function (word) {
        (positionsByWord.get(word) || []).forEach(function (i) { positions.push(i); });
      });
    }
    positions.forEach(function (i) {
      var entry = list[i];
      if (!entry || entry.word.length < MIN_COMPOUND_PART || !entry.word.startsWith(start) || !isNounEntry(entry) ||
          seen.has(entry.word)) return;
      seen.add(entry.word);
      nouns.push(entry);
    });
    nouns.sort(function (a, b) { return getEffectiveFreq(b) - getEffectiveFreq(a); });
    return nouns.slice(0, COMPOUND_TAILS);
  }

  // A new compound is a guess: the words of the list, the lexicon and the
  // text that start with the typed letters go before it ("mobilf":
  // "mobilforbud" before "mobilfolk").
  function afterKnownWords(ordered, query) {
    if (!ordered.some(function (c) { return c.entry.newCompound; })) return ordered;
    var known = new Set(ordered.filter(function (c) {
      return !c.entry.newCompound && String(c.entry.display).toLowerCase().startsWith(query);
    }));
    var rest = ordered.filter(function (c) { return !known.has(c); });
    return Array.from(known).concat(rest);
  }

  function asCompound(head, noun) {
    var entry = copy(noun);
    entry.word = head + noun.word;
    entry.display = head + String(noun.display).toLowerCase();
    // a compound is rarer than its last part, and never outranks a word of
    // the list on frequency
    entry.zipf = Math.max(MIN_COMPOUND_ZIPF, getEffectiveFreq(noun) - COMPOUND_DISCOUNT);
    return entry;
  }

  // How many words of the list start with `prefix`, counting up to `enough`.
  function countStartingWith(prefix, enough) {
    var list = wordList();
    var bucket = prefixIndex.get(prefix.slice(0, 2)) || [];
    var seen = new Set();
    for (var i = 0; i < bucket.length && seen.size < enough; i++) {
      var entry = list[bucket[i]];
      if (entry && entry.type !== 'typo' && entry.word.startsWith(prefix)) seen.add(entry.word);
    }
    return seen.size;
  }

  // ---- The prediction step ------------------------------------------------
  // The clause around the caret, from the words right before it:
  //  - pronounContext: the subject pronoun whose verb comes next ("jeg");
  //  - verbStands: a finite verb stands already, so none follows: the
  //    previous word is one ("det er"), or a pronoun follows a verb ("er
  //    jeg", "gjort det") or a preposition ("av det", "med den");
  //  - subjectDue: a finite verb after anything but its subject has its
  //    subject behind it ("Til slutt vil jeg", "I går var vi", "Kan du");
  //  - afterMainInfinitive: the previous word is the infinitive of a main
  //    verb ("skal besøke"), whose object or adverb follows, not a verb;
  //  - sentenceStart: the caret's word starts a sentence;
  //  - afterCopula, afterSubjectNoun: as getTextContext found them.
  // The other languages keep the subject rule alone (a pronoun after a
  // finite verb or a preposition is no subject).
  function clauseOf(context) {
    var norwegian = !!COMPOUND_LANGUAGES[currentLang];
    var pronoun = getPronounContext(context.previousWord || '', currentLang);
    var beforeSubject = (context.previousTwoWords || '').split(' ')[0];
    var afterVerb = norwegian ? isVerbForm(beforeSubject)
      : knownPresens.has(beforeSubject) || knownPreteritum.has(beforeSubject);
    var pronounIsObject = pronoun !== null && (afterVerb ||
      !!(PREPOSITIONS[currentLang] && PREPOSITIONS[currentLang].has(beforeSubject)));
    var afterFinite = norwegian && onlyFiniteVerb(context.previousWord || '');
    return {
      pronounContext: pronounIsObject ? null : pronoun,
      verbStands: norwegian && (pronounIsObject || afterFinite),
      subjectDue: afterFinite && getPronounContext(beforeSubject, currentLang) === null,
      afterMainInfinitive: norwegian && onlyMainInfinitive(context.previousWord || ''),
      participleDue: norwegian && participleDue(context.previousWord || '', beforeSubject),
      sentenceStart: norwegian && !!context.sentenceStart,
      afterCopula: !!context.afterCopula,
      afterSubjectNoun: !!context.afterSubjectNoun,
      adjectiveDue: !!context.adjectiveDue
    };
  }

  // "har", "hadde" and "ha" take the past participle behind an adverb or an
  // inverted subject ("har ikkje gjort", "har eg sett"). Right behind them
  // a noun or a determiner is as likely ("har lyst", "har mange"), and the
  // word pairs know those.
  var PERFECT_AUXILIARIES = set('har hadde ha');
  var ADVERBS_BEFORE_PARTICIPLE = set('ikke ikkje aldri alltid alt allerede allereie nettopp bare berre også òg ' +
    'endelig endeleg nesten akkurat');
  // "har det godt", "har den med": these stand as objects as often
  var SUBJECTS_BEFORE_PARTICIPLE = set('jeg eg du han hun ho vi dere dykk de dei');

  function participleDue(previousWord, beforeThat) {
    if (!PERFECT_AUXILIARIES.has(beforeThat)) return false;
    return ADVERBS_BEFORE_PARTICIPLE.has(previousWord) || SUBJECTS_BEFORE_PARTICIPLE.has(previousWord);
  }

  // A finite verb and nothing else ("er", "hører"; not "får", the sheep).
  function onlyFiniteVerb(word) {
    if (!knownPresens.has(word) && !knownPreteritum.has(word)) return false;
    var list = wordList();
    return (positionsByWord.get(word) || []).every(function (i) {
      var entry = list[i];
      return entry.type === 'typo' || entry.type === 'accepted' || entry.type === 'frequent' || isVerb(entry) ||
        entry.partOfSpeech === 'verb';
    });
  }

  // Verbs whose infinitive is followed by another verb form ("vil kunne
  // komme", "skal ha spist", "kan bli sittende", "må la være").
  var VERB_TAKING_INFINITIVES = set('ha få la bli være vere gå komme kome');

  // The infinitive of a main verb and nothing else ("besøke", "spise").
  function onlyMainInfinitive(word) {
    if (!word || MODAL_VERBS.has(word) || MODAL_FORMS.has(word) || VERB_TAKING_INFINITIVES.has(word) ||
        knownPresens.has(word) || knownPreteritum.has(word)) return false;
    var list = wordList();
    var positions = positionsByWord.get(word) || [];
    var infinitive = false;
    var onlyVerb = positions.every(function (i) {
      var entry = list[i];
      if ((entry.type === 'base' && entry.bank === 'verbbank') ||
          (entry.type === 'conjugation' && entry.formKey === 'infinitiv')) infinitive = true;
      return entry.type === 'typo' || entry.type === 'accepted' || entry.type === 'frequent' || isVerb(entry);
    });
    return infinitive && onlyVerb;
  }

  // Any form of a verb ("er", "gjort", "ha").
  function isVerbForm(word) {
    if (knownPresens.has(word) || knownPreteritum.has(word)) return true;
    var list = wordList();
    return (positionsByWord.get(word) || []).some(function (i) { return list[i].type === 'conjugation'; });
  }

  // From a prediction context (and the text before the caret, for the length
  // a compound proposal replaces) to at most 8 suggestions.
  function predictFromContext(context, textBeforeCaret) {
    var currentWord = context.currentWord || '';
    var previousWord = context.previousWord || '';
    if (currentWord.length === 0) noteWrittenWord(textBeforeCaret, previousWord);
    if (currentWord.length < 2) return shortQuerySuggestions(context, textBeforeCaret);
    var clause = clauseOf(context);
    var hasInfinitiveMarker = !!context.hasModalVerb || INFINITIVE_MARKERS.has(previousWord);
    var text = textWords(textBeforeCaret, context);
    var list = findSuggestions(currentWord, MAX_SUGGESTIONS, clause.pronounContext, hasInfinitiveMarker,
      context.detectedTense, context.expectedPOS, context.genderContext, context.posStrength, context.caseContext,
      previousWord, context.previousTwoWords, context.numberContext, context.definitenessContext, text.used,
      longWordsFor(currentWord.toLowerCase()), clause);

    if (COMPOUND_LANGUAGES[currentLang] && previousWord.length >= 2) {
      var joined = (previousWord + currentWord).toLowerCase();
      // Only words that start with the joined text become proposals, and all
      // of them are in its prefix bucket: without one, the search is moot.
      if (!anyWordStartsWith(joined)) return list;
      var replaceLen = compoundReplaceLength(context, textBeforeCaret);
      findSuggestions(joined, COMPOUND_HITS).forEach(function (hit) {
        if (!hit.word.startsWith(joined)) return;
        var compound = copy(hit);
        compound.type = 'compound';
        compound.score = hit.score + COMPOUND_BONUS;
        compound.compoundReplaceLen = replaceLen;
        list.unshift(compound);
      });
      list = list.slice(0, MAX_SUGGESTIONS);
    }
    return list;
  }

  // ---- Suggestions before the second letter ------------------------------
  // With no letter typed (right after a word and a space) or one, the
  // candidates are not a prefix bucket but the words there is evidence for:
  // the bigram followers of the words before, what followed the previous
  // word earlier in the text, the words of the text and the recent words,
  // and, from one letter on, the most frequent words with that letter.
  // They are scored like any other candidate.
  var TEXT_WORD = new RegExp('[' + WORD_CHARS + ']+', 'g');
  var FREQUENT_PER_LETTER = 48;
  var MIN_TEXT_WORD = 4;
  var frequentByLetter = null;

  // The most frequent words starting with `letter`, built for every letter
  // at first use.
  function frequentWordsOf(letter) {
    if (!frequentByLetter) buildFrequentByLetter();
    return frequentByLetter.get(letter) || [];
  }

  function buildFrequentByLetter() {
    var best = new Map();
    wordList().forEach(function (entry) {
      if (entry.type === 'typo' || typeof entry.word !== 'string' || entry.word.length < 2) return;
      var z = getEffectiveFreq(entry);
      if (!(z > 0)) return;
      var letter = entry.word.charAt(0);
      var words = best.get(letter) || best.set(letter, new Map()).get(letter);
      if (!(words.get(entry.word) >= z)) words.set(entry.word, z);
    });
    frequentByLetter = new Map();
    best.forEach(function (words, letter) {
      frequentByLetter.set(letter, Array.from(words.keys())
        .sort(function (a, b) { return words.get(b) - words.get(a); }).slice(0, FREQUENT_PER_LETTER));
    });
  }

  // The words of the text before the caret: { used: word -> display,
  // after: the words that followed the previous word }.
  function textWords(textBeforeCaret, context) {
    var used = new Map();
    var after = [];
    var text = typeof textBeforeCaret === 'string'
      ? textBeforeCaret.slice(0, textBeforeCaret.length - context.currentWord.length) : '';
    var match;
    var last = '';
    var lastEnd = -1;
    TEXT_WORD.lastIndex = 0;
    while ((match = TEXT_WORD.exec(text)) !== null) {
      var display = match[0];
      var lower = display.toLowerCase();
      var gap = text.slice(lastEnd, match.index);
      if (last === context.previousWord && lastEnd >= 0 && /^\s+$/.test(gap) && after.indexOf(lower) === -1) after.push(lower);
      // a capital at the start of a sentence says nothing about the word
      var sentenceStart = /^\s*$/.test(text.slice(0, match.index)) || /[.!?:–-]\s*$/.test(text.slice(0, match.index));
      if (!used.has(lower) || (!sentenceStart && used.get(lower) !== display)) {
        used.set(lower, sentenceStart ? lower : display);
      }
      last = lower;
      lastEnd = match.index + display.length;
    }
    writtenWords.forEach(function (display, word) { if (!used.has(word)) used.set(word, display); });
    return { used: used, after: after };
  }

  // Remembers the word just finished before the caret (as written, unless
  // it starts a sentence).
  function noteWrittenWord(textBeforeCaret, previousWord) {
    if (typeof textBeforeCaret !== 'string' || !previousWord || previousWord.length < MIN_TEXT_WORD) return;
    var end = textBeforeCaret.replace(/[^\p{L}\p{N}]+$/u, '');
    var display = end.slice(end.length - previousWord.length);
    if (display.toLowerCase() !== previousWord.toLowerCase()) return;
    var rest = end.slice(0, end.length - display.length);
    var sentenceStart = /^\s*$/.test(rest) || /[.!?:–-]\s*$/.test(rest);
    var lower = display.toLowerCase();
    if (writtenWords.has(lower) && (sentenceStart || writtenWords.get(lower) === display)) return;
    writtenWords.delete(lower);
    writtenWords.set(lower, sentenceStart ? lower : display);
    if (writtenWords.size > WRITTEN_LIMIT) writtenWords.delete(writtenWords.keys().next().value);
  }

  function bigramFollowers(key) {
    var v = vocab();
    var bigrams = v && v.getBigrams();
    if (!bigrams || !key) return [];
    var next = bigrams instanceof Map ? bigrams.get(key) : lookup(bigrams, key);
    if (!next) return [];
    return next instanceof Map ? Array.from(next.keys()) : Object.keys(next);
  }

  // Entries of the word list spelt `word`, or a plain entry for a word of
  // the text that the list lacks.
  function entriesOf(word, textDisplay) {
    var list = wordList();
    var positions = positionsByWord.get(word) || [];
    var found = [];
    for (var i = 0; i < positions.length; i++) {
      var entry = list[positions[i]];
      if (entry && entry.word === word && entry.type !== 'typo') found.push(entry);
    }
    if (found.length === 0 && textDisplay && isTextWordOffered(word, textDisplay)) {
      found.push({ word: word, display: textDisplay, type: 'base', zipf: 0 });
    }
    return found;
  }

  // A word of the text that the word list lacks is offered when it is a
  // name (capital in mid-sentence) or a word of the full-form lexicon: a
  // misspelling is not repeated.
  function isTextWordOffered(word, display) {
    if (word.length < MIN_TEXT_WORD) return false;
    if (display !== word) return true;
    var v = vocab();
    var known = v && typeof v.getKnownWords === 'function' ? v.getKnownWords() : null;
    return !!known && known.isKnown(word);
  }

  function shortQuerySuggestions(context, textBeforeCaret) {
    var query = (context.currentWord || '').toLowerCase();
    // Next-word suggestions need a word right before the space.
    if (query.length === 0 && !context.previousWord) return [];
    var text = textWords(textBeforeCaret, context);
    var words = [];
    var seen = new Set();
    var textDisplay = new Map();
    function add(word, display) {
      if (!word || word.length < 2 || !word.startsWith(query) || seen.has(word)) return;
      seen.add(word);
      words.push(word);
      if (display) textDisplay.set(word, display);
    }
    var pair = context.previousTwoWords || '';
    bigramFollowers(pair).forEach(function (w) { add(w); });
    bigramFollowers(context.previousWord).forEach(function (w) { add(w); });
    text.after.forEach(function (w) { add(w, text.used.get(w)); });
    text.used.forEach(function (display, w) { add(w, display); });
    recentWords.forEach(function (w) { add(w); });
    if (query.length > 0) frequentWordsOf(query).forEach(function (w) { add(w); });
    if (words.length === 0) return [];

    var clause = clauseOf(context);
    var signals = {
      pronounContext: clause.pronounContext,
      verbStands: clause.verbStands,
      subjectDue: clause.subjectDue,
      afterMainInfinitive: clause.afterMainInfinitive,
      participleDue: clause.participleDue,
      sentenceStart: clause.sentenceStart,
      afterCopula: clause.afterCopula,
      afterSubjectNoun: clause.afterSubjectNoun,
      adjectiveDue: clause.adjectiveDue,
      hasModalVerb: !!context.hasModalVerb || INFINITIVE_MARKERS.has(context.previousWord),
      detectedTense: context.detectedTense || null,
      expectedPOS: context.expectedPOS || null,
      genderContext: context.genderContext || null,
      posStrength: context.posStrength || 0,
      caseContext: context.caseContext || null,
      previousWord: context.previousWord || '',
      previousTwoWords: pair,
      numberContext: context.numberContext || null,
      definitenessContext: context.definitenessContext || null,
      textWords: text.used
    };
    var candidates = [];
    words.forEach(function (word) {
      entriesOf(word, textDisplay.get(word) || text.used.get(word)).forEach(function (entry) {
        candidates.push(applyBoosts(entry, matchScore(query, entry.word), query, signals));
      });
    });
    var result = [];
    var shown = new Set();
    orderCandidates(candidates, query).forEach(function (candidate) {
      var key = String(candidate.entry.display).toLowerCase();
      if (result.length >= MAX_SUGGESTIONS || shown.has(key) || isNeverOffered(key)) return;
      shown.add(key);
      var suggestion = copy(candidate.entry);
      suggestion.score = candidate.score;
      if (query.length === 0) suggestion.nextWord = true;
      result.push(suggestion);
    });
    return result;
  }

  function anyWordStartsWith(prefix) {
    var list = wordList();
    var bucket = prefixIndex.get(prefix.slice(0, 2)) || [];
    for (var i = 0; i < bucket.length; i++) {
      var entry = list[bucket[i]];
      if (entry && entry.word.startsWith(prefix)) return true;
    }
    return false;
  }

  // Characters from the first letter of the previous word to the caret.
  function compoundReplaceLength(context, textBeforeCaret) {
    if (typeof textBeforeCaret !== 'string') {
      return context.previousWord.length + 1 + context.currentWord.length;
    }
    var rest = textBeforeCaret.slice(0, textBeforeCaret.length - context.currentWord.length).replace(/\s+$/, '');
    return textBeforeCaret.length - (rest.length - context.previousWord.length);
  }

  // A suggestion that only completes what is typed by one letter or none
  // saves nothing (taking it is a key press too) and would take a row from
  // one that does; a spelling correction is kept whatever its length.
  function savesKeys(suggestion, typed) {
    var word = String(suggestion.display).toLowerCase();
    return suggestion.type === 'compound' || !word.startsWith(typed) || word.length > typed.length + 1;
  }

  function predict(textBeforeCaret) {
    var context = getTextContext(textBeforeCaret, currentLang);
    var typed = (context.currentWord || '').toLowerCase();
    var list = predictFromContext(context, textBeforeCaret).filter(function (s) {
      return savesKeys(s, typed) && fitsContext(s, context);
    }).map(function (s) {
      var marked = markCorrection(s, typed);
      return context.sentenceStart ? marked : followTypedCapital(marked, context.currentWord);
    });
    // where words start with the typed letters, a correction follows them
    // ("sommerf": "sommerferien" before "sommer"); a listed misspelling keeps
    // its place
    var completes = list.filter(function (s) { return !s.correction || s.type === 'typo'; });
    return completes.length > 0 ? completes.concat(list.filter(function (s) { return completes.indexOf(s) === -1; })) : list;
  }

  // ---- Recent words -------------------------------------------------------
  function trackRecentWord(word) {
    if (typeof word !== 'string' || word === '') return;
    var lower = word.toLowerCase();
    recentWords = [lower].concat(recentWords.filter(function (item) { return item !== lower; })).slice(0, RECENT_LIMIT);
    recentSet = new Set(recentWords);
  }

  function loadRecentWords() {
    recentWords = [];
    recentSet = new Set();
    writtenWords = new Map();
  }

  if (vocab() && typeof vocab().onReady === 'function') vocab().onReady(refreshFromVocab);

  win.__mirvelPredictionEngine = {
    // state
    getCurrentLang: function () { return currentLang; },
    setCurrentLang: function (lang) { currentLang = lang; },
    getRecentWords: function () { return recentWords.slice(); },
    getPrefixIndex: function () { return prefixIndex; },
    getTenseSets: function () { return { knownPresens: knownPresens, knownPreteritum: knownPreteritum }; },
    // refresh and search
    refreshFromVocab: refreshFromVocab,
    buildPrefixIndex: buildPrefixIndex,
    buildTenseSets: buildTenseSets,
    findSuggestions: findSuggestions,
    applyBoosts: applyBoosts,
    predictFromContext: predictFromContext,
    predict: predict,
    trackRecentWord: trackRecentWord,
    loadRecentWords: loadRecentWords,
    // scoring pieces
    matchScore: matchScore,
    phoneticNormalize: phoneticNormalize,
    phoneticMatchScore: phoneticMatchScore,
    levenshtein: levenshtein,
    boundedLevenshtein: boundedLevenshtein,
    queryDistance: queryDistance,
    getEffectiveFreq: getEffectiveFreq,
    freqSignal: freqSignal,
    lowFreqDemotion: lowFreqDemotion,
    sharedSuffixLen: sharedSuffixLen,
    // context analysis
    getTextContext: getTextContext,
    getPronounContext: getPronounContext,
    clauseOf: clauseOf,
    isWordChar: isWordChar,
    WORD_CHARS: WORD_CHARS,
    MODAL_VERBS: MODAL_VERBS,
    INFINITIVE_MARKERS: INFINITIVE_MARKERS,
    MAX_SUGGESTIONS: MAX_SUGGESTIONS
  };
})();
