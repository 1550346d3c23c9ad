import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installPageGuards, keyGuard } from '../../ui/page-guards.js';

function press(init) {
  let prevented = false;
  const event = { altKey: false, metaKey: false, ctrlKey: false, shiftKey: false, ...init, preventDefault: () => { prevented = true; } };
  keyGuard(event, { log: () => {}, closeDictionaryPanel: () => {} });
  return prevented;
}

test('the window switcher keys that reach the page under the lock move no focus; Tab still does', () => {
  const cases = [
    [{ key: 'Tab', altKey: true }, true],
    [{ key: 'Tab', altKey: true, shiftKey: true }, true],
    [{ key: 'Tab', metaKey: true }, true],
    [{ key: 'Tab' }, false],
    [{ key: 'Tab', shiftKey: true }, false],
  ];
  for (const [init, prevented] of cases) assert.equal(press(init), prevented, JSON.stringify(init));
});

test('outside text is refused the same way whether pasted or dropped, and typing is not', async () => {
  const { JSDOM } = await import('jsdom');
  const { window } = new JSDOM('<!doctype html><div id="editor" contenteditable="true"></div><input id="search">');
  const doc = window.document;
  const seen = [];
  globalThis.MutationObserver = window.MutationObserver;
  const observer = installPageGuards(doc, window, {
    log: (line) => seen.push(['log', line]),
    alert: (message) => seen.push(['alert', message]),
    closeDictionaryPanel: () => {},
    writingLanguage: () => 'nb',
    refused: (via) => seen.push(['refused', via]),
  });
  const reachedEditor = [];
  for (const type of ['paste', 'drop', 'beforeinput']) doc.getElementById('editor').addEventListener(type, (e) => reachedEditor.push(e.type));

  const cases = [
    // [what, event, target, refused, reaches the editor's own listeners, lines]
    ['a paste into the editor', new window.Event('paste', { bubbles: true, cancelable: true }), 'editor', true, false, 2],
    ['a drop into the editor', new window.Event('drop', { bubbles: true, cancelable: true }), 'editor', true, false, 2],
    ['a drop into the search field', new window.Event('drop', { bubbles: true, cancelable: true }), 'search', true, false, 2],
    ['dropped text as an input', new window.InputEvent('beforeinput', { inputType: 'insertFromDrop', bubbles: true, cancelable: true }), 'editor', true, true, 0],
    ['the drag source removed', new window.InputEvent('beforeinput', { inputType: 'deleteByDrag', bubbles: true, cancelable: true }), 'editor', true, true, 0],
    ['pasted text as an input', new window.InputEvent('beforeinput', { inputType: 'insertFromPaste', bubbles: true, cancelable: true }), 'editor', true, true, 0],
    ['typed text', new window.InputEvent('beforeinput', { inputType: 'insertText', bubbles: true, cancelable: true }), 'editor', false, true, 0],
  ];
  for (const [what, event, target, refused, reaches, lines] of cases) {
    seen.length = 0;
    reachedEditor.length = 0;
    doc.getElementById(target).dispatchEvent(event);
    assert.equal(event.defaultPrevented, refused, what);
    if (target === 'editor') assert.equal(reachedEditor.length > 0, reaches, what);
    const expected = lines ? [['log', 'Security: Blocked paste attempt'], ['alert', 'Liming er ikke tillatt.'], ['refused', event.type]] : [];
    assert.deepEqual(seen, expected, what);
  }
  observer.disconnect();
  delete globalThis.MutationObserver;
  window.close();
});
