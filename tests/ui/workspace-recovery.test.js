import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkRecovery, TAMPER_MESSAGE, DISCARD_QUESTION, SET_ASIDE_MESSAGE } from '../../ui/recovery.js';

// Runs the check against canned host answers and dialog answers; records
// every step in order.
async function run({ loads, answers = [], bridge = true, setAside }) {
  const steps = [];
  const loadQueue = [...loads];
  const answerQueue = [...answers];
  await checkRecovery({
    invoke: bridge ? async (cmd) => {
      steps.push(cmd);
      if (cmd === 'load_recovery') {
        const next = loadQueue.shift();
        if (next && next.error !== undefined) throw next.error;
        return next;
      }
      return null;
    } : null,
    ask: async (message, options) => { steps.push(['ask', message, options]); return answerQueue.shift(); },
    message: async (message, options) => { steps.push(['message', message, options]); },
    wait: async (ms) => { steps.push('wait ' + ms); },
    timeOfDay: () => '10:15:00',
    restore: async (payload) => { steps.push(['restore', payload.name]); },
    discard: async () => { steps.push('discard'); },
    tamper: () => steps.push('tamper'),
    endCheck: () => steps.push('end'),
    ...(setAside ? {
      setAside: async () => { steps.push('recovery_set_aside'); return setAside; },
      recordSetAside: (reason) => steps.push(['record', reason]),
    } : {}),
  });
  return steps;
}

const payload = (html) => JSON.stringify({ name: 'Kari', htmlContent: html, timestamp: '2026-02-03T09:05:03.007Z' });

test('without the bridge the check ends at once', async () => {
  assert.deepEqual(await run({ loads: [], bridge: false }), ['end']);
});

test('nothing to restore: no question, the gate opens', async () => {
  const cases = [{ error: 'No recovery file' }, { error: 'Invalid payload format' }, 'not json', payload(''),
    JSON.stringify([1]), JSON.stringify({ htmlContent: 5 })];
  for (const load of cases) {
    assert.deepEqual(await run({ loads: [load] }), ['wait 500', 'load_recovery', 'end'], JSON.stringify(load));
  }
});

test('a line break alone is an interrupted session and is offered', async () => {
  const steps = await run({ loads: [payload('<br>')], answers: [true] });
  const ask = steps.find((s) => s[0] === 'ask');
  assert.equal(ask[1], 'En uavbrutt skriveøkt fra kl. 10:15:00 ble funnet.\nVil du gjenopprette arbeidet ditt?');
  assert.deepEqual(ask[2], { title: 'Gjenoppretting', kind: 'info', okLabel: 'Gjenopprett', cancelLabel: 'Start på nytt' });
  assert.deepEqual(steps.slice(-2), [['restore', 'Kari'], 'end']);
});

test('"Start på nytt", "Gå tilbake" asks again after a new wait; then the discard', async () => {
  const steps = await run({ loads: [payload('x'), payload('x')], answers: [false, false, false, true] });
  const names = steps.map((s) => (Array.isArray(s) ? s[0] + (s[0] === 'ask' ? ':' + s[2].okLabel : '') : s));
  assert.deepEqual(names, [
    'wait 500', 'load_recovery', 'ask:Gjenopprett', 'ask:Ja, start på nytt',
    'wait 500', 'load_recovery', 'ask:Gjenopprett', 'ask:Ja, start på nytt', 'discard', 'end',
  ]);
  const confirm = steps.find((s) => s[0] === 'ask' && s[2].okLabel === 'Ja, start på nytt');
  assert.equal(confirm[1], DISCARD_QUESTION);
  assert.deepEqual(confirm[2], { title: 'Bekreft sletting', kind: 'warning', okLabel: 'Ja, start på nytt', cancelLabel: 'Gå tilbake' });
});

test('a tampered file: message first, then the tamper entry, then clear_recovery', async () => {
  const steps = await run({ loads: [{ error: 'TAMPERED' }] });
  assert.deepEqual(steps, [
    'wait 500', 'load_recovery',
    ['message', TAMPER_MESSAGE, { title: 'Sikkerhetsbrudd', kind: 'error' }],
    'tamper', 'clear_recovery', 'end',
  ]);
  assert.ok(TAMPER_MESSAGE.endsWith('sikkerhetshensyn.\n\nEn hendelse er logget.'));
});

test('a restore that throws still opens the gate', async () => {
  const steps = [];
  await assert.rejects(checkRecovery({
    invoke: async () => payload('x'),
    ask: async () => true,
    message: async () => {},
    wait: async () => {},
    timeOfDay: () => '',
    restore: async () => { throw new Error('boom'); },
    discard: async () => {},
    tamper: () => {},
    endCheck: () => steps.push('end'),
  }));
  assert.deepEqual(steps, ['end']);
});

test('work the host kept aside: the student is told once, before any question, and the log records each reason', async () => {
  const told = ['message', SET_ASIDE_MESSAGE, { title: 'Gjenoppretting', kind: 'info' }];
  const kept = [{ reason: 'recovery.json: signature mismatch' }, { reason: 'recovery.journal: line 4 is not a journal record' }];
  const records = kept.map((k) => ['record', k.reason]);
  const cases = [
    {
      label: 'tampered',
      loads: [{ error: 'TAMPERED' }],
      want: ['wait 500', 'load_recovery', ['message', TAMPER_MESSAGE, { title: 'Sikkerhetsbrudd', kind: 'error' }], 'tamper',
        'recovery_set_aside', told, 'clear_recovery', ...records, 'end'],
    },
    {
      label: 'an unreadable file',
      loads: [{ error: '[json.exception.parse_error.101] parse error' }],
      want: ['wait 500', 'load_recovery', 'recovery_set_aside', told, ...records, 'end'],
    },
    {
      label: 'a partial restore: told before the question, recorded after the restore',
      loads: [payload('x')],
      answers: [true],
      want: ['wait 500', 'load_recovery', 'recovery_set_aside', told, 'ask', ['restore', 'Kari'], ...records, 'end'],
    },
    {
      label: '"Gå tilbake" does not tell twice',
      loads: [payload('x'), payload('x')],
      answers: [false, false, false, true],
      want: ['wait 500', 'load_recovery', 'recovery_set_aside', told, 'ask', 'ask', 'wait 500', 'load_recovery', 'ask', 'ask',
        'discard', ...records, 'end'],
    },
  ];
  for (const c of cases) {
    const steps = await run({ loads: c.loads, answers: c.answers, setAside: kept });
    assert.deepEqual(steps.map((s) => (Array.isArray(s) && s[0] === 'ask' ? 'ask' : s)), c.want, c.label);
  }
  // Nothing kept aside: nothing told, nothing recorded.
  assert.deepEqual(await run({ loads: [{ error: 'No recovery file' }], setAside: [] }),
    ['wait 500', 'load_recovery', 'recovery_set_aside', 'end']);
});
