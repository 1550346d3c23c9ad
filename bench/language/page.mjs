// Loads the language-aid page scripts into a vm context, as the UI document
// does, with fetch served from ui/ on disk. Shared by the benchmark and the
// language-quality report.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { LANGUAGE_AID_SCRIPTS } from '../../tests/ui/helpers/page.js';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// MIRVEL_UI_DIR points the scripts' data at another copy of the ui folder.
export const UI_DIR = process.env.MIRVEL_UI_DIR || path.join(ROOT, 'ui');
const SCRIPT_DIR = path.join(ROOT, 'ui');
export const DATA_DIR = path.join(UI_DIR, 'mirvel', 'data');

// The page's language-aid scripts, in the order index.html loads them.
export const SCRIPTS = LANGUAGE_AID_SCRIPTS;

async function diskFetch(url) {
  const file = path.join(UI_DIR, String(url).replace(/^\.\//, ''));
  if (!fs.existsSync(file)) return { ok: false, status: 404 };
  const bytes = fs.readFileSync(file);
  // as fetch does: text decoding is paid by whoever asks for the text
  return { ok: true, status: 200, json: async () => JSON.parse(bytes.toString('utf8')),
    text: async () => bytes.toString('utf8'), arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset,
      bytes.byteOffset + bytes.byteLength) };
}

export function loadPage() {
  const quiet = { ...console, log: () => {}, info: () => {} };
  const win = { console: quiet, setTimeout, clearTimeout, fetch: diskFetch };
  win.window = win;
  vm.createContext(win);
  for (const script of SCRIPTS) {
    const file = path.join(SCRIPT_DIR, script);
    vm.runInContext(fs.readFileSync(file, 'utf8'), win, { filename: file });
  }
  return win;
}

// Loads a language and returns the page with the spell-check bundle.
export async function loadLanguage(lang) {
  const win = loadPage();
  const vocab = win.__mirvelVocab;
  // as in the page, where the prediction language is set before the load ends
  win.__mirvelPredictionEngine.setCurrentLang(lang);
  await vocab.loadLanguage(lang);
  if (vocab.getWordList().length === 0) throw new Error(`no vocabulary data for ${lang} in ${DATA_DIR}`);
  win.__mirvelPredictionEngine.refreshFromVocab();
  const bundle = vocab.getBundle();
  return { win, vocab, bundle, core: win.__mirvelSpellCore, engine: win.__mirvelPredictionEngine };
}
