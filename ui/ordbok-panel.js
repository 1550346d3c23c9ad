// The dictionary panel ("Ordbok"): opening and closing, the settings area, and
// the search over the writing language's dictionary file with its result
// blocks. The switches, their globals and broadcasts and the writing-language
// selector are the language controls' business (language.js); this module
// only shows and hides the settings area that holds them.
//
// The pure parts (query, bank scan, form rows) are exported for tests.

export const HINT = 'Søk etter et ord for å se forklaring og bøyning.';
export const NO_MATCH = 'Ingen treff funnet.';
export const BANK_ORDER = ['verbbank', 'nounbank', 'adjectivebank', 'generalbank', 'numbersbank', 'pronounsbank'];
export const MAX_RESULTS = 21;
const MIN_QUERY = 2;
const DATA_PATH = './mirvel/data/';

// The search text of the field's raw value, or null when too short to search.
export function queryOf(raw) {
  const query = String(raw).toLowerCase().trim();
  return query.length < MIN_QUERY ? null : query;
}

const isMapping = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function bankEntries(bank) {
  if (Array.isArray(bank)) return bank;
  if (isMapping(bank)) return Object.values(bank);
  return [];
}

function entryMatches(entry, query) {
  if (String(entry.word).toLowerCase().startsWith(query)) return true;
  return typeof entry.translation === 'string' && entry.translation.toLowerCase().includes(query);
}

// The banks in fixed order, entries in file order, at most MAX_RESULTS matches.
export function searchBanks(data, query) {
  const matches = [];
  if (!isMapping(data)) return matches;
  for (const bank of BANK_ORDER) {
    for (const entry of bankEntries(data[bank])) {
      if (!isMapping(entry) || entry.word === undefined || entry.word === null || entry.word === '') continue;
      if (!entryMatches(entry, query)) continue;
      matches.push({ entry, bank });
      if (matches.length >= MAX_RESULTS) return matches;
    }
  }
  return matches;
}

const orDash = (value) => (value === undefined || value === null || value === '' ? '-' : String(value));

function formerText(former) {
  if (Array.isArray(former)) return former.join(', ');
  if (isMapping(former)) return Object.values(former).join(', ');
  return String(former);
}

// The forms box's [label, value] rows, or null when the entry gets no box.
export function formRows(bank, entry, lang) {
  if (bank === 'verbbank' && isMapping(entry.conjugations)) {
    const conjugations = entry.conjugations;
    if (lang === 'nb' || lang === 'nn') {
      const presens = isMapping(conjugations.presens) && isMapping(conjugations.presens.former)
        ? conjugations.presens.former : {};
      return [
        ['Infinitiv:', orDash(presens.infinitiv)],
        ['Presens:', orDash(presens.presens)],
        ['Preteritum:', orDash(presens.preteritum)],
        ['Perfektum:', orDash(presens.perfektum_partisipp)],
      ];
    }
    const rows = [];
    for (const [tense, record] of Object.entries(conjugations)) {
      if (!isMapping(record) || record.former === undefined || record.former === null) continue;
      rows.push([tense + ':', formerText(record.former)]);
    }
    return rows;
  }
  if (bank === 'nounbank' && entry.forms !== undefined && entry.forms !== null) {
    const rows = [];
    if (!isMapping(entry.forms)) return rows;
    for (const [group, forms] of Object.entries(entry.forms)) {
      if (!isMapping(forms)) continue;
      for (const [form, value] of Object.entries(forms)) rows.push([group + ' ' + form + ':', String(value)]);
    }
    return rows;
  }
  if (bank === 'nounbank') {
    return [
      ['Eintal:', orDash(entry.singular_indefinite) + ' / ' + orDash(entry.singular_definite)],
      ['Fleirtal:', orDash(entry.plural_indefinite) + ' / ' + orDash(entry.plural_definite)],
    ];
  }
  return null;
}

// ----- the panel -----

