// Working without a mouse: the shortcut table, arrow movement, and the focus
// moving into and back out of the page's layers, on the real document
// (ui/index.html in jsdom).
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { JSDOM } from 'jsdom';
import { UI_DIR } from './helpers/page.js';
import { shortcutAction, movedIndex, installKeyboard, SHORTCUT_HELP } from '../../ui/keyboard.js';
import { DisplaySettings } from '../../ui/display-settings.js';
import { markingStep } from '../../ui/pdf-text-marking.js';

const INDEX_HTML = readFileSync(path.join(UI_DIR, 'index.html'), 'utf8');
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

test('marking a document\'s text: what each key press asks for, and what it leaves to scrolling', () => {
  const extend = (direction, granularity) => ({ extend: true, direction, granularity });
  const cases = [
    [{ key: 'ArrowRight', shiftKey: true }, extend('forward', 'character')],
    [{ key: 'ArrowLeft', shiftKey: true }, extend('backward', 'character')],
    [{ key: 'ArrowRight', shiftKey: true, ctrlKey: true }, extend('forward', 'word')],
    [{ key: 'ArrowLeft', shiftKey: true, ctrlKey: true }, extend('backward', 'word')],
    [{ key: 'ArrowDown', shiftKey: true }, extend('forward', 'line')],
    [{ key: 'ArrowUp', shiftKey: true }, extend('backward', 'line')],
    [{ key: 'End', shiftKey: true }, extend('forward', 'lineboundary')],
    [{ key: 'Home', shiftKey: true }, extend('backward', 'lineboundary')],
    [{ key: 'ArrowRight', ctrlKey: true }, { word: 'forward' }],
    [{ key: 'ArrowLeft', ctrlKey: true }, { word: 'backward' }],
    // the arrow and page keys alone scroll the pages; Alt+L reads; other combinations are no marking
    [{ key: 'ArrowDown' }, null],
    [{ key: 'ArrowRight' }, null],
    [{ key: 'PageDown', shiftKey: true }, null],
    [{ key: 'ArrowDown', ctrlKey: true }, null],
    [{ key: 'ArrowDown', ctrlKey: true, shiftKey: true }, null],
    [{ key: 'ArrowRight', altKey: true, shiftKey: true }, null],
    [{ key: 'l', altKey: true }, null],
  ];
  for (const [event, expected] of cases) assert.deepEqual(markingStep(event), expected, JSON.stringify(event));
});

test('shortcuts: what each key press asks for, and what it leaves to the editor', () => {
  const cases = [
    [{ key: '+', ctrlKey: true }, 'text-larger'],
    [{ key: '=', ctrlKey: true }, 'text-larger'],
    [{ key: 'Add', ctrlKey: true }, 'text-larger'],
    [{ key: '-', ctrlKey: true }, 'text-smaller'],
    [{ key: '0', ctrlKey: true }, 'text-reset'],
    [{ key: 'o', altKey: true }, 'dictionary'],
    [{ key: 'ø', code: 'KeyO', altKey: true }, 'dictionary'],
    [{ key: 'R', altKey: true }, 'resources'],
    [{ key: 'l', altKey: true }, 'read-aloud'],
    [{ key: 'k', altKey: true }, 'high-contrast'],
    [{ key: 'F1' }, 'help'],
    [{ key: 'F6' }, 'next-region'],
    [{ key: 'F6', shiftKey: true }, 'previous-region'],
    // The editor's own formatting, typing, and combinations nobody asked for.
    [{ key: 'b', ctrlKey: true }, null],
    [{ key: 'o' }, null],
    [{ key: 'o', altKey: true, shiftKey: true }, null],
    [{ key: 'o', altKey: true, ctrlKey: true }, null],
    [{ key: 'F6', altKey: true }, null],
    [{ key: 'Escape' }, null],
  ];
  for (const [event, expected] of cases) assert.equal(shortcutAction(event), expected, JSON.stringify(event));
});

