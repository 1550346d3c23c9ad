import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { loadPage, diskFetch, recordingConsole, ROOT } from './helpers/page.js';

const FIXTURE_ROOT = path.join(ROOT, 'tests/ui/fixtures');
const SCRIPTS = ['mirvel/vocab-seam-core.js', 'mirvel/vocab-loader.js'];

function page({ delays, missing, shell } = {}) {
  const { calls, console } = recordingConsole();
  const extra = { fetch: diskFetch(FIXTURE_ROOT, { delays, missing }), console };
  if (shell) extra.shell = shell;
  const win = loadPage(SCRIPTS, extra);
  return { win, vocab: win.__mirvelVocab, calls };
}

const logLines = (calls) => calls.log.map((args) => args[0]);

test('before the first load every getter is empty, the language is nb and onReady queues', () => {
  const { vocab } = page();
  assert.equal(vocab.getLanguage(), 'nb');
  assert.equal(vocab.getWordList().length, 0);
  for (const getter of ['getValidWords', 'getTypoFix', 'getNounGenus', 'getVerbInfinitive', 'getCompoundNouns', 'getFreq']) {
    assert.equal(vocab[getter]().size, 0, getter);
  }
  assert.deepEqual(Object.keys(vocab.getBigrams()), []);
  assert.equal(vocab.getFrequency('og'), undefined);
  assert.equal(vocab.getKnownWords().isKnown('hus'), false);
  let ran = 0;
  vocab.onReady(() => ran++);
  assert.equal(ran, 0);
});

test('a load logs, publishes, sets ready and runs the queue once in order; later onReady runs at once', async () => {
  const { vocab, calls } = page();
  const order = [];
  vocab.onReady(() => order.push('first'));
  vocab.onReady(() => order.push('second'));
  const pending = vocab.loadLanguage('nb');
  assert.equal(vocab.getLanguage(), 'nb');
  vocab.onReady(() => order.push('third'));
  await pending;
  assert.deepEqual(order, ['first', 'second', 'third']);
  assert.deepEqual(logLines(calls), ['[mirvel] Loading language: nb']);
  assert.equal(vocab.getWordList().length, 70);
  assert.equal(vocab.getFrequency('DET'), 7.36);
  assert.equal(vocab.getBigrams()['ha det'].bra, 3);
  assert.ok(vocab.getKnownWords().isKnown('skolesekk'));

  let immediate = false;
  vocab.onReady(() => { immediate = true; });
  assert.equal(immediate, true, 'runs synchronously after a successful load');

  await vocab.loadLanguage('nb');
  assert.deepEqual(order, ['first', 'second', 'third'], 'queued callbacks do not run again');
});

test('the bundle holds the current language\'s indexes, and a new language replaces them all', async () => {
  const { vocab } = page();
  const getters = { nounGenus: 'getNounGenus', verbInfinitive: 'getVerbInfinitive', finiteVerbs: 'getFiniteVerbs',
    validWords: 'getValidWords', typoFix: 'getTypoFix', compoundNouns: 'getCompoundNouns', freq: 'getFreq',
    knownWords: 'getKnownWords' };
  for (const lang of ['nb', 'de']) {
    await vocab.loadLanguage(lang);
    const bundle = vocab.getBundle();
    assert.deepEqual(Object.keys(bundle).sort(), Object.keys(getters).sort(), lang);
    for (const [key, getter] of Object.entries(getters)) assert.equal(bundle[key], vocab[getter](), `${lang} ${key}`);
  }
  assert.ok(vocab.getBundle().validWords.has('abend'), 'the bundle is taken when asked for, not at page start');
});

test('a language without frequency file or lexicon loads with empty ones', async () => {
  const { vocab } = page();
  await vocab.loadLanguage('de');
  assert.equal(vocab.getLanguage(), 'de');
  assert.equal(vocab.getFreq().size, 0);
  assert.equal(vocab.getFrequency('abend'), undefined);
  assert.deepEqual(Object.keys(vocab.getBigrams()), []);
  assert.equal(vocab.getKnownWords().size, 0);
  assert.ok(vocab.getValidWords().has('abend'));
});

