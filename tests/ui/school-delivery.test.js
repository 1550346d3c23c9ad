import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  schoolDeliveryText, followSchoolDelivery, WAITING_TEXT, SENDING_TEXT, UNQUEUED_TEXT,
} from '../../ui/school-delivery.js';

test('each state of the school delivery reads as the plain truth', () => {
  const cases = [
    [{ state: 'delivered', time: '10:31', code: 'a1b2c3', failures: 2 }, 'Levert til skolen kl. 10:31 (kode a1b2c3)'],
    [{ state: 'waiting', code: 'a1b2c3', failures: 0 }, SENDING_TEXT],
    [{ state: 'waiting', code: 'a1b2c3', failures: 1 }, WAITING_TEXT],
    [{ state: 'unqueued', code: 'a1b2c3' }, UNQUEUED_TEXT],
    [{ state: 'off' }, null],
    [{ state: 'unknown' }, null],
    [null, null],
  ];
  for (const [status, text] of cases) assert.equal(schoolDeliveryText(status), text, JSON.stringify(status));
  assert.equal(WAITING_TEXT, 'Lagret på denne maskinen – blir sendt når nettet er tilbake. Si fra til læreren.');
});

function fakeElement() {
  const classes = new Set(['hidden']);
  return {
    textContent: '',
    classList: {
      add: (c) => classes.add(c), remove: (c) => classes.delete(c),
      toggle: (c, on) => (on ? classes.add(c) : classes.delete(c)), contains: (c) => classes.has(c),
    },
  };
}

test('the success screen follows the host until the delivery reaches the school', async () => {
  const answers = [
    { state: 'waiting', code: 'a1b2c3', failures: 0 },
    { state: 'waiting', code: 'a1b2c3', failures: 1 },
    { state: 'delivered', code: 'a1b2c3', time: '10:31', failures: 1 },
  ];
  const element = fakeElement();
  const shown = [];
  const calls = [];
  await followSchoolDelivery({
    invoke: async (cmd, args) => { calls.push([cmd, args]); return answers.shift(); },
    record: 'Kari_Oppgave_a1b2c3d4e5f6.tavlio',
    element,
    wait: async () => shown.push(element.textContent),
  });
  assert.deepEqual(shown, [SENDING_TEXT, WAITING_TEXT]);
  assert.equal(element.textContent, 'Levert til skolen kl. 10:31 (kode a1b2c3)');
  assert.equal(element.classList.contains('hidden'), false);
  assert.equal(element.classList.contains('delivered'), true);
  assert.deepEqual(calls[0], ['delivery_status', { record: 'Kari_Oppgave_a1b2c3d4e5f6.tavlio' }]);
  assert.equal(calls.length, 3);
});

test('without a school folder, or when the host cannot answer, nothing is claimed', async () => {
  for (const invoke of [async () => ({ state: 'off' }), async () => { throw new Error('gone'); }]) {
    const element = fakeElement();
    const logged = [];
    await followSchoolDelivery({ invoke, record: 'x.tavlio', element, wait: async () => {}, log: (l) => logged.push(l) });
    assert.equal(element.textContent, '');
    assert.equal(element.classList.contains('hidden'), true);
  }
});