test('arrow, Home and End moves wrap at both ends; other keys do not move', () => {
  const cases = [
    [5, 0, 'ArrowRight', 1], [5, 4, 'ArrowRight', 0], [5, 0, 'ArrowLeft', 4], [5, 3, 'ArrowUp', 2],
    [5, 2, 'Home', 0], [5, 2, 'End', 4], [5, -1, 'ArrowRight', 0], [5, -1, 'ArrowLeft', 4],
    [5, 2, 'Enter', null], [0, 0, 'ArrowRight', null],
  ];
  for (const [count, index, key, expected] of cases) assert.equal(movedIndex(count, index, key), expected, `${count} ${index} ${key}`);
});

function memoryStorage() {
  const items = new Map();
  return { getItem: (key) => items.get(key) ?? null, setItem: (key, value) => items.set(key, String(value)), items };
}

// The real document with the keyboard installed. jsdom lays nothing out, so
// every element not in a hidden layer counts as shown.
function openPage({ screen = 'writing' } = {}) {
  const dom = new JSDOM(INDEX_HTML, { pretendToBeVisual: true });
  const { window: win } = dom;
  const doc = win.document;
  win.Element.prototype.getClientRects = function () { return [{ width: 1, height: 1 }]; };
  if (screen === 'writing') {
    doc.getElementById('prep-screen').classList.add('hidden');
    doc.getElementById('writing-screen').classList.remove('hidden');
  }
  const display = new DisplaySettings({ doc, storage: memoryStorage(), log: () => {} });
  display.attach();
  const keyboard = installKeyboard({ doc, win, display, log: () => {} });
  const byId = (id) => doc.getElementById(id);
  const key = (target, init) => {
    const event = new win.KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };
  return { win, doc, byId, key, keyboard, display, active: () => doc.activeElement };
}

test('a fresh start puts the focus in the name field', () => {
  const page = openPage({ screen: 'prep' });
  assert.equal(page.active().id, 'student-name');
});

test('the toolbar: arrows move along the shown buttons and wrap; the speed slider keeps its arrows', () => {
  const page = openPage();
  const first = page.byId('toggle-oppgave-btn');
  first.focus();
  assert.equal(page.key(first, { key: 'ArrowRight' }), true);
  assert.equal(page.active().dataset.cmd, 'bold');
  page.key(page.active(), { key: 'ArrowLeft' });
  assert.equal(page.active(), first);
  page.key(first, { key: 'ArrowLeft' });
  assert.equal(page.active().id, 'keyboard-help-btn', 'from the first to the last');
  page.key(page.active(), { key: 'Home' });
  assert.equal(page.active(), first);
  // Read-aloud hidden: its controls are skipped; shown, the slider keeps its own arrows.
  page.byId('tts-inline-controls').classList.remove('hidden');
  const slider = page.byId('tts-speed');
  slider.focus();
  assert.equal(page.key(slider, { key: 'ArrowRight' }), false);
  assert.equal(page.active(), slider);
});

test('F6 moves between the shown areas in order and round; the editor stands for the text area', () => {
  const page = openPage();
  page.byId('editor').focus();
  const order = [];
  for (let i = 0; i < 4; i++) {
    page.key(page.active(), { key: 'F6' });
    order.push(page.active().id || page.active().dataset.cmd || page.active().className);
  }
  assert.deepEqual(order, ['language-select', 'toggle-oppgave-btn', 'editor', 'language-select']);
  page.byId('ordbok-panel').classList.remove('hidden');
  page.key(page.active(), { key: 'F6', shiftKey: true });
  assert.equal(page.active().id, 'ordbok-settings-toggle', 'backwards from the header reaches the dictionary panel');
});

