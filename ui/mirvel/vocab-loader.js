// Vocabulary loader and the shared environment of the language-aid scripts:
// log bridge, feature-toggle globals, translation stub, message bus and
// settings view (under `chrome`), and the vocabulary object __mirvelVocab.
(function () {
  'use strict';

  var win = window;
  var DATA_PATH = './mirvel/data/';
  var WORKER_PATH = './mirvel/vocab-worker.js';
  var LEXICON_LANGUAGES = { nb: true, nn: true };
  // Languages with a ranking file (freq-rank-<code>.json) beside the frequency file.
  var RANKING_LANGUAGES = { nb: true, nn: true };

  // ---- Log bridge ---------------------------------------------------------
  // The bridge's invoke call is looked up once, now.
  var invoke = win.shell && typeof win.shell.invoke === 'function' ? win.shell.invoke.bind(win.shell) : null;

  function log(message) {
    var text = message !== null && typeof message === 'object' ? JSON.stringify(message) : String(message);
    console.log(text);
    if (!invoke) return;
    try {
      var pending = invoke('log_to_terminal', { msg: text });
      if (pending && typeof pending.catch === 'function') pending.catch(function () {});
    } catch (err) {
      // Logging must never break the caller.
    }
  }

  // ---- Feature toggles and registry ---------------------------------------
  win.__mirvelPredictionEnabled = false;
  win.__mirvelSpellCheckEnabled = false;
  win.__mirvelFloatingTTSEnabled = false;
  win.__mirvelAdvancedLangsEnabled = false;
  if (!Array.isArray(win.__mirvelSpellRules)) win.__mirvelSpellRules = [];

  var TOGGLE_GLOBALS = {
    predictionEnabled: '__mirvelPredictionEnabled',
    spellCheckEnabled: '__mirvelSpellCheckEnabled',
    floatingTTSEnabled: '__mirvelFloatingTTSEnabled',
    advancedLangsEnabled: '__mirvelAdvancedLangsEnabled'
  };

  // ---- Translation stub ---------------------------------------------------
  var i18n = {
    t: function (key) { return key; },
    initI18n: function () { return Promise.resolve(); },
    setUiLanguage: function () {},
    getUiLanguage: function () { return 'nb'; },
    langName: function (code) { return code; }
  };

  // ---- Loader state -------------------------------------------------------
  var currentLanguage = 'nb';
  var ready = false;
  var readyQueue = [];
  var latestLoad = 0;
  var published = emptyIndexes();

  function emptyIndexes() {
    return {
      wordList: [],
      validWords: new Set(),
      typoFix: new Map(),
      nounGenus: new Map(),
      verbInfinitive: new Map(),
      finiteVerbs: new Map(),
      compoundNouns: new Set(),
      freq: new Map(),
      rankFreq: new Map(),
      bigrams: Object.create(null),
      knownWords: emptyKnownWords()
    };
  }

  function emptyKnownWords() {
    return { size: 0, has: function () { return false; }, isKnown: function () { return false; } };
  }

  // ---- Message bus --------------------------------------------------------
  var listeners = [];
  var runtime = {
    onMessage: {
      addListener: function (listener) { listeners.push(listener); }
    },
    sendMessage: function (message, callback) {
      var noReply = function () {};
      listeners.slice().forEach(function (listener) {
        try {
          listener(message, {}, noReply);
        } catch (err) {
          console.error('[mirvel] message listener failed:', err);
        }
      });
      if (typeof callback === 'function') callback({});
    },
    getURL: function (path) { return './mirvel/' + path; }
  };

  // ---- Settings view ------------------------------------------------------
  // Not a store: a view of the toggle globals plus fixed values.
  function settingsRecord() {
    return {
      predictionEnabled: win.__mirvelPredictionEnabled,
      spellCheckEnabled: win.__mirvelSpellCheckEnabled,
      floatingTTSEnabled: win.__mirvelFloatingTTSEnabled,
      advancedLangsEnabled: win.__mirvelAdvancedLangsEnabled,
      mirvelPaused: false,
      spellCheckAlternatesVisible: true,
      language: currentLanguage
    };
  }

  function pickSettings(keys) {
    var record = settingsRecord();
    if (keys === undefined || keys === null) return record;
    var wanted = typeof keys === 'string' ? [keys] : Array.isArray(keys) ? keys : null;
    if (!wanted) return record;
    var result = {};
    wanted.forEach(function (key) {
      if (Object.prototype.hasOwnProperty.call(record, key)) result[key] = record[key];
    });
    return result;
  }

  var storage = {
    local: {
      get: function (keys, callback) {
        if (typeof keys === 'function') { callback = keys; keys = null; }
        var record = pickSettings(keys);
        if (typeof callback === 'function') callback(record);
      },
      set: function (values, callback) {
        if (values && typeof values === 'object') {
          Object.keys(TOGGLE_GLOBALS).forEach(function (key) {
            if (Object.prototype.hasOwnProperty.call(values, key)) win[TOGGLE_GLOBALS[key]] = values[key];
          });
        }
        if (typeof callback === 'function') callback();
      }
    },
    onChanged: {
      addListener: function () {}
    }
  };

  function chromeStorageGet(keys) {
    return Promise.resolve(pickSettings(keys));
  }

  // ---- Loading ------------------------------------------------------------
  // Wrapped so that even a synchronous failure of fetch becomes a rejection.
  function fetchResponse(url) {
    return new Promise(function (resolve) { resolve(win.fetch(url)); });
  }

  function fetchJson(url) {
    return fetchResponse(url).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.json();
    });
  }

  function fetchBytes(url) {
    return fetchResponse(url).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    });
  }

  // Optional files: any failure means "no data".
  function optional(promise) {
    return promise.then(function (value) { return value; }, function () { return null; });
  }

  function loadKnownWords(code) {
    if (!LEXICON_LANGUAGES[code]) return Promise.resolve(null);
    return optional(fetchBytes(DATA_PATH + 'lexicon-' + code + '.txt')).then(function (bytes) {
      if (bytes === null) return null;
      try {
        // kept as bytes: decoding the whole file to text is the slow part
        return win.__mirvelVocabCore.buildLexicon(bytes);
      } catch (err) {
        console.warn('[mirvel] lexicon of ' + code + ' ignored:', err.message);
        return null;
      }
    });
  }

  function runReadyQueue() {
    var callbacks = readyQueue;
    readyQueue = [];
    callbacks.forEach(function (callback) {
      try {
        callback();
      } catch (err) {
        console.error('[mirvel] onReady callback failed:', err);
      }
    });
  }

  // On the page's thread, for a page without workers: all four files are
  // requested at once; only the dictionary is required.
  function buildHere(code) {
    var dictionary = fetchJson(DATA_PATH + code + '.json');
    var freq = optional(fetchJson(DATA_PATH + 'freq-' + code + '.json'));
    var bigrams = optional(fetchJson(DATA_PATH + 'bigrams-' + code + '.json'));
    var knownWords = loadKnownWords(code);
    var rankFreq = RANKING_LANGUAGES[code] ? optional(fetchJson(DATA_PATH + 'freq-rank-' + code + '.json')) : null;
    return Promise.all([dictionary, freq, bigrams, knownWords, rankFreq]).then(function (files) {
      var built = win.__mirvelVocabCore.buildIndexes({ raw: files[0], freq: files[1], bigrams: files[2], lang: code,
        knownWords: files[3], rankFreq: files[4] });
      return { built: built, knownWords: files[3] };
    });
  }

  // ---- Loading in a worker ------------------------------------------------
  // Fetching, parsing and indexing take seconds of a slow machine's time; in
  // a worker the page keeps answering keys meanwhile. One worker serves every
  // load; its answers are matched to the loads by id.
  var worker = null;
  var workerWaiting = new Map();
  var nextWorkerId = 0;

  function startWorker() {
    if (worker !== null) return worker;
    worker = false;
    if (typeof win.Worker !== 'function' || win.__mirvelVocabNoWorker) return worker;
    try {
      worker = new win.Worker(assetUrl(WORKER_PATH));
    } catch (err) {
      console.warn('[mirvel] no worker for the language data:', err && err.message);
      worker = false;
      return worker;
    }
    worker.onmessage = function (event) {
      var answer = event.data;
      var waiter = workerWaiting.get(answer.id);
      if (!waiter) return;
      workerWaiting.delete(answer.id);
      if (answer.ok) waiter.resolve(answer); else waiter.reject(new Error(answer.error));
    };
    // A worker that fails to start answers nothing: its loads run here instead.
    worker.onerror = function (event) {
      console.warn('[mirvel] language data worker failed:', event && event.message);
      var waiting = Array.from(workerWaiting.values());
      workerWaiting.clear();
      worker = false;
      waiting.forEach(function (waiter) { waiter.fallback(); });
    };
    return worker;
  }

  // A clone keeps an object's members but not a null prototype, which the
  // bigrams need so that any word is a safe key.
  function withNullPrototypes(bigrams) {
    if (!bigrams) return null;
    Object.setPrototypeOf(bigrams, null);
    Object.keys(bigrams).forEach(function (key) { Object.setPrototypeOf(bigrams[key], null); });
    return bigrams;
  }

  // The worker's indexes reach the page in two steps with a frame between
  // them, so neither step holds the page for long.
  function nextFrame() {
    return new Promise(function (resolve) { setTimeout(resolve, 0); });
  }

  // Absolute: the worker resolves addresses against its own script's.
  function assetUrl(relative) {
    return win.document ? new URL(relative, win.document.baseURI).href : relative;
  }

  function buildInWorker(code, running) {
    var url = function (name) { return assetUrl(DATA_PATH + name); };
    var id = ++nextWorkerId;
    return new Promise(function (resolve, reject) {
      workerWaiting.set(id, { resolve: resolve, reject: reject, fallback: function () { buildHere(code).then(resolve, reject); } });
      running.postMessage({ id: id, lang: code, urls: {
        dictionary: url(code + '.json'), freq: url('freq-' + code + '.json'), bigrams: url('bigrams-' + code + '.json'),
        lexicon: LEXICON_LANGUAGES[code] ? url('lexicon-' + code + '.txt') : null,
        rankFreq: RANKING_LANGUAGES[code] ? url('freq-rank-' + code + '.json') : null
      } });
    }).then(function (answer) {
      if (!answer.indexes) return answer;  // built here after a worker failure
      return nextFrame().then(function () {
        var built = answer.indexes;
        built.bigrams = withNullPrototypes(built.bigrams);
        var knownWords = answer.lexicon ? win.__mirvelVocabCore.buildLexicon(answer.lexicon) : null;
        return { built: built, knownWords: knownWords };
      });
    });
  }

  function loadLanguage(code) {
    log('[mirvel] Loading language: ' + code);
    ready = false;
    currentLanguage = code;
    var loadId = ++latestLoad;
    var running = startWorker();
    var building = running ? buildInWorker(code, running) : buildHere(code);

    return building.then(function (result) {
      // A newer request has started meanwhile: this result is stale.
      if (loadId !== latestLoad) {
        console.info('[mirvel] Dropped stale load of ' + code);
        return;
      }
      var built = result.built;
      published = {
        wordList: built.wordList,
        validWords: built.validWords,
        typoFix: built.typoFix,
        nounGenus: built.nounGenus,
        verbInfinitive: built.verbInfinitive,
        finiteVerbs: built.finiteVerbs,
        compoundNouns: built.compoundNouns,
        freq: built.freq,
        rankFreq: built.rankFreq || new Map(),
        bigrams: built.bigrams || Object.create(null),
        knownWords: result.knownWords || emptyKnownWords()
      };
      ready = true;
      runReadyQueue();
    }).catch(function (err) {
      log('[mirvel] ERROR: Failed to load ' + code + ': ' + (err && err.message !== undefined ? err.message : String(err)));
    });
  }

  // ---- Vocabulary object --------------------------------------------------
  var vocab = {
    getLanguage: function () { return currentLanguage; },
    getWordList: function () { return published.wordList; },
    getValidWords: function () { return published.validWords; },
    getTypoFix: function () { return published.typoFix; },
    getNounGenus: function () { return published.nounGenus; },
    getVerbInfinitive: function () { return published.verbInfinitive; },
    // Present and past forms -> infinitive (the forms a modal verb cannot take).
    getFiniteVerbs: function () { return published.finiteVerbs; },
    getCompoundNouns: function () { return published.compoundNouns; },
    getFreq: function () { return published.freq; },
    // The frequency word prediction ranks by: the ranking file's value, else
    // the frequency file's (which alone spell check reads, getFreq).
    getFrequency: function (word) {
      if (typeof word !== 'string') return undefined;
      var key = word.toLowerCase();
      var ranking = published.rankFreq.get(key);
      return ranking !== undefined ? ranking : published.freq.get(key);
    },
    getBigrams: function () { return published.bigrams; },
    // Full-form lexicon of nb/nn with the compound test: { size, has(w), isKnown(w) }.
    getKnownWords: function () { return published.knownWords; },
    // Everything a spell check reads, in one object: the indexes of the
    // current language and the full-form lexicon, which keeps inflected forms
    // missing from the learner dictionary from being marked.
    getBundle: function () {
      return {
        nounGenus: published.nounGenus,
        verbInfinitive: published.verbInfinitive,
        finiteVerbs: published.finiteVerbs,
        validWords: published.validWords,
        typoFix: published.typoFix,
        compoundNouns: published.compoundNouns,
        freq: published.freq,
        knownWords: published.knownWords
      };
    },
    isTextInput: function (element) { return !!element && element.id === 'editor'; },
    // Whether the data of getLanguage() are the ones published (false while a load runs).
    isReady: function () { return ready; },
    onReady: function (callback) {
      if (typeof callback !== 'function') return;
      if (ready) callback(); else readyQueue.push(callback);
    },
    loadLanguage: loadLanguage
  };

  win.__mirvelLog = log;
  win.__mirvelI18n = i18n;
  win.__mirvelVocab = vocab;
  win.chrome = { runtime: runtime, storage: storage };
  win.chromeStorageGet = chromeStorageGet;
})();
