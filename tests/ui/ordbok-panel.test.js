// The dictionary panel: the pure search and form rows, and the panel on the
// real document (ui/index.html in jsdom) with a fake fetch.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { JSDOM } from 'jsdom';
import { UI_DIR } from './helpers/page.js';
import {
  queryOf, searchBanks, formRows, HINT, NO_MATCH, MAX_RESULTS,
  initOrdbokPanel, closeOrdbokPanel, resetOrdbokPanel,
} from '../../ui/ordbok-panel.js';

const INDEX_HTML = readFileSync(path.join(UI_DIR, 'index.html'), 'utf8');
const wait = (ms = 0) => new Promise((resolve) => setTimeout(resolve, ms));

const NB = {
  _metadata: { language: 'nb' },
  pronounsbank: { jeg: { word: 'husjeg' } },
  generalbank: { a: { word: 'hustru', type: 'noun' } },
  nounbank: {
    hus_noun: { word: 'hus', type: 'noun', forms: { ubestemt: { entall: 'hus', flertall: 'hus' }, bestemt: { entall: 'huset', flertall: 'husene' } } },
    x: { type: 'noun' }, // no word: skipped
    hytte: { word: 'hytte', type: 'noun', translation: 'cabin, hus i fjellet' },
  },
  verbbank: { huske: { word: 'huske', type: 'verb', conjugations: { presens: { former: { infinitiv: 'å huske', presens: 'husker', preteritum: 'husket' } } } } },
};

test('query: lower case, trimmed, at least two characters', () => {
  const cases = [['Hu', 'hu'], ['  HUS ', 'hus'], ['h', null], ['  h', null], ['', null], [' \t ', null]];
  for (const [raw, expected] of cases) assert.equal(queryOf(raw), expected, JSON.stringify(raw));
});

test('the banks are scanned in fixed order, by word prefix or inside a translation', () => {
  const found = searchBanks(NB, 'hus').map(({ entry, bank }) => [bank, entry.word]);
  assert.deepEqual(found, [
    ['verbbank', 'huske'], ['nounbank', 'hus'], ['nounbank', 'hytte'], ['generalbank', 'hustru'], ['pronounsbank', 'husjeg'],
  ]);
  assert.deepEqual(searchBanks(NB, 'cabin').map(({ entry }) => entry.word), ['hytte']);
  assert.deepEqual(searchBanks({ nounbank: [{ word: 'Hus' }] }, 'hu').length, 1, 'banks may be lists; case is ignored');
  assert.deepEqual(searchBanks(null, 'hu'), []);
});

test('more than 21 matches: exactly 21, the earliest in scan order', () => {
  const many = (prefix, n) => Object.fromEntries(Array.from({ length: n }, (_, i) => [prefix + i, { word: 'ab' + prefix + i }]));
  const data = { generalbank: many('g', 5), verbbank: many('v', 15), nounbank: many('n', 15) };
  const found = searchBanks(data, 'ab');
  assert.equal(found.length, MAX_RESULTS);
  assert.deepEqual(found.map((m) => m.bank), [...Array(15).fill('verbbank'), ...Array(6).fill('nounbank')]);
});

test('form rows by bank and language', () => {
  const verb = NB.verbbank.huske;
  assert.deepEqual(formRows('verbbank', verb, 'nb'), [
    ['Infinitiv:', 'å huske'], ['Presens:', 'husker'], ['Preteritum:', 'husket'], ['Perfektum:', '-'],
  ]);
  const german = { conjugations: { praesens: { former: { ich: 'gehe', du: 'gehst' } }, perfekt: { former: ['bin gegangen'] }, note: { x: 1 }, p: { former: 'ging' } } };
  assert.deepEqual(formRows('verbbank', german, 'de'), [['praesens:', 'gehe, gehst'], ['perfekt:', 'bin gegangen'], ['p:', 'ging']]);
  assert.deepEqual(formRows('nounbank', NB.nounbank.hus_noun, 'nb'), [
    ['ubestemt entall:', 'hus'], ['ubestemt flertall:', 'hus'], ['bestemt entall:', 'huset'], ['bestemt flertall:', 'husene'],
  ]);
  assert.deepEqual(formRows('nounbank', { forms: { singular: 'year', plural: 'years' } }, 'en'), [], 'plain-text forms: empty box');
  assert.deepEqual(formRows('nounbank', { singular_indefinite: 'ei bok', plural_definite: 'bøkene' }, 'nn'), [
    ['Eintal:', 'ei bok / -'], ['Fleirtal:', '- / bøkene'],
  ]);
  assert.equal(formRows('verbbank', { word: 'x' }, 'nb'), null);
  assert.equal(formRows('adjectivebank', { word: 'god' }, 'nb'), null);
});

