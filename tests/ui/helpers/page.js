// Loads the UI's classic page scripts the way the document does: each file's
// text runs once, in order, in one fresh vm context whose global object
// stands in for the window.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const UI_DIR = path.join(ROOT, 'ui');
// The origin the program serves its page from (object addresses begin "blob:" + it).
export const APP_ORIGIN = 'app://main';

// The page's classic scripts in the document's order, read from index.html:
// the one list of them, so that a new rule script is added there only and the
// tests and benchmarks load what the page loads.
export function pageScripts(html = fs.readFileSync(path.join(UI_DIR, 'index.html'), 'utf8')) {
  return [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((match) => match[1]);
}

export const PAGE_SCRIPTS = pageScripts();
// The language aid's block at the head of the page: vocabulary, spell-check
// core, rules and word prediction.
export const LANGUAGE_AID_SCRIPTS = PAGE_SCRIPTS.slice(0, PAGE_SCRIPTS.indexOf('integrated-tts.js'));
export const RULE_SCRIPTS = LANGUAGE_AID_SCRIPTS.filter((script) => script.startsWith('mirvel/rules/'));
// Everything the spell-check core needs, up to its last rule.
export const SPELL_CHECK_SCRIPTS = LANGUAGE_AID_SCRIPTS.slice(
  0, LANGUAGE_AID_SCRIPTS.indexOf(RULE_SCRIPTS[RULE_SCRIPTS.length - 1]) + 1);

// A fetch that serves files from a directory on disk, addressed as the page
// addresses its own assets ("./mirvel/data/nb.json").
export function diskFetch(baseDir = UI_DIR, { delays = {}, missing = [] } = {}) {
  return async function fetch(url) {
    const relative = String(url).replace(/^\.\//, '');
    const delay = Object.entries(delays).find(([part]) => relative.includes(part));
    if (delay) await new Promise((resolve) => setTimeout(resolve, delay[1]));
    const file = path.join(baseDir, relative);
    if (missing.some((part) => relative.includes(part)) || !fs.existsSync(file)) {
      return { ok: false, status: 404, json: async () => { throw new Error('not found'); }, text: async () => '' };
    }
    const bytes = fs.readFileSync(file);
    return { ok: true, status: 200, json: async () => JSON.parse(bytes.toString('utf8')),
      text: async () => bytes.toString('utf8'), arrayBuffer: async () => new Uint8Array(bytes).buffer };
  };
}

// A window-like global. `extra` adds or overrides globals (fetch, shell, console).
export function createWindow(extra = {}) {
  const win = {
    console,
    setTimeout,
    clearTimeout,
    Promise,
    fetch: diskFetch(),
    ...extra
  };
  win.window = win;
  vm.createContext(win);
  return win;
}

export function loadScript(win, relativePath) {
  const file = path.join(UI_DIR, relativePath);
  vm.runInContext(fs.readFileSync(file, 'utf8'), win, { filename: file });
  return win;
}

// A window with the given scripts loaded in document order (all by default).
export function loadPage(scripts = LANGUAGE_AID_SCRIPTS, extra = {}) {
  const win = createWindow(extra);
  for (const script of scripts) loadScript(win, script);
  return win;
}

// A console that records calls instead of printing.
export function recordingConsole() {
  const calls = { log: [], warn: [], error: [], info: [] };
  const record = (kind) => (...args) => calls[kind].push(args);
  return { calls, console: { log: record('log'), warn: record('warn'), error: record('error'), info: record('info') } };
}

export function readJson(relativeToRoot) {
  return JSON.parse(fs.readFileSync(path.join(ROOT, relativeToRoot), 'utf8'));
}

export function hasRealData(lang = 'nb') {
  return fs.existsSync(path.join(UI_DIR, 'mirvel', 'data', `${lang}.json`));
}
