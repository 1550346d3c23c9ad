import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyGuard } from '../../ui/page-guards.js';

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
