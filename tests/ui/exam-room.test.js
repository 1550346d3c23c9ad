import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  formatClock, msToNextMinute, endMoment, minutesLeft, timeLeftText, dueNotice, siteAllowed, endTimeFromLog,
  endTimePlus, teacherActionEntry,
} from '../../ui/exam-room.js';

const at = (hh, mm, ss = 0) => new Date(2026, 11, 15, hh, mm, ss);

test('the clock reads 24-hour time with two digits', () => {
  assert.equal(formatClock(at(14, 5)), '14:05');
  assert.equal(formatClock(at(0, 0)), '00:00');
  assert.equal(formatClock(at(9, 30, 59)), '09:30');
  assert.equal(msToNextMinute(at(9, 30, 59)), 1000);
  assert.equal(msToNextMinute(at(9, 30, 0)), 60000);
});

test('time left to an end time, also past midnight', () => {
  const cases = [
    [at(12, 0), '13:25', 85, '1 t 25 min igjen'],
    [at(12, 0), '14:00', 120, '2 t igjen'],
    [at(13, 0, 30), '13:25', 25, '25 min igjen'],
    [at(13, 24, 1), '13:25', 1, '1 min igjen'],
    [at(13, 25), '13:25', 0, null],
    [at(13, 30), '13:25', -5, null],
    [at(23, 30), '00:30', 60, '1 t igjen'],
  ];
  for (const [now, end, minutes, text] of cases) {
    const left = minutesLeft(now, endMoment(now, end));
    assert.equal(left, minutes, `${now.toTimeString()} → ${end}`);
    assert.equal(timeLeftText(left), text);
  }
});

test('each notice shows once: 15 and 5 minutes before, then the end', () => {
  const shown = new Set();
  const seen = [];
  for (const minutes of [40, 16, 15, 14, 6, 5, 4, 1, 0, -1]) {
    const notice = dueNotice(minutes, shown, '13:25');
    if (!notice) continue;
    shown.add(notice.key);
    seen.push([minutes, notice.text]);
  }
  assert.deepEqual(seen, [
    [15, '15 minutter igjen til sluttid kl. 13:25.'],
    [5, '5 minutter igjen til sluttid kl. 13:25.'],
    [0, 'Sluttiden kl. 13:25 er nådd. Lever arbeidet ditt nå med «Avslutt og lever».'],
  ]);
  // An end time set 3 minutes ahead skips straight to the 5-minute notice, once.
  const late = new Set();
  const first = dueNotice(3, late, '10:00');
  assert.equal(first.key, 5);
});

test('a resource button is kept only for a site the profile names', () => {
  const sites = ['https://www.ordnett.no/'];
  assert.equal(siteAllowed(sites, 'https://www.ordnett.no/'), true);
  assert.equal(siteAllowed(sites, 'https://www.ordnett.no'), true);
  assert.equal(siteAllowed(sites, 'https://www.clarify.no/'), false);
  assert.equal(siteAllowed([], 'https://www.ordnett.no/'), false);
});

test('a restore takes the end time from the signed log: the last one set or changed', () => {
  const set = (endTime) => ({ t: 1, event: 'END_TIME_SET', endTime });
  const teacher = (action, endTime) => ({ t: 2, event: 'TEACHER_ACTION', who: 'lærer', action, endTime });
  const cases = [
    ['no end time', [{ t: 0, type: 'init' }], null],
    ['set once', [set('13:30')], '13:30'],
    ['set twice', [set('13:30'), set('14:00')], '14:00'],
    ['extra time after it', [set('13:30'), teacher('extra_time', '14:30')], '14:30'],
    ['changed by the teacher', [teacher('end_time', '12:00'), { t: 3, type: 'insertText' }], '12:00'],
    ['ending without delivery names no end time', [set('13:30'), { t: 4, event: 'TEACHER_ACTION', action: 'end_without_delivery' }], '13:30'],
    ['a loose file recorded is not an end time', [set('13:30'), { t: 5, event: 'END_TIME_FILE_IGNORED', endTime: '23:59' }], '13:30'],
    ['malformed values are skipped', [set('13:30'), set('9:00'), set(930)], '13:30'],
    ['not a log', null, null],
  ];
  for (const [label, log, want] of cases) assert.equal(endTimeFromLog(log), want, label);
});

test('extra time moves the end time on, across midnight, and is logged as the teacher\'s', () => {
  const cases = [['13:30', 60, '14:30'], ['23:30', 60, '00:30'], ['00:00', 60, '01:00'], ['12:45', 60, '13:45']];
  for (const [from, minutes, want] of cases) assert.equal(endTimePlus(from, minutes), want, from);
  assert.equal(JSON.stringify(teacherActionEntry(5, 'extra_time', { minutes: 60, endTime: '14:30' })),
    '{"t":5,"event":"TEACHER_ACTION","who":"lærer","action":"extra_time","minutes":60,"endTime":"14:30"}');
  assert.equal(endTimeFromLog([{ event: 'END_TIME_SET', endTime: '13:30' }, teacherActionEntry(6, 'extra_time', { minutes: 60, endTime: endTimePlus('13:30', 60) })]), '14:30');
});