test('the shortcut list opens with F1 and closes with Escape, giving the focus back to its button', () => {
  const page = openPage();
  const items = [...page.byId('keyboard-help-list').querySelectorAll('li')].map((li) => li.textContent);
  assert.equal(items.length, SHORTCUT_HELP.length);
  assert.ok(items.includes('Alt+O: Vis eller skjul ordboken'));
  page.byId('editor').focus();
  assert.equal(page.key(page.active(), { key: 'F1' }), true);
  assert.equal(page.byId('keyboard-help').classList.contains('hidden'), false);
  assert.equal(page.active().id, 'keyboard-help');
  page.key(page.active(), { key: 'Escape' });
  assert.equal(page.byId('keyboard-help').classList.contains('hidden'), true);
  assert.equal(page.active().id, 'keyboard-help-btn');
});

test('the delivery dialog takes the focus, shuts the writing screen off, and Escape goes back to it', async () => {
  const page = openPage();
  const exportButton = page.byId('export-btn');
  let cancelled = 0;
  page.byId('cancel-delivery').addEventListener('click', () => {
    cancelled++;
    page.byId('delivery-overlay').classList.add('hidden');
  });
  exportButton.focus();
  page.byId('delivery-overlay').classList.remove('hidden');
  await tick();
  assert.equal(page.active().id, 'cancel-delivery');
  assert.equal(page.byId('writing-screen').inert, true);
  // Shortcuts of the writing screen wait while the dialog is open.
  assert.equal(page.key(page.active(), { key: 'o', altKey: true }), false);
  page.key(page.active(), { key: 'Escape' });
  await tick();
  assert.equal(cancelled, 1);
  assert.equal(page.byId('writing-screen').inert, false);
  assert.equal(page.active(), exportButton);
});

test('Escape does not cancel a delivery under way', async () => {
  const page = openPage();
  let cancelled = 0;
  page.byId('cancel-delivery').addEventListener('click', () => { cancelled++; });
  page.byId('delivery-overlay').classList.remove('hidden');
  await tick();
  page.byId('confirm-delivery').disabled = true;
  page.key(page.active(), { key: 'Escape' });
  assert.equal(cancelled, 0);
});

test('closing a panel that holds the focus gives it back to where the student came from', async () => {
  const page = openPage();
  const opener = page.byId('ordbok-btn');
  opener.focus();
  const panel = page.byId('ordbok-panel');
  panel.classList.remove('hidden');
  page.byId('ordbok-input').focus();
  await tick();
  assert.equal(opener.getAttribute('aria-expanded'), 'true');
  panel.classList.add('hidden');
  await tick();
  assert.equal(page.active(), opener, 'back to the button, not just anywhere');
  assert.equal(opener.getAttribute('aria-expanded'), 'false');
  // A panel closed while the focus is elsewhere leaves the focus alone.
  panel.classList.remove('hidden');
  page.byId('editor').focus();
  panel.classList.add('hidden');
  await tick();
  assert.equal(page.active().id, 'editor');
});

test('the success screen takes the focus to its one button', async () => {
  const page = openPage();
  page.byId('editor').focus();
  page.byId('writing-screen').classList.add('hidden');
  page.byId('success-screen').classList.remove('hidden');
  await tick();
  assert.equal(page.active().id, 'final-quit-btn');
});

test('a marked name field is announced as invalid, and no longer once it is fixed', async () => {
  const page = openPage({ screen: 'prep' });
  const name = page.byId('student-name');
  name.classList.add('input-error');
  await tick();
  assert.equal(name.getAttribute('aria-invalid'), 'true');
  name.classList.remove('input-error');
  await tick();
  assert.equal(name.hasAttribute('aria-invalid'), false);
});

test('text size and contrast shortcuts work on every screen', () => {
  const page = openPage({ screen: 'prep' });
  const root = page.doc.documentElement;
  assert.equal(page.key(page.active(), { key: '+', ctrlKey: true }), true);
  assert.equal(root.style.zoom, '1.25');
  page.key(page.active(), { key: 'k', altKey: true });
  assert.equal(root.classList.contains('high-contrast'), true);
  page.key(page.active(), { key: '0', ctrlKey: true });
  assert.equal(root.style.zoom, '');
  // The writing screen's own shortcuts do nothing here.
  assert.equal(page.key(page.active(), { key: 'F1' }), false);
});