// The panel on the real document. `files` maps a language to its dictionary
// or to an HTTP status; `gate` holds fetches back until released.
function openPanel(files = { nb: NB }) {
  const dom = new JSDOM(INDEX_HTML, { runScripts: 'outside-only' });
  const win = dom.window;
  const doc = win.document;
  const logs = [];
  const fetches = [];
  let language = 'nb';
  let gate = null;
  win.__mirvelVocab = {};
  const fetch = async (url) => {
    fetches.push(url);
    if (gate) await gate;
    const lang = url.replace('./mirvel/data/', '').replace('.json', '');
    const body = files[lang];
    if (typeof body === 'number' || body === undefined) return { ok: false, status: body ?? 404, json: async () => null };
    return { ok: true, status: 200, json: async () => JSON.parse(JSON.stringify(body)) };
  };
  initOrdbokPanel({ doc, win, fetch, getWritingLanguage: () => language, log: (msg) => logs.push(msg) });
  const input = doc.getElementById('ordbok-input');
  const results = doc.getElementById('ordbok-results');
  return {
    win, doc, logs, fetches, input, results,
    setLanguage(lang) { language = lang; resetOrdbokPanel(doc); },
    hold() { let release; gate = new Promise((resolve) => { release = resolve; }); return () => { gate = null; release(); }; },
    async search(text) {
      input.value = text;
      input.dispatchEvent(new win.Event('input'));
      await wait(5);
    },
    words: () => [...results.querySelectorAll('.ordbok-entry h3')].map((h) => h.textContent),
    text: () => results.textContent,
    hidden: (id) => doc.getElementById(id).classList.contains('hidden'),
    click: (id) => doc.getElementById(id).dispatchEvent(new win.MouseEvent('click', { bubbles: true })),
  };
}

test('a search shows blocks with word, tag, translation and forms; the file is fetched once', async () => {
  const panel = openPanel();
  await panel.search('Hus');
  assert.deepEqual(panel.words(), ['huske', 'hus', 'hytte', 'hustru', 'husjeg']);
  const hus = panel.results.querySelectorAll('.ordbok-entry')[1];
  assert.equal(hus.querySelector('.entry-type').textContent, 'noun');
  assert.deepEqual([...hus.querySelectorAll('.form-row')].map((r) => r.textContent),
    ['ubestemt entall:hus', 'ubestemt flertall:hus', 'bestemt entall:huset', 'bestemt flertall:husene']);
  const tagOf = (i) => panel.results.querySelectorAll('.entry-type')[i].textContent;
  assert.equal(tagOf(4), 'pronounsbank', 'the bank name when the entry has no type');
  assert.equal(panel.results.querySelectorAll('.entry-forms').length, 3, 'the verb and the two nouns; no box for other banks');
  await panel.search('hytt');
  assert.equal(panel.fetches.length, 1);
  await panel.search('xq');
  assert.equal(panel.text(), NO_MATCH);
  await panel.search('x');
  assert.equal(panel.text(), HINT);
});

test('names from the file are inserted as text, never as markup', async () => {
  const panel = openPanel({ nb: { nounbank: { a: { word: '<img src=x onerror=alert(1)>ab', translation: '<b>t</b>' } } } });
  await panel.search('<img');
  assert.equal(panel.results.querySelector('img'), null);
  assert.equal(panel.words()[0], '<img src=x onerror=alert(1)>ab');
});

test('without the vocabulary object nothing happens', async () => {
  const panel = openPanel();
  delete panel.win.__mirvelVocab;
  await panel.search('hus');
  assert.equal(panel.fetches.length, 0);
  assert.equal(panel.text(), HINT);
});

test('a failed fetch is logged, leaves the results, and the next input tries again', async () => {
  const files = { nb: 500 };
  const panel = openPanel(files);
  await panel.search('hus');
  assert.deepEqual(panel.logs, ['Ordbok search error: HTTP 500']);
  assert.equal(panel.text(), HINT);
  files.nb = NB;
  await panel.search('hus');
  assert.equal(panel.words().length, 5);
  assert.equal(panel.fetches.length, 2);
});

test('an older query never replaces a newer query\'s results or hint', async () => {
  const panel = openPanel();
  let release = panel.hold();
  await panel.search('hu');
  await panel.search('hyt');
  release();
  await wait(10);
  assert.deepEqual(panel.words(), ['hytte'], 'the newest query wins');
  assert.equal(panel.fetches.length, 1, 'waiting keystrokes share one fetch');

  const again = openPanel();
  release = again.hold();
  await again.search('hus');
  await again.search('h');
  release();
  await wait(10);
  assert.equal(again.text(), HINT, 'the hint of the shorter query stays');
});

test('a language change shows the hint, keeps the query and searches the new language next', async () => {
  const panel = openPanel({ nb: NB, nn: { nounbank: { a: { word: 'huset', type: 'noun' } } } });
  await panel.search('hus');
  panel.setLanguage('nn');
  assert.equal(panel.text(), HINT);
  assert.equal(panel.input.value, 'hus');
  await panel.search('huse');
  assert.deepEqual(panel.words(), ['huset']);

  // A fetch of the old language that lands after the change shows nothing.
  const late = openPanel({ nb: NB, nn: {} });
  const release = late.hold();
  await late.search('hus');
  late.setLanguage('nn');
  release();
  await wait(10);
  assert.equal(late.text(), HINT);
});

test('opening, closing, settings and Escape', async () => {
  const panel = openPanel();
  assert.ok(panel.hidden('ordbok-panel'));
  panel.click('ordbok-btn');
  assert.equal(panel.hidden('ordbok-panel'), false);
  assert.equal(panel.doc.activeElement, panel.input);
  panel.click('ordbok-settings-toggle');
  assert.equal(panel.hidden('ordbok-settings'), false);
  closeOrdbokPanel();
  assert.ok(panel.hidden('ordbok-panel'));
  panel.click('ordbok-btn');
  assert.equal(panel.hidden('ordbok-settings'), false, 'Escape keeps the settings area as it was');
  panel.click('close-ordbok');
  assert.ok(panel.hidden('ordbok-panel'));
  assert.ok(panel.hidden('ordbok-settings'));
});
