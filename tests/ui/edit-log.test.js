import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  EditLog, diffText, applyChange, expandLog, lastInputState,
  initEntry, extraResourceEntry, restoredEntry, tamperEntry, inputEntry,
} from '../../ui/edit-log.js';

const isWellFormed = (s) => s.isWellFormed();

test('diffText gives a change that turns the old text into the new one', () => {
  const cases = [
    ['', ''],
    ['', 'abc'],
    ['abc', ''],
    ['abc', 'abcd'],
    ['abcd', 'abc'],
    ['hello world', 'hello brave world'],
    ['aaaa', 'aaaaa'],          // repeated characters: prefix and suffix overlap
    ['abcabc', 'abc'],
    ['x\ny', 'x\n\ny'],
    ['a😀b', 'a😁b'],          // same high surrogate, different low
    ['😀', '😀😀'],
    ['😀😀', '😀'],
    ['a😀', 'a😀😁'],
    ['😁x', '😀😁x'],          // insertion before a pair sharing a low... different pairs
    ['\uD83D\uDE00\uD83D\uDE00', '\uD83D\uDE00\uD83D\uDE01\uD83D\uDE00'],
    ['<b>hei</b>', '<b>heia</b>'],
  ];
  for (const [prev, next] of cases) {
    const change = diffText(prev, next);
    assert.equal(applyChange(prev, change), next, JSON.stringify([prev, next]));
    assert.ok(isWellFormed(change[2]), 'inserted text well-formed for ' + JSON.stringify([prev, next]));
    assert.ok(change[0] + change[1] <= prev.length);
  }
});

test('diffText keeps an edit small', () => {
  const base = 'x'.repeat(10000);
  const next = base.slice(0, 5000) + 'Ü' + base.slice(5000);
  const [, removed, inserted] = diffText(base, next);
  assert.equal(removed, 0);
  assert.equal(inserted, 'Ü');
});

test('applyChange refuses a change that does not fit', () => {
  for (const change of [[5, 0, 'a'], [0, 4, ''], [-1, 0, ''], [0, 0], 'x', [0.5, 0, '']]) {
    assert.throws(() => applyChange('abc', change));
  }
});

test('the four whole entries keep their fields in order', () => {
  assert.equal(JSON.stringify(initEntry(1)), '{"t":1,"v":"","type":"init"}');
  assert.equal(JSON.stringify(extraResourceEntry(2, 'a.pdf')), '{"t":2,"event":"EXTRA_RESOURCE_ADDED","name":"a.pdf"}');
  assert.equal(JSON.stringify(restoredEntry(3, '2026-02-03T09:05:03.007Z')),
    '{"t":3,"event":"SESSION_RESTORED","restoredFrom":"2026-02-03T09:05:03.007Z"}');
  assert.equal(JSON.stringify(tamperEntry(4)), '{"t":4,"event":"RECOVERY_TAMPER_DETECTED"}');
});

// A pseudo-random editing session: the compact log must expand to exactly the
// full-snapshot log, as JSON text.
function randomSession(seed, steps) {
  let x = seed;
  const rand = (n) => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x % n;
  };
  const pieces = ['a', 'b', ' ', '\n', 'æ', 'Ø', '😀', '😁', 'é', '<', '"', '\\'];
  const log = new EditLog();
  const full = [];
  const add = (entry) => { full.push(entry); log.append(entry); };
  add(initEntry(0));
  let v = '';
  for (let i = 1; i <= steps; i++) {
    if (i % 50 === 0) add(extraResourceEntry(i, 'fil ' + i + '.pdf'));
    const op = rand(3);
    const chars = [...v];
    const at = rand(chars.length + 1);
    if (op === 0 || chars.length === 0) {
      chars.splice(at, 0, pieces[rand(pieces.length)]);
    } else if (op === 1) {
      chars.splice(at, 1 + rand(3));
    } else {
      chars.splice(at, 1, pieces[rand(pieces.length)]);
    }
    v = chars.join('');
    const h = '<div>' + v.replace(/\n/g, '</div><div>') + '</div>';
    full.push(inputEntry(i, v, h, 'insertText'));
    log.appendInput(i, 'insertText', v, h);
  }
  return { log, full };
}

test('a compact log expands to the full-snapshot log, byte for byte', () => {
  for (const seed of [1, 7, 42]) {
    const { log, full } = randomSession(seed, 600);
    assert.equal(JSON.stringify(log.expand()), JSON.stringify(full));
    for (const entry of log.compactEntries()) {
      if (entry.dv) {
        assert.deepEqual(Object.keys(entry), ['t', 'type', 'dv', 'dh']);
        assert.ok(isWellFormed(entry.dv[2]) && isWellFormed(entry.dh[2]));
      }
    }
  }
});

test('the expanded input entry has the keys t, v, h, type in that order', () => {
  const log = new EditLog();
  log.append(initEntry(1));
  log.appendInput(2, 'insertText', 'a', 'a');
  assert.equal(JSON.stringify(log.expand()[1]), '{"t":2,"v":"a","h":"a","type":"insertText"}');
});

test('a restored log continues from the last input entry', () => {
  const { log, full } = randomSession(3, 200);
  const restored = new EditLog();
  restored.replaceWith(JSON.parse(log.toJSON()));
  restored.append(restoredEntry(500, 'stamp'));
  restored.appendInput(501, 'insertText', 'ny tekst', '<b>ny tekst</b>');
  const expected = [...full, restoredEntry(500, 'stamp'), inputEntry(501, 'ny tekst', '<b>ny tekst</b>', 'insertText')];
  assert.equal(JSON.stringify(restored.expand()), JSON.stringify(expected));
});

test('a full-form input entry becomes the base of the next one', () => {
  const entries = [initEntry(1), inputEntry(2, 'abc', 'abc', 'insertText'),
    { t: 3, type: 'insertText', dv: [3, 0, 'd'], dh: [3, 0, 'd'] }];
  assert.deepEqual(expandLog(entries)[2], inputEntry(3, 'abcd', 'abcd', 'insertText'));
  assert.deepEqual(lastInputState(entries), { v: 'abcd', h: 'abcd' });
});

test('a restored log that does not replay makes the next entry a full snapshot', () => {
  const log = new EditLog();
  log.replaceWith([initEntry(1), { t: 2, type: 'insertText', dv: [9, 0, 'x'], dh: [0, 0, 'x'] }]);
  const entry = log.appendInput(3, 'insertText', 'hei', '<i>hei</i>');
  assert.deepEqual(entry, inputEntry(3, 'hei', '<i>hei</i>', 'insertText'));
  log.appendInput(4, 'insertText', 'heia', '<i>heia</i>');
  const tail = expandLog(log.compactEntries().slice(2));
  assert.deepEqual(tail[1], inputEntry(4, 'heia', '<i>heia</i>', 'insertText'));
});

test('the serialised log grows without being rebuilt', () => {
  const log = new EditLog();
  log.append(initEntry(1));
  const before = log.toJSON();
  log.appendInput(2, 'insertText', 'a', 'a');
  assert.ok(log.toJSON().startsWith(before.slice(0, -1) + ','));
  assert.equal(log.length, 2);
  assert.equal(new EditLog().toJSON(), '[]');
});