let ctx = null;
let panel = null;
let settings = null;
let input = null;
let results = null;
// The parsed dictionary of one language: { lang, data }.
let cache = null;
// The fetch in flight, shared by every keystroke that waits for it.
let pending = null;
// Every input and language change takes a new number; a search whose number
// is no longer the latest shows nothing, so an older query's results never
// replace a newer query's results or hint.
let searchSerial = 0;

function element(tag, className, text) {
  const node = ctx.doc.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function showHint() {
  if (results) results.replaceChildren(element('div', 'empty-msg', HINT));
}

function resultBlock({ entry, bank }, lang) {
  const block = element('div', 'ordbok-entry');
  block.append(
    element('h3', 'entry-word', String(entry.word)),
    element('span', 'entry-type', typeof entry.type === 'string' && entry.type ? entry.type : bank),
    element('p', 'entry-translation', typeof entry.translation === 'string' ? entry.translation : ''),
  );
  const rows = formRows(bank, entry, lang);
  if (rows) {
    const box = element('div', 'entry-forms');
    for (const [label, value] of rows) {
      const row = element('div', 'form-row');
      row.append(element('span', 'form-label', label), element('span', 'form-value', value));
      box.append(row);
    }
    block.append(box);
  }
  return block;
}

function showResults(matches, lang) {
  if (matches.length === 0) {
    results.replaceChildren(element('div', 'empty-msg', NO_MATCH));
    return;
  }
  results.replaceChildren(...matches.map((match) => resultBlock(match, lang)));
}

function fetchDictionary(lang) {
  if (pending && pending.lang === lang) return pending.promise;
  const fetchFn = ctx.fetch || ((url) => ctx.win.fetch(url));
  const promise = Promise.resolve()
    .then(() => fetchFn(DATA_PATH + lang + '.json'))
    .then((response) => {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.json();
    });
  const record = { lang, promise };
  pending = record;
  // Success or failure, the next search starts afresh (a failure retries).
  // A failure is logged once, however many keystrokes waited for it.
  const done = () => { if (pending === record) pending = null; };
  promise.then(done, (error) => {
    done();
    ctx.log('Ordbok search error: ' + (error && error.message !== undefined ? error.message : String(error)));
  });
  return promise;
}

async function search() {
  const serial = ++searchSerial;
  const query = queryOf(input.value);
  if (query === null) {
    showHint();
    return;
  }
  if (!ctx.win.__mirvelVocab) return;
  const lang = ctx.getWritingLanguage();
  if (!cache || cache.lang !== lang) {
    let data;
    try {
      data = await fetchDictionary(lang);
    } catch {
      return; // logged by fetchDictionary; the results area stays as it was
    }
    // Only a dictionary of the language still being written is kept.
    if (lang === ctx.getWritingLanguage()) cache = { lang, data };
    if (serial !== searchSerial) return;
  }
  showResults(searchBanks(cache.data, query), lang);
}

// context: { doc, win, getWritingLanguage, log, fetch? }
export function initOrdbokPanel(context) {
  ctx = { win: globalThis, ...context };
  cache = null;
  pending = null;
  const doc = ctx.doc;
  panel = doc.getElementById('ordbok-panel');
  settings = doc.getElementById('ordbok-settings');
  input = doc.getElementById('ordbok-input');
  results = doc.getElementById('ordbok-results');
  doc.getElementById('ordbok-btn').addEventListener('click', () => {
    panel.classList.toggle('hidden');
    if (!panel.classList.contains('hidden')) input.focus();
  });
  doc.getElementById('close-ordbok').addEventListener('click', () => {
    panel.classList.add('hidden');
    settings.classList.add('hidden');
  });
  doc.getElementById('ordbok-settings-toggle').addEventListener('click', () => {
    settings.classList.toggle('hidden');
  });
  input.addEventListener('input', () => { search(); });
}

// Escape: hides the panel only; the settings area keeps its state.
export function closeOrdbokPanel() {
  if (panel) panel.classList.add('hidden');
}

// A language change drops the cached dictionary and shows the hint again;
// the query text stays for the next keystroke.
export function resetOrdbokPanel() {
  cache = null;
  pending = null;
  searchSerial++;
  showHint();
}
