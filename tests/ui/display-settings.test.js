// The display settings: what is read back from storage, the text-size steps,
// and the toolbar's controls on the real document (ui/index.html in jsdom).
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { JSDOM } from 'jsdom';
import { UI_DIR } from './helpers/page.js';
import {
  parseDisplaySettings, stepTextSize, DisplaySettings, DEFAULT_DISPLAY, STORAGE_KEY,
  sessionDisplayStorage, displayFromLog,
} from '../../ui/display-settings.js';

const INDEX_HTML = readFileSync(path.join(UI_DIR, 'index.html'), 'utf8');

test('stored settings: each one unreadable or out of range falls back to its own default', () => {
  const cases = [
    [null, DEFAULT_DISPLAY],
    ['', DEFAULT_DISPLAY],
    ['{not json', DEFAULT_DISPLAY],
    ['[150]', DEFAULT_DISPLAY],
    ['"150"', DEFAULT_DISPLAY],
    ['{"textSize":150,"highContrast":true,"readingFont":true}', { textSize: 150, highContrast: true, readingFont: true }],
    ['{"textSize":130,"highContrast":true}', { textSize: 100, highContrast: true, readingFont: false }],
    ['{"textSize":"200","highContrast":"yes","readingFont":1}', DEFAULT_DISPLAY],
    ['{"textSize":400}', DEFAULT_DISPLAY],
    ['{"textSize":200,"other":1}', { textSize: 200, highContrast: false, readingFont: false }],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseDisplaySettings(text), expected, String(text));
});

test('text size steps from 100 to 200 % and holds at both ends', () => {
  const cases = [
    [100, 1, 125], [175, 1, 200], [200, 1, 200], [125, -1, 100], [100, -1, 100], [130, 1, 150], [130, -1, 125],
  ];
  for (const [from, direction, expected] of cases) assert.equal(stepTextSize(from, direction), expected, `${from} ${direction}`);
});

function openPage(storage) {
  const dom = new JSDOM(INDEX_HTML);
  const doc = dom.window.document;
  const logged = [];
  const display = new DisplaySettings({ doc, storage, log: (line) => logged.push(line) });
  display.attach();
  const click = (id) => doc.getElementById(id).click();
  return { doc, display, logged, click, byId: (id) => doc.getElementById(id), root: doc.documentElement };
}

function memoryStorage(initial = {}) {
  const items = new Map(Object.entries(initial));
  return { getItem: (key) => items.get(key) ?? null, setItem: (key, value) => items.set(key, String(value)), items };
}

test('the toolbar controls change the page, show their state, and are kept for the next start', () => {
  const storage = memoryStorage();
  const page = openPage(storage);
  assert.equal(page.byId('text-smaller-btn').disabled, true, 'nothing smaller than 100 %');
  for (let i = 0; i < 4; i++) page.click('text-larger-btn');
  assert.equal(page.root.style.zoom, '2');
  assert.equal(page.byId('text-size-value').textContent, '200 %');
  assert.equal(page.byId('text-larger-btn').disabled, true, 'nothing larger than 200 %');
  page.click('high-contrast-btn');
  page.click('reading-font-btn');
  assert.equal(page.root.classList.contains('high-contrast'), true);
  assert.equal(page.root.classList.contains('reading-font'), true);
  assert.equal(page.byId('high-contrast-btn').getAttribute('aria-pressed'), 'true');
  assert.equal(page.byId('reading-font-btn').getAttribute('aria-pressed'), 'true');

  const next = openPage(storage);
  assert.equal(next.root.style.zoom, '2');
  assert.equal(next.root.classList.contains('high-contrast'), true);
  assert.equal(next.byId('text-size-value').textContent, '200 %');
  next.click('high-contrast-btn');
  assert.equal(next.root.classList.contains('high-contrast'), false);
  assert.deepEqual(JSON.parse(storage.items.get(STORAGE_KEY)), { textSize: 200, highContrast: false, readingFont: true });
});

test('storage that refuses: the settings still apply for this run, and the refusal is logged', () => {
  const refusing = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('quota'); } };
  const page = openPage(refusing);
  page.click('text-larger-btn');
  assert.equal(page.root.style.zoom, '1.25');
  assert.deepEqual(page.logged, ['[Display] Could not keep the display settings: quota']);
  const none = openPage(null);
  none.click('high-contrast-btn');
  assert.equal(none.root.classList.contains('high-contrast'), true);
});

test('in the session: every session starts at the defaults, each change is logged, a restore brings the last back', () => {
  const log = [];
  const first = openPage(sessionDisplayStorage((entry) => log.push(entry), () => 7));
  first.click('text-larger-btn');
  first.click('high-contrast-btn');
  assert.deepEqual(log, [
    { t: 7, event: 'DISPLAY_SETTINGS', textSize: 125, highContrast: false, readingFont: false },
    { t: 7, event: 'DISPLAY_SETTINGS', textSize: 125, highContrast: true, readingFont: false },
  ]);

  // The next student's session: nothing carried over.
  const next = openPage(sessionDisplayStorage(() => {}));
  assert.deepEqual(next.display.settings, DEFAULT_DISPLAY);
  assert.equal(next.root.classList.contains('high-contrast'), false);

  // A restore of the first session: its settings, shown and not logged again.
  const restoredLog = [{ t: 1, type: 'init' }, ...log, { t: 9, type: 'insertText' }];
  const appended = [];
  const restored = openPage(sessionDisplayStorage((entry) => appended.push(entry)));
  restored.display.restore(displayFromLog(restoredLog));
  assert.equal(restored.root.style.zoom, '1.25');
  assert.equal(restored.root.classList.contains('high-contrast'), true);
  assert.equal(restored.byId('high-contrast-btn').getAttribute('aria-pressed'), 'true');
  assert.deepEqual(appended, []);
  assert.deepEqual(displayFromLog([{ t: 1, type: 'init' }]), DEFAULT_DISPLAY, 'a session that never changed them');
  assert.deepEqual(displayFromLog([{ event: 'DISPLAY_SETTINGS', textSize: 999 }]), DEFAULT_DISPLAY, 'a bad entry');
});
