// The language data built in a worker reach the page as they would when built on
// the page itself, and a worker that cannot start or fails leaves the load to the
// page. The worker script runs in its own context here, its messages cloned as a
// browser clones them.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { loadPage, diskFetch, recordingConsole, ROOT, UI_DIR } from './helpers/page.js';

const FIXTURE_ROOT = path.join(ROOT, 'tests/ui/fixtures');
const SCRIPTS = ['mirvel/vocab-seam-core.js', 'mirvel/vocab-loader.js'];

// A Worker of the page's kind running ui/mirvel/vocab-worker.js; `started` records
// each one. broken: 'constructor' throws at start, 'script' reports an error event.
function workerClass({ started = [], broken = null } = {}) {
  return class Worker {
    constructor(url) {
      if (broken === 'constructor') throw new Error('workers refused');
      started.push(url);
      const scope = {
        console, setTimeout, Promise, URL,
        fetch: diskFetch(FIXTURE_ROOT),
        importScripts: (name) => vm.runInContext(fs.readFileSync(path.join(UI_DIR, 'mirvel', name), 'utf8'), scope),
        postMessage: (data, transfer) => {
          const copy = structuredClone(data, { transfer });
          setTimeout(() => this.onmessage({ data: copy }));
        },
      };
      scope.self = scope;
      vm.createContext(scope);
      vm.runInContext(fs.readFileSync(path.join(UI_DIR, url), 'utf8'), scope);
      this.scope = scope;
    }

    postMessage(data) {
      if (broken === 'script') {
        setTimeout(() => this.onerror({ message: 'script failed' }));
        return;
      }
      setTimeout(() => this.scope.onmessage({ data: structuredClone(data) }));
    }
  };
}

function page(worker) {
  const { calls, console } = recordingConsole();
  const win = loadPage(SCRIPTS, { fetch: diskFetch(FIXTURE_ROOT), console, ...(worker ? { Worker: worker } : {}) });
  return { vocab: win.__mirvelVocab, calls };
}

// What a spell check and the prediction read, in comparable form.
function published(vocab) {
  const known = vocab.getKnownWords();
  const bigrams = vocab.getBigrams();
  return {
    wordList: vocab.getWordList(),
    bundle: Object.fromEntries(Object.entries(vocab.getBundle()).filter(([key]) => key !== 'knownWords')
      .map(([key, value]) => [key, [...value]])),
    bigrams: Object.fromEntries(Object.entries(bigrams).map(([key, next]) => [key, { ...next }])),
    bigramPrototypes: [bigrams, ...Object.values(bigrams)].every((o) => Object.getPrototypeOf(o) === null),
    known: { size: known.size, skolesekk: known.isKnown('skolesekk'), hus: known.has('hus'), xq: known.has('xqzz') },
    ranking: ['hus', 'bok', 'nokre'].map((word) => vocab.getFrequency(word) ?? null),
  };
}

test('the worker\'s indexes equal the page\'s own, bigrams keep their null prototypes, for each language', async () => {
  for (const lang of ['nb', 'de', 'nn']) {
    const started = [];
    const inWorker = page(workerClass({ started }));
    await inWorker.vocab.loadLanguage(lang);
    assert.deepEqual(started, ['./mirvel/vocab-worker.js'], `${lang}: one worker`);
    const onPage = page(null);
    await onPage.vocab.loadLanguage(lang);
    // through JSON: the two come from different realms, equal in content only
    const plain = (vocab) => JSON.parse(JSON.stringify(published(vocab)));
    assert.deepEqual(plain(inWorker.vocab), plain(onPage.vocab), lang);
    assert.equal(published(inWorker.vocab).bigramPrototypes, true, lang);
  }
});

test('one worker serves every load; the newest language wins; ready callbacks run once', async () => {
  const started = [];
  const { vocab, calls } = page(workerClass({ started }));
  const seen = [];
  vocab.onReady(() => seen.push(vocab.getLanguage()));
  await Promise.all([vocab.loadLanguage('nb'), vocab.loadLanguage('de')]);
  assert.equal(started.length, 1);
  assert.equal(vocab.getLanguage(), 'de');
  assert.ok(vocab.getValidWords().has('abend'));
  assert.deepEqual(seen, ['de']);
  assert.ok(calls.info.some((args) => args[0] === '[mirvel] Dropped stale load of nb'));
});

test('a missing dictionary fails the load with the page\'s own message', async () => {
  const { vocab, calls } = page(workerClass());
  assert.equal(await vocab.loadLanguage('xx'), undefined);
  assert.equal(calls.log.at(-1)[0], '[mirvel] ERROR: Failed to load xx: HTTP 404');
});

test('a worker that cannot start, or fails, leaves the load to the page', async () => {
  for (const broken of ['constructor', 'script']) {
    const { vocab, calls } = page(workerClass({ broken }));
    await vocab.loadLanguage('nb');
    assert.equal(vocab.getWordList().length, 70, broken);
    assert.ok(vocab.getKnownWords().isKnown('skolesekk'), broken);
    assert.ok(calls.warn.length > 0, `${broken}: said so on the console`);
    await vocab.loadLanguage('de');
    assert.ok(vocab.getValidWords().has('abend'), `${broken}: later loads run on the page too`);
  }
});