test('a failed load logs the error, keeps the previous indexes and leaves callbacks waiting', async () => {
  const cases = [
    ['xx', '[mirvel] ERROR: Failed to load xx: HTTP 404'],
    ['broken', /^\[mirvel\] ERROR: Failed to load broken: [^]*JSON/]
  ];
  for (const [code, expected] of cases) {
    const { vocab, calls } = page();
    await vocab.loadLanguage('nb');
    const previous = vocab.getWordList();
    const result = await vocab.loadLanguage(code);
    assert.equal(result, undefined, 'the promise resolves, never rejects');
    const lines = logLines(calls);
    assert.equal(lines[lines.length - 2], `[mirvel] Loading language: ${code}`);
    if (typeof expected === 'string') assert.equal(lines[lines.length - 1], expected);
    else assert.match(lines[lines.length - 1], expected);
    assert.equal(vocab.getLanguage(), code);
    assert.equal(vocab.getWordList(), previous);
    let ran = 0;
    vocab.onReady(() => ran++);
    assert.equal(ran, 0, 'not ready after a failed load');
    await vocab.loadLanguage('de');
    assert.equal(ran, 1);
  }
});

test('Nynorsk prediction ranks by the ranking file over the frequency file; spell check reads the file alone', async () => {
  // [files left out, frequency of "bok" and "nokre" for prediction, for spell check]
  const cases = [
    [[], [4.8, 5.44], [4.1, undefined]],
    [['freq-rank-'], [4.1, undefined], [4.1, undefined]],
    [['freq-nn'], [4.8, 5.44], [undefined, undefined]],
  ];
  for (const [missing, ranking, spelling] of cases) {
    const { vocab, calls } = page({ missing });
    await vocab.loadLanguage('nn');
    assert.deepEqual(['bok', 'nokre'].map((w) => vocab.getFrequency(w)), ranking, `without ${missing}`);
    assert.deepEqual(['bok', 'nokre'].map((w) => vocab.getFreq().get(w)), spelling, `without ${missing}`);
    assert.equal(vocab.getBundle().freq, vocab.getFreq());
    assert.deepEqual(logLines(calls), ['[mirvel] Loading language: nn']);
  }
  const { vocab } = page();
  await vocab.loadLanguage('nb');
  assert.equal(vocab.getFrequency('hus'), 5.1, 'without a ranking file prediction reads the frequency file');
});

test('missing frequency and bigram files are silently absent', async () => {
  const { vocab, calls } = page({ missing: ['freq-', 'bigrams-', 'lexicon-'] });
  await vocab.loadLanguage('nb');
  assert.equal(vocab.getFreq().size, 0);
  assert.deepEqual(Object.keys(vocab.getBigrams()), []);
  assert.equal(vocab.getWordList().length, 70);
  assert.deepEqual(logLines(calls), ['[mirvel] Loading language: nb']);
});

test('overlapping loads: only the most recently requested language is published', async () => {
  const cases = [
    { first: 'nb', second: 'de', delays: { 'nb.json': 60 } }, // older load finishes last
    { first: 'de', second: 'nb', delays: { 'nb.json': 60 } } // older load finishes first
  ];
  for (const { first, second, delays } of cases) {
    const { vocab, calls } = page({ delays });
    const seen = [];
    vocab.onReady(() => seen.push(vocab.getWordList().length));
    const a = vocab.loadLanguage(first);
    const b = vocab.loadLanguage(second);
    await Promise.all([a, b]);
    assert.equal(vocab.getLanguage(), second);
    const expectedSize = second === 'nb' ? 70 : 21;
    assert.equal(vocab.getWordList().length, expectedSize, `${first} then ${second}`);
    assert.deepEqual(seen, [expectedSize], 'callbacks run once, with the newest language in place');
    assert.ok(calls.info.some((args) => args[0] === `[mirvel] Dropped stale load of ${first}`));
  }
});

test('a throwing ready callback does not stop the others', async () => {
  const { vocab, calls } = page();
  const ran = [];
  vocab.onReady(() => { throw new Error('boom'); });
  vocab.onReady(() => ran.push('after'));
  await vocab.loadLanguage('de');
  assert.deepEqual(ran, ['after']);
  assert.equal(calls.error.length, 1);
});

