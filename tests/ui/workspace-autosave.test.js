import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SaveScheduler, startAutoSave, saveAfterStart } from '../../ui/autosave.js';

// A scheduler whose deferred runs and sends are driven by hand.
function harness({ canSave = () => true } = {}) {
  const deferred = [];
  const sends = [];
  const logs = [];
  let version = 0;
  const saver = new SaveScheduler({
    canSave,
    buildPayload: () => 'state ' + version,
    send: (text) => new Promise((resolve, reject) => sends.push({ text, resolve, reject })),
    log: (msg) => logs.push(msg),
    defer: (fn) => deferred.push(fn),
  });
  const runDeferred = () => { while (deferred.length) deferred.shift()(); };
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  return { saver, deferred, sends, logs, runDeferred, settle, change: () => { version++; } };
}

test('one save in flight; requests meanwhile give exactly one follow-up with the latest state', async () => {
  const h = harness();
  h.saver.request();
  h.saver.request();
  h.runDeferred();
  await h.settle();
  assert.equal(h.sends.length, 1);
  assert.equal(h.sends[0].text, 'state 0');
  for (let i = 0; i < 5; i++) { h.change(); h.saver.request(); }
  h.runDeferred();
  await h.settle();
  assert.equal(h.sends.length, 1, 'nothing sent while one is in flight');
  h.sends[0].resolve();
  await h.settle();
  h.runDeferred();
  await h.settle();
  assert.equal(h.sends.length, 2);
  assert.equal(h.sends[1].text, 'state 5');
  h.sends[1].resolve();
  await h.settle();
  h.runDeferred();
  assert.equal(h.sends.length, 2, 'no further save without a request');
});

test('a failed save is logged and the follow-up still runs', async () => {
  const h = harness();
  h.saver.request();
  h.runDeferred();
  await h.settle();
  h.change();
  h.saver.request();
  h.sends[0].reject('Permission denied');
  await h.settle();
  h.runDeferred();
  await h.settle();
  assert.deepEqual(h.logs, ['[Recovery] Failed to save: Permission denied']);
  assert.equal(h.sends[1].text, 'state 1');
});

test('nothing is saved while the gate is closed or after stop', async () => {
  let open = false;
  const h = harness({ canSave: () => open });
  h.saver.request();
  h.runDeferred();
  await h.settle();
  assert.equal(h.sends.length, 0);
  open = true;
  h.saver.request();
  h.runDeferred();
  await h.settle();
  assert.equal(h.sends.length, 1);
  h.saver.request();
  h.saver.stop();
  h.sends[0].resolve();
  await h.settle();
  h.runDeferred();
  h.saver.request();
  h.runDeferred();
  await h.settle();
  assert.equal(h.sends.length, 1, 'no save after stop, not even a follow-up');
});

test('a queued save that finds the gate closed when it runs sends nothing', async () => {
  let open = true;
  const h = harness({ canSave: () => open });
  h.saver.request();
  open = false;
  h.runDeferred();
  await h.settle();
  assert.equal(h.sends.length, 0);
});

test('each save reports whether it succeeded, so the notice shows until one does', async () => {
  const reports = [];
  const deferred = [];
  const sends = [];
  const saver = new SaveScheduler({
    canSave: () => true,
    buildPayload: () => 'state',
    send: () => new Promise((resolve, reject) => sends.push({ resolve, reject })),
    log: () => {},
    report: (ok) => reports.push(ok),
    defer: (fn) => deferred.push(fn),
  });
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  for (const outcome of ['fail', 'fail', 'ok']) {
    saver.request();
    while (deferred.length) deferred.shift()();
    await settle();
    if (outcome === 'ok') sends.at(-1).resolve();
    else sends.at(-1).reject('No space left on device');
    await settle();
  }
  assert.deepEqual(reports, [false, false, true]);
});

test('the save cadence: every 5 s from page start until delivery, and once 1 s after the session starts', (t) => {
  t.mock.timers.enable({ apis: ['setInterval', 'setTimeout', 'Date'], now: 0 });
  const saves = [];
  let delivered = false;
  const advance = (ms) => t.mock.timers.tick(ms);
  startAutoSave({ request: () => saves.push(Date.now()), isDelivered: () => delivered });
  const cases = [
    // ms to advance, saves expected so far (at these times since page start)
    [4999, []],
    [1, [5000]],
    [5000, [5000, 10000]],
    [5000, [5000, 10000, 15000]],
  ];
  for (const [ms, expected] of cases) {
    advance(ms);
    assert.deepEqual(saves, expected, `after ${Date.now()} ms`);
  }
  saveAfterStart(() => saves.push('start ' + Date.now()));
  advance(999);
  assert.equal(saves.length, 3, 'not before 1 s after the start');
  advance(1);
  assert.deepEqual(saves.slice(3), ['start 16000']);
  delivered = true;
  for (let i = 0; i < 4; i++) advance(5000);
  assert.equal(saves.length, 4, 'no timed save after a delivery');
});
