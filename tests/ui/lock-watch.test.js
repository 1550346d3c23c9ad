import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LockWatch, KEYBOARD_RETRY_MS } from '../../ui/lock-watch.js';

// A class list that only knows `hidden`.
function element() {
  const classes = new Set(['hidden']);
  return {
    classList: {
      add: (c) => classes.add(c),
      remove: (c) => classes.delete(c),
      toggle: (c, on) => (on ? classes.add(c) : classes.delete(c)),
    },
    get shown() { return !classes.has('hidden'); },
  };
}

function rig({ begins = [{ keyboardHeld: false }], end = { open: [], syntheticKeys: 0 } } = {}) {
  const listeners = [];
  const entries = [];
  const steps = [];
  let clock = 1000;
  const queue = [...begins];
  const watch = new LockWatch({
    win: { addEventListener: (name, fn) => listeners.push([name, fn]) },
    lock: {
      begin: async (args) => { steps.push(['begin', args]); return queue.length > 1 ? queue.shift() : queue[0]; },
      end: async () => { steps.push('end'); return end; },
    },
    notice: element(),
    keyboardNotice: element(),
    appendEntry: (entry) => entries.push(entry),
    now: () => clock,
    wait: async (ms) => { steps.push(['wait', ms, watch.keyboardNotice.shown]); clock += ms; },
  });
  watch.attach();
  const hear = (detail) => {
    for (const [name, fn] of listeners) if (name === 'tavlio-lock') fn({ detail });
  };
  return { watch, entries, steps, hear, tick: (ms) => { clock += ms; } };
}

const ENV = { monitors: [{ x: 0, y: 0, width: 1280, height: 800 }], virtualised: 'kvm', otherWindows: ['XTerm'] };

test('a session start records the environment, in the agreed field order', async () => {
  const { watch, entries } = rig({ begins: [{ keyboardHeld: false, environment: ENV }] });
  await watch.begin();
  assert.equal(JSON.stringify(entries), '[{"t":1000,"event":"LOCK_ENVIRONMENT","monitors":[{"x":0,"y":0,"width":1280,' +
    '"height":800}],"virtualised":"kvm","otherWindows":["XTerm"]}]');
});

test('while another program holds the keyboard the start waits, says so, and records how long', async () => {
  const { watch, entries, steps } = rig({ begins: [{ keyboardHeld: true }, { keyboardHeld: true }, { keyboardHeld: false, environment: ENV }] });
  await watch.begin();
  assert.deepEqual(steps.filter((s) => s[0] === 'wait'), [['wait', KEYBOARD_RETRY_MS, true], ['wait', KEYBOARD_RETRY_MS, true]]);
  assert.equal(watch.keyboardNotice.shown, false, 'the notice goes when the keyboard is ours');
  assert.deepEqual(entries.map((e) => [e.event, e.kind, e.ms]), [
    ['LOCK_INCIDENT', 'keyboard_held_at_start', 2 * KEYBOARD_RETRY_MS],
    ['LOCK_ENVIRONMENT', undefined, undefined],
  ]);
});

test('incidents and synthetic keys reach the log only while the session runs', async () => {
  const { watch, entries, hear, tick } = rig();
  hear({ incident: { kind: 'covered', ms: 40 } });
  hear({ synthetic: { keys: 1, first: true } });
  assert.deepEqual(entries, [], 'nothing before "Start"');
  await watch.begin();
  tick(5);
  hear({ incident: { kind: 'grab_lost', ms: 120, device: 'pointer' } });
  hear({ incident: { kind: 'close_refused', ms: 0 } });
  hear({ synthetic: { keys: 1, first: true } });
  hear({ synthetic: { keys: 37, first: false } });
  hear({ incident: { kind: '', ms: 3 } });
  hear({ synthetic: { keys: 0, first: false } });
  assert.equal(entries.map((e) => JSON.stringify(e)).join('\n'), [
    '{"t":1005,"event":"LOCK_INCIDENT","kind":"grab_lost","ms":120,"device":"pointer"}',
    '{"t":1005,"event":"LOCK_INCIDENT","kind":"close_refused","ms":0}',
    '{"t":1005,"event":"SYNTHETIC_INPUT","keys":1,"first":true}',
    '{"t":1005,"event":"SYNTHETIC_INPUT","keys":37,"first":false}',
  ].join('\n'));
});

test('the notice follows the host whatever the screen', () => {
  const { watch, hear } = rig();
  hear({ notice: true });
  assert.equal(watch.notice.shown, true);
  hear({ notice: false });
  assert.equal(watch.notice.shown, false);
});

test('at delivery what is still open is written as open, with the keys of the unfinished minute', async () => {
  const { watch, entries, hear } = rig({ end: { open: [{ kind: 'grab_lost', ms: 900, device: 'keyboard' }, { kind: 'covered', ms: 20 }], syntheticKeys: 4 } });
  await watch.begin();
  await watch.end();
  hear({ incident: { kind: 'covered', ms: 30 } });
  assert.equal(entries.map((e) => JSON.stringify(e)).join('\n'), [
    '{"t":1000,"event":"LOCK_INCIDENT","kind":"grab_lost","ms":900,"open":true,"device":"keyboard"}',
    '{"t":1000,"event":"LOCK_INCIDENT","kind":"covered","ms":20,"open":true}',
    '{"t":1000,"event":"SYNTHETIC_INPUT","keys":4,"first":false}',
  ].join('\n'));
});

test('a second click on "Start" while waiting for the keyboard does not start a second wait', async () => {
  const { watch, steps } = rig({ begins: [{ keyboardHeld: true }, { keyboardHeld: false }] });
  await Promise.all([watch.begin(), watch.begin()]);
  assert.equal(steps.filter((s) => s[0] === 'begin').length, 2, 'one asking loop: held, then free');
});
