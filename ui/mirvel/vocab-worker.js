// Loads one language's data off the page's main thread: fetches the files,
// parses them and builds the indexes with the same pure core the page uses,
// then hands the result to the page. The lexicon's bytes and line starts are
// transferred, not copied; its sort check is done here, once.
//
// Request:  { id, lang, urls: { dictionary, freq, bigrams, lexicon, rankFreq } } (lexicon, rankFreq may be null)
// Answer:   { id, ok: true, indexes, lexicon: { bytes, starts } | null }
//           { id, ok: false, error }
/* global importScripts */
'use strict';

self.window = self;
importScripts('vocab-seam-core.js');

function fetchOk(url) {
  return fetch(url).then(function (response) {
    if (!response.ok) throw new Error('HTTP ' + response.status);
    return response;
  });
}

// Optional files: any failure means "no data".
function optional(promise) {
  return promise.then(function (value) { return value; }, function () { return null; });
}

function lexiconOf(url, lang) {
  if (!url) return Promise.resolve(null);
  return optional(fetchOk(url).then(function (r) { return r.arrayBuffer(); })).then(function (buffer) {
    if (buffer === null) return null;
    try {
      return self.__mirvelVocabCore.indexLexicon(buffer);
    } catch (err) {
      console.warn('[mirvel] lexicon of ' + lang + ' ignored:', err.message);
      return null;
    }
  });
}

function load(request) {
  var core = self.__mirvelVocabCore;
  var urls = request.urls;
  var json = function (url) { return fetchOk(url).then(function (r) { return r.json(); }); };
  return Promise.all([json(urls.dictionary), optional(json(urls.freq)), optional(json(urls.bigrams)), lexiconOf(urls.lexicon, request.lang),
    urls.rankFreq ? optional(json(urls.rankFreq)) : null])
    .then(function (files) {
      var lexicon = files[3];
      var indexes = core.buildIndexes({ raw: files[0], freq: files[1], bigrams: files[2], lang: request.lang,
        knownWords: lexicon ? core.buildLexicon(lexicon) : null, rankFreq: files[4] });
      var transfer = lexicon ? [lexicon.bytes.buffer, lexicon.starts.buffer] : [];
      self.postMessage({ id: request.id, ok: true, indexes: indexes, lexicon: lexicon }, transfer);
    });
}

self.onmessage = function (event) {
  var request = event.data;
  load(request).catch(function (err) {
    self.postMessage({ id: request.id, ok: false, error: err && err.message !== undefined ? err.message : String(err) });
  });
};
