// Index builder of the language aid. Pure: takes the parsed data files and
// returns the word list and the lookup indexes; touches nothing outside its
// result. Also builds the known-word lexicon from the full-form word list.
// Published as window.__mirvelVocabCore.
(function () {
  'use strict';

  // Banks are always read in this order, whatever their order in the file.
  var BANK_ORDER = [
    'verbbank', 'nounbank', 'adjectivebank', 'articlesbank', 'generalbank',
    'numbersbank', 'phrasesbank', 'pronounsbank', 'languagesbank', 'nationalitiesbank'
  ];

  var GERMAN_PERSONS = { 'ich': 1, 'du': 1, 'er/sie/es': 1, 'wir': 1, 'ihr': 1, 'sie/Sie': 1 };

  var TENSE_KEYS = {
    presens: 'present', presente: 'present',
    preteritum: 'past', preterito: 'past',
    perfektum: 'perfect', perfecto: 'perfect', passe_compose: 'perfect', perfektum_partisipp: 'perfect'
  };

  var ADJ_LABELS = {
    maskulin: { genus: 'm', number: 'entall', definiteness: 'ubestemt' },
    feminin: { genus: 'f', number: 'entall', definiteness: 'ubestemt' },
    noytrum: { genus: 'n', number: 'entall', definiteness: 'ubestemt' },
    flertall: { genus: null, number: 'flertall', definiteness: null },
    bestemt: { genus: null, number: 'entall', definiteness: 'bestemt' }
  };

  var NATIONALITY_FORMS = [
    ['plural', ' (flertall)'], ['definite', ' (bestemt)'], ['plural_definite', ' (flertall bestemt)']
  ];

  function hasOwn(obj, key) {
    return Object.prototype.hasOwnProperty.call(obj, key);
  }

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function isText(value) {
    return typeof value === 'string' && value !== '';
  }

  function tenseKey(name) {
    return hasOwn(TENSE_KEYS, name) ? TENSE_KEYS[name] : null;
  }

  function zipfOf(frequency) {
    return typeof frequency === 'number' && frequency > 0 ? Math.log10(frequency + 1) : 0;
  }

  function comparisonForm(comparison, norwegianKey, englishKey) {
    var value = hasOwn(comparison, norwegianKey) ? comparison[norwegianKey] : comparison[englishKey];
    if (isObject(value)) value = value.form;
    return isText(value) ? value : null;
  }

  // All word-list entries of one dictionary entry, in the fixed type order.
  function entriesOf(entry, bank, lang, out) {
    var head = entry.word;
    var gloss = isText(entry.translation) ? entry.translation : '';
    var zipf = zipfOf(entry.frequency);
    var norwegian = lang === 'nb' || lang === 'nn';
    var genus = isText(entry.genus) ? entry.genus : null;

    // `item` holds the type's own fields; it becomes the entry itself.
    function add(form, item) {
      item.word = form.toLowerCase();
      item.display = form;
      item.zipf = zipf;
      out.push(item);
    }

    add(head, { translation: gloss, type: 'base', bank: bank, genus: bank === 'nounbank' ? genus : null,
      partOfSpeech: bank === 'generalbank' && isText(entry.type) ? entry.type : null });

    if (gloss) add(gloss, { translation: head, type: 'translation' });

    if (Array.isArray(entry.typos)) {
      entry.typos.forEach(function (typo) {
        if (!isText(typo)) return;
        out.push({ word: typo.toLowerCase(), display: head, translation: gloss, type: 'typo',
          bank: bank, baseWord: head, zipf: zipf });
      });
    }

    if (Array.isArray(entry.acceptedForms)) {
      entry.acceptedForms.forEach(function (form) {
        if (!isText(form)) return;
        add(form, { translation: head + ' (' + gloss + ')', type: 'accepted', bank: bank, baseWord: head });
      });
    }

    if (bank === 'verbbank' && isObject(entry.conjugations)) {
      Object.keys(entry.conjugations).forEach(function (group) {
        var record = entry.conjugations[group];
        if (!isObject(record)) return;
        if (isObject(record.former)) {
          Object.keys(record.former).forEach(function (label) {
            var form = record.former[label];
            if (!isText(form)) return;
            if (lang === 'de' && !hasOwn(GERMAN_PERSONS, label)) return;
            add(form, {
              translation: head + ' (' + label + ')', type: 'conjugation', baseWord: head,
              pronoun: lang === 'de' ? label : null,
              formKey: norwegian ? label : null,
              tenseKey: tenseKey(norwegian ? label : group)
            });
          });
        }
        if (isText(record.participle)) {
          add(record.participle, { translation: head + ' (past participle)', type: 'conjugation', baseWord: head });
        }
        if (isText(record.present_participle)) {
          add(record.present_participle, { translation: head + ' (-ing)', type: 'conjugation', baseWord: head });
        }
      });
    }

    if (bank === 'nounbank' && isObject(entry.cases)) {
      Object.keys(entry.cases).forEach(function (caseName) {
        var caseRecord = entry.cases[caseName];
        if (!isObject(caseRecord) || !isObject(caseRecord.forms)) return;
        Object.keys(caseRecord.forms).forEach(function (number) {
          var byDefiniteness = caseRecord.forms[number];
          if (!isObject(byDefiniteness)) return;
          Object.keys(byDefiniteness).forEach(function (key) {
            var form = byDefiniteness[key];
            if (!isText(form)) return;
            add(form, { translation: head + ' (' + caseName + ' ' + number + ')', type: 'case',
              baseWord: head, genus: genus, caseName: caseName });
          });
        });
      });
    }

    if (bank === 'nounbank' && isObject(entry.forms)) {
      var headLower = head.toLowerCase();
      Object.keys(entry.forms).forEach(function (group) {
        var numbers = entry.forms[group];
        if (!isObject(numbers)) return;
        Object.keys(numbers).forEach(function (number) {
          var form = numbers[number];
          if (!isText(form) || form.toLowerCase() === headLower) return;
          add(form, { translation: head + ' (' + group + ' ' + number + ')', type: 'nounform', bank: bank,
            baseWord: head, genus: genus, number: number, definiteness: group });
        });
      });
    }

    if (bank === 'nounbank' && isText(entry.plural)) {
      add(entry.plural, { translation: head + ' (flertall)', type: 'plural', baseWord: head, genus: genus });
    }

    if (bank === 'nationalitiesbank') {
      NATIONALITY_FORMS.forEach(function (pair) {
        var form = entry[pair[0]];
        if (!isText(form)) return;
        add(form, { translation: head + pair[1], type: 'nationalityform', baseWord: head, genus: null });
      });
    }

    if (bank === 'adjectivebank' && isObject(entry.comparison)) {
      var comparative = comparisonForm(entry.comparison, 'komparativ', 'comparative');
      var superlative = comparisonForm(entry.comparison, 'superlativ', 'superlative');
      if (comparative) add(comparative, { translation: head + ' (komparativ)', type: 'comparative', baseWord: head });
      if (superlative) add(superlative, { translation: head + ' (superlativ)', type: 'superlative', baseWord: head });
    }

    // The definite superlative ("det beste", "den største") is among the
    // most common forms of an adjective: an entry of its own, so that word
    // prediction knows it for an adjective after a determiner.
    var definiteSuperlative = norwegian && isObject(entry.declension) && isObject(entry.declension.superlativ)
      ? entry.declension.superlativ.bestemt : null;
    if (bank === 'adjectivebank' && isText(definiteSuperlative) && definiteSuperlative.indexOf(' ') === -1) {
      add(definiteSuperlative, { translation: head + ' (superlativ bestemt)', type: 'superlative', baseWord: head,
        definiteness: 'bestemt' });
    }

    if (bank === 'adjectivebank' && norwegian && isObject(entry.declension) && isObject(entry.declension.positiv)) {
      var positive = entry.declension.positiv;
      var lowerHead = head.toLowerCase();
      Object.keys(positive).forEach(function (label) {
        var form = positive[label];
        if (!hasOwn(ADJ_LABELS, label) || !isText(form) || form.toLowerCase() === lowerHead) return;
        var row = ADJ_LABELS[label];
        add(form, { translation: head + ' (' + label + ')', type: 'adjform', baseWord: head,
          genus: row.genus, number: row.number, definiteness: row.definiteness });
      });
    }
  }

  function buildWordList(raw, lang) {
    var list = [];
    if (!isObject(raw)) return list;
    BANK_ORDER.forEach(function (bank) {
      var entries = raw[bank];
      if (!isObject(entries)) return;
      Object.keys(entries).forEach(function (id) {
        var entry = entries[id];
        if (!isObject(entry) || !isText(entry.word)) return;
        entriesOf(entry, bank, lang, list);
      });
    });
    return list;
  }

  var INFINITIVE_MARK = /^å\s*/i;
  var FINITE_FORM_KEYS = { presens: true, preteritum: true };

  // "aa", "ae", "oe" typed for å, æ, ø (old or keyboard-less spellings).
  var ASCII_SPELLINGS = [[/aa/g, 'å'], [/ae/g, 'æ'], [/oe/g, 'ø']];

  // The word with its ASCII spellings of å, æ, ø written as letters, or null
  // when it has none.
  function nationalSpelling(word) {
    if (!/aa|ae|oe/.test(word)) return null;
    var result = word;
    ASCII_SPELLINGS.forEach(function (pair) { result = result.replace(pair[0], pair[1]); });
    return result;
  }

  // A word as written without the keys for æ, ø, å: both the two-letter
  // ("vaere") and the plain-letter ("gjore") way.
  function asciiFolds(word) {
    if (!/[æøå]/.test(word)) return [];
    return [word.replace(/æ/g, 'ae').replace(/ø/g, 'oe').replace(/å/g, 'aa'),
      word.replace(/æ/g, 'e').replace(/ø/g, 'o').replace(/å/g, 'a')];
  }

  // True when `word` is another word written with aa/ae/oe for å/æ/ø
  // ("ogsaa", "vaere"): not today's written standard.
  function isAsciiSpelling(word, isValid) {
    var national = nationalSpelling(word);
    return national !== null && national !== word && isValid(national);
  }

  function buildLookups(list) {
    var validWords = new Set();
    var typoFix = new Map();
    var nounGenus = new Map();
    var compoundNouns = new Set();
    var verbInfinitive = new Map();
    var finiteVerbs = new Map();
    var verbZipf = new Map();
    var finiteZipf = new Map();
    var infinitives = new Set();
    var accepted = [];

    for (var i = 0; i < list.length; i++) {
      var item = list[i];
      var word = item.word;
      if (item.type === 'typo') {
        typoFix.set(word, item.display);
        continue;
      }
      if (item.type === 'accepted') {
        accepted.push(item);
        continue;
      }
      validWords.add(word);
      if (word.length > 2 && word.charAt(0) === 'å' && word.charAt(1) === ' ') validWords.add(word.slice(2));
      if ((item.bank === 'nounbank' || item.type === 'nounform' || item.type === 'plural') &&
          isText(item.genus) && !nounGenus.has(word)) {
        nounGenus.set(word, item.genus);
      }
      if (item.bank === 'nounbank') compoundNouns.add(word);
      if (item.type === 'conjugation') {
        var infinitive = String(item.baseWord).replace(INFINITIVE_MARK, '').trim();
        if (item.formKey === 'infinitiv') infinitives.add(word.replace(INFINITIVE_MARK, ''));
        // A form of two verbs ("gjør": gjøre, gjø) belongs to the more common one.
        var zipf = typeof item.zipf === 'number' ? item.zipf : 0;
        if (infinitive !== '' && infinitive !== word && !(verbZipf.get(word) > zipf)) {
          verbInfinitive.set(word, infinitive);
          verbZipf.set(word, zipf);
        }
        if (infinitive !== '' && infinitive !== word && FINITE_FORM_KEYS[item.formKey] &&
            !(finiteZipf.get(word) > zipf)) {
          finiteVerbs.set(word, infinitive);
          finiteZipf.set(word, zipf);
        }
      }
    }
    // Alternative forms count as words, except the aa/ae/oe spellings,
    // which become misspellings of the standard word.
    accepted.forEach(function (item) {
      var head = String(item.baseWord).toLowerCase();
      // A verb's other present form ("brukar" beside "bruker") is finite
      // too, also where it is a noun as well ("spelar").
      if (item.bank === 'verbbank' && /[ae]r$/.test(item.word) && item.word !== head &&
          !finiteVerbs.has(item.word) && !infinitives.has(item.word)) {
        finiteVerbs.set(item.word, head);
      }
      if (validWords.has(item.word)) return;
      if (isAsciiSpelling(item.word, function (w) { return validWords.has(w); })) {
        typoFix.set(item.word, nationalSpelling(item.word));
        return;
      }
      if (asciiFolds(head).indexOf(item.word) !== -1 && head !== item.word) {
        typoFix.set(item.word, head);
        return;
      }
      validWords.add(item.word);
      if (item.bank === 'nounbank') compoundNouns.add(item.word);
    });
    // A finite form that is also an infinitive ("bor", "ror") is no error.
    infinitives.forEach(function (word) { finiteVerbs.delete(word); });
    return { validWords: validWords, typoFix: typoFix, nounGenus: nounGenus,
      compoundNouns: compoundNouns, verbInfinitive: verbInfinitive, finiteVerbs: finiteVerbs };
  }

  function buildFreq(freq) {
    var map = new Map();
    if (!isObject(freq)) return map;
    Object.keys(freq).forEach(function (key) {
      var value = freq[key];
      if (typeof value === 'number' && isFinite(value)) map.set(key.toLowerCase(), value);
    });
    return map;
  }

  // Previous-word key -> next word -> weight, keys lower-cased and merged,
  // the larger weight kept. Null-prototype objects so any word is a safe key.
  function buildBigrams(bigrams) {
    if (!isObject(bigrams)) return null;
    var merged = Object.create(null);
    Object.keys(bigrams).forEach(function (key) {
      if (key === '_metadata') return;
      var nextWords = bigrams[key];
      if (!isObject(nextWords)) return;
      var lowerKey = key.toLowerCase();
      var target = merged[lowerKey] || (merged[lowerKey] = Object.create(null));
      Object.keys(nextWords).forEach(function (next) {
        var weight = nextWords[next];
        if (typeof weight !== 'number' || !isFinite(weight)) return;
        var lowerNext = next.toLowerCase();
        if (!(lowerNext in target) || target[lowerNext] < weight) target[lowerNext] = weight;
      });
    });
    return merged;
  }

  // Frequent words of the frequency file that the dictionary lacks but the
  // full-form lexicon holds ("flere", "beste"): offered by word prediction
  // only, as entries of type 'frequent'. They stay out of the lookups.
  // Words of `overridden` are left to the call that adds those.
  function addFrequentWords(wordList, validWords, freq, lexicon, overridden) {
    if (!isObject(freq) || !lexicon || typeof lexicon.has !== 'function') return;
    Object.keys(freq).forEach(function (key) {
      var word = key.toLowerCase();
      var zipf = freq[key];
      if (typeof zipf !== 'number' || !isFinite(zipf) || word.length < 2 || validWords.has(word)) return;
      if (overridden && Object.prototype.hasOwnProperty.call(overridden, key)) return;
      if (!lexicon.has(word) || isAsciiSpelling(word, lexicon.has)) return;
      wordList.push({ word: word, display: word, translation: '', type: 'frequent', zipf: zipf });
    });
  }

  function buildIndexes(input) {
    input = input || {};
    var wordList = buildWordList(input.raw, input.lang);
    var lookups = buildLookups(wordList);
    // Word prediction ranks by the ranking file's values where it has them
    // (school words the subtitles underrate or lack, from the program's own
    // school writing and, in Nynorsk, the Bokmål counterparts), spell check by
    // the frequency file alone.
    var ranking = isObject(input.rankFreq) ? input.rankFreq : null;
    addFrequentWords(wordList, lookups.validWords, input.freq, input.knownWords, ranking);
    addFrequentWords(wordList, lookups.validWords, ranking, input.knownWords);
    return {
      wordList: wordList,
      validWords: lookups.validWords,
      typoFix: lookups.typoFix,
      nounGenus: lookups.nounGenus,
      verbInfinitive: lookups.verbInfinitive,
      finiteVerbs: lookups.finiteVerbs,
      compoundNouns: lookups.compoundNouns,
      freq: buildFreq(input.freq),
      rankFreq: ranking ? buildFreq(ranking) : null,
      bigrams: buildBigrams(input.bigrams)
    };
  }

  // ---- Known-word lexicon -------------------------------------------------
  // The full-form lexicon is one sorted UTF-8 text, one lower-case form per
  // line. It is kept as the file's bytes and searched by binary search over
  // the line starts: decoding ten megabytes into a string, or building
  // hundreds of thousands of separate strings, would cost far more time and
  // memory than the search. UTF-8 byte order is code point order, so the
  // file's order (by UTF-16 code unit, all of it in the BMP) is kept.

  // Parts shorter than four letters make too many misspellings look like
  // compounds of two short words ("skirver" = "skir" + "ver").
  var MIN_COMPOUND_PART = 4;
  var LINKING_LETTERS = 'se';

  // Writes the UTF-8 bytes of `text` into `out` from `at`; returns the end,
  // or -1 when `out` is too small.
  function writeUtf8(text, out, at) {
    for (var i = 0; i < text.length; i++) {
      var code = text.charCodeAt(i);
      if (code >= 0xd800 && code < 0xdc00 && i + 1 < text.length) {
        var low = text.charCodeAt(i + 1);
        if (low >= 0xdc00 && low < 0xe000) {
          code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          i++;
        }
      }
      var size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
      if (at + size > out.length) return -1;
      if (size === 1) {
        out[at++] = code;
      } else if (size === 2) {
        out[at++] = 0xc0 | (code >> 6);
        out[at++] = 0x80 | (code & 63);
      } else if (size === 3) {
        out[at++] = 0xe0 | (code >> 12);
        out[at++] = 0x80 | ((code >> 6) & 63);
        out[at++] = 0x80 | (code & 63);
      } else {
        out[at++] = 0xf0 | (code >> 18);
        out[at++] = 0x80 | ((code >> 12) & 63);
        out[at++] = 0x80 | ((code >> 6) & 63);
        out[at++] = 0x80 | (code & 63);
      }
    }
    return at;
  }

  // The text of bytes[begin, end), UTF-8.
  function readUtf8(bytes, begin, end) {
    var text = '';
    for (var i = begin; i < end; i++) {
      var b = bytes[i];
      var code;
      if (b < 0x80) {
        code = b;
      } else if (b < 0xe0) {
        code = ((b & 31) << 6) | (bytes[++i] & 63);
      } else if (b < 0xf0) {
        code = ((b & 15) << 12) | ((bytes[++i] & 63) << 6) | (bytes[++i] & 63);
      } else {
        code = ((b & 7) << 18) | ((bytes[++i] & 63) << 12) | ((bytes[++i] & 63) << 6) | (bytes[++i] & 63);
      }
      text += String.fromCodePoint(code);
    }
    return text;
  }

  function utf8Bytes(text) {
    var out = new Uint8Array(text.length * 3);
    return out.subarray(0, writeUtf8(text, out, 0));
  }

  // The lexicon's bytes from what a caller holds: the fetched ArrayBuffer,
  // a byte array, or a text (tests, tools).
  function lexiconBytes(data) {
    if (typeof data === 'string') return utf8Bytes(data);
    // an ArrayBuffer or a view on one, possibly from another realm
    if (data && typeof data.byteLength === 'number') {
      return data.buffer ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength) : new Uint8Array(data);
    }
    return new Uint8Array(0);
  }

  // Start offset of every line, and one past the end as the last entry
  // (a line ends one byte before the next start). One plain pass: typed
  // array indexOf is slower here than the loop.
  function lineStarts(bytes) {
    var starts = new Uint32Array(Math.max(16, bytes.length >> 3));
    var count = 0;
    var length = bytes.length;
    if (length > 0) starts[count++] = 0;
    for (var i = 0; i < length; i++) {
      if (bytes[i] !== 10) continue;
      if (count === starts.length) starts = grow(starts, starts.length * 2);
      starts[count++] = i + 1;
    }
    // the end mark after a last line without a newline
    if (length > 0 && bytes[length - 1] !== 10) {
      if (count === starts.length) starts = grow(starts, count + 1);
      starts[count++] = length + 1;
    }
    if (count === 0) return new Uint32Array([0]);
    return starts.subarray(0, count);
  }

  function grow(array, size) {
    var grown = new Uint32Array(size);
    grown.set(array);
    return grown;
  }

  function isTripleAt(word, cut) {
    var ch = word.charAt(cut);
    return word.charAt(cut - 1) === ch && (word.charAt(cut - 2) === ch || word.charAt(cut + 1) === ch);
  }

  // Compares line i with the first `length` bytes of `query`, byte by byte.
  function compareLine(bytes, starts, i, query, length) {
    var begin = starts[i];
    var lineLength = starts[i + 1] - 1 - begin;
    var shorter = lineLength < length ? lineLength : length;
    for (var k = 0; k < shorter; k++) {
      var diff = bytes[begin + k] - query[k];
      if (diff !== 0) return diff;
    }
    return lineLength - length;
  }

  // Line number (1-based) of the first line that is not strictly greater
  // than the line before it, or 0 when the text is sorted and unique.
  function firstUnsortedLine(bytes, starts) {
    var lines = starts.length - 1;
    for (var i = 1; i < lines; i++) {
      var a = starts[i - 1];
      var aEnd = starts[i] - 1;
      var b = starts[i];
      var bEnd = starts[i + 1] - 1;
      var diff = 0;
      while (a < aEnd && b < bEnd && diff === 0) diff = bytes[a++] - bytes[b++];
      if (diff === 0) diff = (aEnd - a) - (bEnd - b);
      if (diff >= 0) return i + 1;
    }
    return 0;
  }

  // The lexicon's bytes and line starts, checked to be sorted and unique (the
  // binary search would silently fail otherwise): the two passes over the
  // whole file, done once, where the data are loaded.
  function indexLexicon(data) {
    var bytes = lexiconBytes(data);
    var starts = lineStarts(bytes);
    var unsorted = firstUnsortedLine(bytes, starts);
    if (unsorted) throw new Error('lexicon not sorted or not unique at line ' + unsorted);
    return { bytes: bytes, starts: starts };
  }

  function isLexiconIndex(data) {
    // by tag, not instanceof: the arrays may come from another realm (a worker)
    var tag = function (value) { return Object.prototype.toString.call(value); };
    return !!data && tag(data.bytes) === '[object Uint8Array]' && tag(data.starts) === '[object Uint32Array]';
  }

  // Builds the known-word test from the lexicon file (its bytes, or its
  // text), or from what indexLexicon made of it. Throws when it is not
  // sorted and unique.
  function buildLexicon(data) {
    var index = isLexiconIndex(data) ? data : indexLexicon(data);
    var bytes = index.bytes;
    var starts = index.starts;
    var lines = starts.length - 1;
    var query = new Uint8Array(256);

    // The query's bytes in `query`; its length.
    function encode(word) {
      var end = writeUtf8(word, query, 0);
      if (end < 0) {
        query = new Uint8Array(word.length * 4);
        end = writeUtf8(word, query, 0);
      }
      return end;
    }

    function has(word) {
      if (typeof word !== 'string' || word === '') return false;
      var length = encode(word);
      var low = 0;
      var high = lines - 1;
      while (low <= high) {
        var mid = (low + high) >>> 1;
        var diff = compareLine(bytes, starts, mid, query, length);
        if (diff === 0) return true;
        if (diff < 0) low = mid + 1; else high = mid - 1;
      }
      return false;
    }

    // The first line not below the query's first `length` bytes.
    function firstLineFrom(length) {
      var low = 0;
      var high = lines;
      while (low < high) {
        var mid = (low + high) >>> 1;
        if (compareLine(bytes, starts, mid, query, length) < 0) low = mid + 1; else high = mid;
      }
      return low;
    }

    // True when line i starts with the query's first `length` bytes.
    function lineStartsWithQuery(i, length) {
      if (i >= lines || starts[i + 1] - 1 - starts[i] < length) return false;
      for (var k = 0; k < length; k++) {
        if (bytes[starts[i] + k] !== query[k]) return false;
      }
      return true;
    }

    // True when some line starts with `prefix`.
    function hasPrefix(prefix) {
      var length = encode(prefix);
      return lineStartsWithQuery(firstLineFrom(length), length);
    }

    // A compound is a known head (optionally followed by a linking s or e)
    // and a known or compound tail, each at least MIN_COMPOUND_PART long. A
    // junction of three equal letters is no compound: Norwegian writes two.
    function isCompound(word, memo) {
      if (memo.has(word)) return memo.get(word);
      var result = false;
      for (var cut = MIN_COMPOUND_PART; !result && cut <= word.length - MIN_COMPOUND_PART; cut++) {
        if (isTripleAt(word, cut)) continue;
        var tail = word.slice(cut);
        if (!(has(tail) || (tail.length >= 2 * MIN_COMPOUND_PART && isCompound(tail, memo)))) continue;
        var head = word.slice(0, cut);
        if (has(head)) {
          result = true;
        } else if (LINKING_LETTERS.indexOf(head.charAt(head.length - 1)) !== -1 &&
                   head.length - 1 >= MIN_COMPOUND_PART && has(head.slice(0, -1))) {
          result = true;
        }
      }
      memo.set(word, result);
      return result;
    }

    function isKnown(word) {
      if (typeof word !== 'string' || word === '') return false;
      if (isAsciiSpelling(word, has)) return false;
      if (has(word)) return true;
      return word.length >= 2 * MIN_COMPOUND_PART && isCompound(word, new Map());
    }

    // Up to `limit` words that start with `prefix`, in the file's order.
    function wordsStartingWith(prefix, limit) {
      var length = encode(prefix);
      var found = [];
      for (var line = firstLineFrom(length); found.length < limit && lineStartsWithQuery(line, length); line++) {
        found.push(readUtf8(bytes, starts[line], starts[line + 1] - 1));
      }
      return found;
    }

    return { size: lines, has: has, hasPrefix: hasPrefix, isKnown: isKnown, wordsStartingWith: wordsStartingWith };
  }

  window.__mirvelVocabCore = {
    buildIndexes: buildIndexes,
    buildLexicon: buildLexicon,
    indexLexicon: indexLexicon,
    nationalSpelling: nationalSpelling
  };
})();
