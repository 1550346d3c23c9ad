import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EditLog, initEntry, extraResourceEntry, applyChange } from '../../ui/edit-log.js';
import { RecoveryWriter, snapshotOf, wholePayload, changeText, BASE_MISMATCH } from '../../ui/recovery-writer.js';
import { payloadText } from '../../ui/workspace-rules.js';

// The host's side, as the journal applies a change: every member is JSON text
// kept as sent; htmlContent's JSON text takes the splice; log entries are added.
function applyToPayload(payloadParts, change) {
  const c = JSON.parse(change);
  const raw = (key) => {
    // The member's exact text in the change (the page wrote it; JSON.stringify gives it back).
    return JSON.stringify(c[key]);
  };
  const next = { ...payloadParts };
  if ('diffLog' in c) {
    const added = change.slice(change.indexOf('"diffLog":[') + 11, change.indexOf('"diffLog":[') + 11 +
      JSON.stringify(c.diffLog).length - 2);
    next.log = next.log ? next.log + ',' + added : added;
  }
  if ('htmlContent' in c) next.html = applyChange(next.html, c.htmlContent);
  for (const key of ['name', 'timestamp', 'language', 'pdfNames']) if (key in c) next[key] = raw(key);
  return next;
}
function partsOf(snapshot) {
  return {
    name: JSON.stringify(snapshot.name), html: JSON.stringify(snapshot.htmlContent),
    log: snapshot.log.pieces.slice(0, snapshot.logCount).join(','), timestamp: JSON.stringify(snapshot.timestamp),
    language: JSON.stringify(snapshot.language), pdfNames: JSON.stringify(snapshot.pdfNames),
  };
}
function joinParts(p) {
  return '{"name":' + p.name + ',"htmlContent":' + p.html + ',"diffLog":[' + p.log + '],"timestamp":' + p.timestamp +
    ',"language":' + p.language + ',"pdfNames":' + p.pdfNames + '}';
}

// A session as the workspace saves it: text typed, a name, a file added.
function session() {
  const log = new EditLog();
  log.append(initEntry(1));
  const state = { name: 'Kari', htmlContent: '', language: 'nb', pdfNames: [], clock: Date.UTC(2026, 1, 3, 9, 5, 3, 7) };
  return {
    log,
    state,
    type(text) {
      state.htmlContent += text;
      log.appendInput(++state.clock, 'insertText', state.htmlContent, state.htmlContent);
    },
    snapshot() {
      state.clock += 3;
      return snapshotOf({ ...state, log, timestamp: new Date(state.clock).toISOString() });
    },
  };
}

test('the whole payload is the payload text the workspace defines', () => {
  const s = session();
  s.type('Hei «på» deg\\ "😀"');
  const snap = s.snapshot();
  assert.equal(wholePayload(snap), payloadText({
    name: 'Kari', htmlContent: 'Hei «på» deg\\ "😀"', logJson: s.log.toJSON(), timestamp: snap.timestamp,
    language: 'nb', pdfNames: [],
  }));
});

test('each change, applied to the saved payload, gives the whole payload of the moment', () => {
  const s = session();
  let saved = s.snapshot();
  let parts = partsOf(saved);
  const steps = [
    () => s.type('Det var '),
    () => s.type('"sitat" og \\ og 😀 og <b>'),
    () => { s.state.name = 'Kari Nordmann'; },
    () => { s.state.language = 'nn'; s.type('\n'); },
    () => { s.state.pdfNames.push('oppgave.pdf'); s.log.append(extraResourceEntry(9, 'oppgave.pdf')); },
    () => { s.state.htmlContent = s.state.htmlContent.slice(3); s.log.appendInput(10, 'deleteContentBackward', 'x', 'x'); },
    () => {}, // nothing but the time
  ];
  for (const step of steps) {
    step();
    const next = s.snapshot();
    const change = changeText(saved, next);
    assert.doesNotThrow(() => JSON.parse(change));
    assert.ok(!change.includes('\n'));
    parts = applyToPayload(parts, change);
    assert.equal(joinParts(parts), wholePayload(next));
    saved = next;
  }
  // Only what changed travels.
  const quiet = s.snapshot();
  assert.equal(changeText(saved, quiet), '{"timestamp":' + JSON.stringify(quiet.timestamp) + '}');
});

// A bridge whose answers are scripted per command.
function bridge(script = {}) {
  const calls = [];
  const invoke = async (cmd, args) => {
    calls.push({ cmd, args });
    const answer = (script[cmd] || []).shift();
    if (answer instanceof Error) throw answer.message;
    return null;
  };
  return { calls, invoke };
}

test('the first save is whole, the next ones are changes named by the saved timestamp', async () => {
  const s = session();
  const b = bridge();
  const logs = [];
  const writer = new RecoveryWriter({ invoke: b.invoke, log: (m) => logs.push(m) });
  const first = s.snapshot();
  await writer.save(first);
  s.type('a');
  const second = s.snapshot();
  await writer.save(second);
  assert.deepEqual(b.calls.map((c) => c.cmd), ['save_recovery', 'append_recovery']);
  assert.equal(b.calls[0].args.data, wholePayload(first));
  assert.equal(b.calls[1].args.base, first.timestamp);
  assert.equal(b.calls[1].args.change, changeText(first, second));
  assert.deepEqual(logs, []);
});

test('a change the host cannot take is saved whole at once; nothing is skipped', async () => {
  const cases = [
    { label: 'base mismatch', error: BASE_MISMATCH, logged: [] },
    { label: 'disk error', error: 'could not write x: No space left on device',
      logged: ['[Recovery] Change not saved, saving whole: could not write x: No space left on device'] },
  ];
  for (const c of cases) {
    const s = session();
    const b = bridge({ append_recovery: [new Error(c.error)] });
    const logs = [];
    const writer = new RecoveryWriter({ invoke: b.invoke, log: (m) => logs.push(m) });
    await writer.save(s.snapshot());
    s.type('abc');
    const next = s.snapshot();
    await writer.save(next);
    assert.deepEqual(b.calls.map((x) => x.cmd), ['save_recovery', 'append_recovery', 'save_recovery'], c.label);
    assert.equal(b.calls[2].args.data, wholePayload(next), c.label);
    assert.deepEqual(logs, c.logged, c.label);
  }
});

test('when the whole save fails too, the save fails and the next one is whole again', async () => {
  const s = session();
  const b = bridge({ save_recovery: [null, new Error('disk gone'), new Error('disk gone')],
    append_recovery: [new Error(BASE_MISMATCH)] });
  const writer = new RecoveryWriter({ invoke: b.invoke, log: () => {} });
  await writer.save(s.snapshot());
  s.type('a');
  await assert.rejects(writer.save(s.snapshot()), (e) => e === 'disk gone');
  s.type('b');
  await assert.rejects(writer.save(s.snapshot()));
  s.type('c');
  const last = s.snapshot();
  await writer.save(last);
  assert.deepEqual(b.calls.map((x) => x.cmd),
    ['save_recovery', 'append_recovery', 'save_recovery', 'save_recovery', 'save_recovery']);
  assert.equal(b.calls.at(-1).args.data, wholePayload(last));
});

test('a log replaced by a restore makes the next save whole', async () => {
  const s = session();
  const b = bridge();
  const writer = new RecoveryWriter({ invoke: b.invoke, log: () => {} });
  await writer.save(s.snapshot());
  s.log.replaceWith([initEntry(5)]);
  await writer.save(s.snapshot());
  assert.deepEqual(b.calls.map((x) => x.cmd), ['save_recovery', 'save_recovery']);
});
