// The teacher code on the real program: with a code in the profile, setting the end
// time, extra time and ending without delivery refuse a wrong code and take the
// right one, each logged as the teacher's action; a restore keeps the end time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startApp, makeHome, removeTempDir, BINARIES } from './harness.mjs';
import {
  click, isHidden, startSession, typeKeys, waitFor, waitForCheckToEnd, navigate, readPayload, stopApp,
} from './workspace-helpers.mjs';

const CODE = 'Fjord-2026';
const nbTime = (date) => new Intl.DateTimeFormat('nb-NO', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).format(date);
const text = (app, id) => app.browser.execute((i) => document.getElementById(i)?.textContent ?? null, id);
const dialogOpen = (app) => app.browser.execute(() => !!document.getElementById('teacher-code-dialog'));

// Types a code into the open prompt and presses OK.
async function typeCode(app, code) {
  await waitFor(() => dialogOpen(app), 'the teacher code prompt');
  const input = await app.browser.$('#teacher-code-input');
  await input.clearValue();
  await input.setValue(code);
  await click(app, '#teacher-code-ok');
}

async function refusedThenAccepted(app, what) {
  await typeCode(app, '1234');
  await waitFor(async () => (await text(app, 'teacher-code-wrong')) === 'Feil lærerkode. Prøv igjen.', `${what}: the wrong code refused`);
  assert.equal(await dialogOpen(app), true, `${what}: the prompt stays`);
  await typeCode(app, CODE);
  await waitFor(async () => !(await dialogOpen(app)), `${what}: the right code taken`);
}

test('with a teacher code: end time, extra time and ending without delivery need it', async () => {
  const hash = execFileSync(BINARIES.test, ['--hash-teacher-code'], { input: CODE + '\n' }).toString().trim();
  assert.match(hash, /^\$argon2id\$/);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-profile-'));
  const profile = path.join(dir, 'profile.json');
  fs.writeFileSync(profile, JSON.stringify({
    name: 'Del 1', spellCheck: false, prediction: false, dictionary: false, readAloud: false, sites: [], languages: ['nb'], teacherCode: hash,
  }));
  const home = makeHome();
  const env = { TAVLIO_TEST_EXAM_PROFILE: profile };
  try {
    let app = await startApp({ home, env });
    await waitForCheckToEnd(app);
    const end = nbTime(new Date(Date.now() + 2 * 3600 * 1000));
    const later = nbTime(new Date(Date.now() + 3 * 3600 * 1000));
    await app.browser.execute((v) => { document.getElementById('end-time-input').value = v; }, end);
    await click(app, '#set-end-time-btn');
    await typeCode(app, '1234');
    await waitFor(async () => (await text(app, 'teacher-code-wrong')) !== '', 'the wrong code refused');
    assert.equal(await text(app, 'end-time-shown'), '', 'no end time on a wrong code');
    await click(app, '#teacher-code-cancel');
    assert.equal(await dialogOpen(app), false);
    assert.equal(await text(app, 'end-time-shown'), '', 'nor after "Avbryt"');
    assert.equal(app.shownDialogs().filter((d) => d.type === 'ask').length, 0, 'no question for the student to answer alone');

    await click(app, '#set-end-time-btn');
    await refusedThenAccepted(app, 'end time');
    assert.equal(await text(app, 'end-time-shown'), `Sluttid: kl. ${end}`);

    await startSession(app, 'Kari Nordmann');
    await click(app, '#editor');
    await typeKeys(app, 'Hei');
    assert.equal(await text(app, 'extra-time-btn'), 'Ekstra tid: +60 min');
    await click(app, '#extra-time-btn');
    await refusedThenAccepted(app, 'extra time');
    assert.equal(await text(app, 'end-time-shown'), `Sluttid: kl. ${later}`);
    assert.match(await text(app, 'header-time-left'), /^(2 t 59 min|3 t) igjen$/);

    // Ending without delivery: a wrong code leaves the session as it is; the right one closes the program.
    await click(app, '#end-without-delivery-btn');
    await typeCode(app, '1234');
    await waitFor(async () => (await text(app, 'teacher-code-wrong')) !== '', 'the wrong code refused');
    await click(app, '#teacher-code-cancel');
    assert.equal(await isHidden(app, 'writing-screen'), false);
    await click(app, '#end-without-delivery-btn');
    await typeCode(app, CODE);
    assert.equal(await app.waitForExit(), 0);
    assert.match(app.output(), /Teacher code refused/);

    const actions = readPayload(app).diffLog.filter((e) => e.event === 'TEACHER_ACTION');
    assert.deepEqual(actions.map(({ who, action, endTime, minutes }) => ({ who, action, endTime, minutes })), [
      { who: 'lærer', action: 'end_time', endTime: end, minutes: undefined },
      { who: 'lærer', action: 'extra_time', endTime: later, minutes: 60 },
      { who: 'lærer', action: 'end_without_delivery', endTime: undefined, minutes: undefined },
    ]);
    assert.ok(actions.every((e) => Number.isInteger(e.t)));
    assert.equal(fs.readdirSync(app.desktop).length, 0, 'nothing delivered');
    await stopApp(app);

    // The work stays for the teacher: restored with the end time the teacher gave.
    app = await startApp({ home, env, navigate: false });
    app.answerDialogs([{ ask: true }]);
    await navigate(app);
    await waitFor(async () => !(await isHidden(app, 'writing-screen')), 'the restored session');
    await waitFor(async () => (await text(app, 'end-time-shown')) === `Sluttid: kl. ${later}`, 'the end time restored');
    await stopApp(app);
  } finally {
    removeTempDir(home);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