test('message bus: listeners in order, failures isolated, callback last with an empty record', () => {
  const { win, calls } = page();
  const bus = win.chrome.runtime;
  const order = [];
  bus.onMessage.addListener((message, sender, reply) => {
    order.push(['a', message.type, Object.keys(sender).length, typeof reply]);
  });
  bus.onMessage.addListener(() => { throw new Error('listener failed'); });
  bus.onMessage.addListener((message) => order.push(['c', message.type]));
  bus.sendMessage({ type: 'SPELL_CHECK_TOGGLED', enabled: true }, (response) => order.push(['callback', Object.keys(response).length]));
  assert.deepEqual(order, [['a', 'SPELL_CHECK_TOGGLED', 0, 'function'], ['c', 'SPELL_CHECK_TOGGLED'], ['callback', 0]]);
  assert.equal(calls.error.length, 1);
  bus.sendMessage({ type: 'MIRVEL_PAUSED', paused: true });
  assert.equal(order.length, 5);
  assert.equal(bus.getURL('data/nb.json'), './mirvel/data/nb.json');
});

test('settings store is a view of the toggle globals', async () => {
  const { win, vocab } = page();
  const local = win.chrome.storage.local;
  const get = (keys) => { let record; local.get(keys, (r) => { record = r; }); return { ...record }; };
  assert.deepEqual(get(), {
    predictionEnabled: false, spellCheckEnabled: false, floatingTTSEnabled: false, advancedLangsEnabled: false,
    mirvelPaused: false, spellCheckAlternatesVisible: true, language: 'nb'
  });
  let done = false;
  local.set({ spellCheckEnabled: true, language: 'de', mirvelPaused: true, custom: 1 }, () => { done = true; });
  assert.equal(done, true);
  assert.equal(win.__mirvelSpellCheckEnabled, true);
  assert.deepEqual(get('spellCheckEnabled'), { spellCheckEnabled: true });
  assert.deepEqual(get(['language', 'mirvelPaused', 'custom']), { language: 'nb', mirvelPaused: false });
  win.__mirvelPredictionEnabled = true;
  assert.deepEqual(get(['predictionEnabled']), { predictionEnabled: true });
  vocab.loadLanguage('nn');
  assert.deepEqual({ ...(await win.chromeStorageGet('language')) }, { language: 'nn' });
  win.chrome.storage.onChanged.addListener(() => assert.fail('never called'));
});

test('log bridge: objects become JSON, the host gets log_to_terminal, a failing bridge is ignored', async () => {
  const sent = [];
  const shell = { invoke: (cmd, args) => { sent.push([cmd, args.msg]); return Promise.reject(new Error('gone')); } };
  const { win, calls } = page({ shell });
  win.__mirvelLog({ a: 1 });
  win.__mirvelLog('plain');
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(sent, [['log_to_terminal', '{"a":1}'], ['log_to_terminal', 'plain']]);
  assert.deepEqual(logLines(calls), ['{"a":1}', 'plain']);

  const { win: bare, calls: bareCalls } = page();
  bare.__mirvelLog('console only');
  assert.deepEqual(logLines(bareCalls), ['console only']);
});

test('environment globals: toggles, registry, translation stub, text-input test', async () => {
  const { win, vocab } = page();
  for (const name of ['__mirvelPredictionEnabled', '__mirvelSpellCheckEnabled', '__mirvelFloatingTTSEnabled', '__mirvelAdvancedLangsEnabled']) {
    assert.equal(win[name], false, name);
  }
  assert.equal(win.__mirvelSpellRules.length, 0);
  const i18n = win.__mirvelI18n;
  assert.equal(i18n.t('pred_tab_hint'), 'pred_tab_hint');
  assert.equal(i18n.getUiLanguage(), 'nb');
  assert.equal(i18n.langName('de'), 'de');
  assert.equal(await i18n.initI18n(), undefined);
  assert.equal(vocab.isTextInput({ id: 'editor' }), true);
  assert.equal(vocab.isTextInput({ id: 'name' }), false);
  assert.equal(vocab.isTextInput(null), false);
});

test('Nynorsk: the Bokmål glosses are valid words', async () => {
  const { vocab } = page();
  await vocab.loadLanguage('nn');
  assert.ok(vocab.getValidWords().has('jeg'));
  assert.ok(vocab.getValidWords().has('ikke'));
});
