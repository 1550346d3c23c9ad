// The exam room on the real program: the clock, the teacher's end time (kept across a
// crash), and the school's exam profile deciding which aids are shown at all.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startApp, makeHome, removeTempDir } from './harness.mjs';
import {
  click, isHidden, startSession, typeKeys, waitFor, waitForCheckToEnd, navigate, readPayload, killApp, stopApp,
} from './workspace-helpers.mjs';

const nbTime = (date) => new Intl.DateTimeFormat('nb-NO', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).format(date);
const text = (app, id) => app.browser.execute((i) => document.getElementById(i)?.textContent ?? null, id);
const shown = (app, selector) => app.browser.execute((s) => {
  const element = document.querySelector(s);
  return !!element && element.getClientRects().length > 0;
}, selector);

test('the clock shows the time of day in 24-hour form under an English platform locale', async () => {
  const app = await startApp({ env: { LANG: 'en_US.UTF-8', LC_ALL: 'en_US.UTF-8' } });
  try {
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    const before = nbTime(new Date());
    const clock = await text(app, 'header-clock');
    assert.match(clock, /^\d\d:\d\d$/);
    assert.ok([before, nbTime(new Date())].includes(clock), `${clock} is the time now`);
  } finally {
    await stopApp(app);
  }
});

test('an end time a minute ahead: time left, the notices, and the end time back after a crash', async () => {
  const home = makeHome();
  try {
    let app = await startApp({ home });
    await waitForCheckToEnd(app);
    const end = nbTime(new Date(Date.now() + 60000));
    await app.browser.execute((v) => { document.getElementById('end-time-input').value = v; }, end);
    app.answerDialogs([{ ask: true }]);
    await click(app, '#set-end-time-btn');
    await waitFor(async () => (await text(app, 'end-time-shown')) === `Sluttid: kl. ${end}`, 'the end time on the preparation screen');
    const question = app.shownDialogs().find((d) => d.type === 'ask');
    assert.equal(question.title, 'Sluttid');
    await startSession(app, 'Kari Nordmann');

    assert.match(await text(app, 'header-time-left'), /^[12] min igjen$/);
    assert.equal(await text(app, 'exam-notice-text'), `5 minutter igjen til sluttid kl. ${end}.`);
    await click(app, '#exam-notice-ok');
    await waitFor(async () => (await text(app, 'exam-notice-text'))?.startsWith(`Sluttiden kl. ${end} er nådd`), 'the final notice', 70000);
    assert.equal(await text(app, 'header-time-left'), 'Sluttid nådd');
    assert.equal(await isHidden(app, 'writing-screen'), false, 'nothing is delivered or locked');

    await click(app, '#editor');
    await typeKeys(app, 'Hei');
    await waitFor(() => readPayload(app)?.htmlContent === 'Hei', 'the text on disk');
    assert.ok(readPayload(app).diffLog.some((e) => e.event === 'END_TIME_SET' && e.endTime === end), 'the end time in the log');
    const looseFile = path.join(app.dataDir, 'end-time.txt');
    assert.equal(fs.existsSync(looseFile), false, 'the end time lives in the signed log only');
    await killApp(app);

    // The student writes a later end time into a file beside the recovery data: it is not believed.
    fs.writeFileSync(looseFile, '23:59');
    app = await startApp({ home, navigate: false });
    app.answerDialogs([{ ask: true }]);
    await navigate(app);
    await waitFor(async () => !(await isHidden(app, 'writing-screen')), 'the restored session');
    await waitFor(async () => (await text(app, 'header-time-left')) === 'Sluttid nådd', 'the end time restored');
    assert.equal(await text(app, 'end-time-shown'), `Sluttid: kl. ${end}`);
    await click(app, '#editor');
    await typeKeys(app, '!');
    await waitFor(() => readPayload(app)?.diffLog.some((e) => e.event === 'END_TIME_FILE_IGNORED' && e.endTime === '23:59'),
      'the loose file recorded');
    assert.equal(fs.existsSync(looseFile), false);
    await stopApp(app);
  } finally {
    removeTempDir(home);
  }
});

const ALL = { spellCheck: true, prediction: true, dictionary: true, readAloud: true, sites: ['https://www.ordnett.no/', 'https://www.clarify.no/'], languages: ['nb', 'nn', 'en', 'de', 'fr', 'es'] };
const NONE = { spellCheck: false, prediction: false, dictionary: false, readAloud: false, sites: [], languages: ['nb', 'nn'] };

// What the student sees of the aids on the writing screen.
async function aidsShown(app) {
  return app.browser.execute(() => {
    const visible = (s) => { const e = document.querySelector(s); return !!e && e.getClientRects().length > 0; };
    const row = (id) => !document.getElementById(id).closest('.setting-row').classList.contains('hidden');
    return {
      spellCheck: visible('#header-toggle'),
      dictionaryButton: document.getElementById('ordbok-btn')?.textContent ?? null,
      search: !document.getElementById('ordbok-panel').classList.contains('settings-only'),
      prediction: row('toggle-prediction'),
      readAloud: row('toggle-floating-tts'),
      sites: [...document.querySelectorAll('#resource-buttons .res-btn')].map((b) => b.textContent),
      languages: [...document.getElementById('language-select').options].map((o) => o.value),
    };
  });
}

const PROFILES = [
  ['no profile', null, { start: true, aids: { spellCheck: true, dictionaryButton: 'Ordbok', search: true, prediction: true, readAloud: true, sites: ['Ordnett', 'Clarify'], languages: ['nb', 'nn', 'en'] } }],
  ['no aids', { name: 'Norsk hovedmål, del 1 – uten hjelpemidler', ...NONE },
    { start: true, name: 'Eksamen: Norsk hovedmål, del 1 – uten hjelpemidler', aids: { spellCheck: false, dictionaryButton: null, search: false, prediction: false, readAloud: false, sites: [], languages: ['nb', 'nn'] } }],
  ['only spell check', { name: 'Del 2', ...NONE, spellCheck: true },
    { start: true, name: 'Eksamen: Del 2', aids: { spellCheck: true, dictionaryButton: null, search: false, prediction: false, readAloud: false, sites: [], languages: ['nb', 'nn'] } }],
  ['one external site', { name: 'Engelsk', ...NONE, sites: ['https://www.ordnett.no/'], languages: ['en'] },
    { start: true, name: 'Eksamen: Engelsk', aids: { spellCheck: false, dictionaryButton: null, search: false, prediction: false, readAloud: false, sites: ['Ordnett'], languages: ['en'] } }],
  ['prediction without the dictionary', { name: 'Del 3', ...NONE, prediction: true },
    { start: true, name: 'Eksamen: Del 3', aids: { spellCheck: false, dictionaryButton: 'Innstillinger', search: false, prediction: true, readAloud: false, sites: [], languages: ['nb', 'nn'] } }],
  ['all aids', { name: 'Alle hjelpemidler', ...ALL },
    { start: true, name: 'Eksamen: Alle hjelpemidler', aids: { spellCheck: true, dictionaryButton: 'Ordbok', search: true, prediction: true, readAloud: true, sites: ['Ordnett', 'Clarify'], languages: ['nb', 'nn', 'en'] } }],
  ['invalid JSON', '{"name": "Del 1", "spellCheck": fals', { start: false, error: /er ikke gyldig JSON/ }],
  ['unknown key', { name: 'Del 1', ...NONE, clock: false }, { start: false, error: /ukjent nøkkel: «clock»/ }],
  ['unreadable file', 'a folder', { start: false, error: /kan ikke leses/ }],
  // The file as the school installed it (root's, read-only) is every row above; these are not the school's.
  ['writable by others', { name: 'Del 1', ...NONE }, { start: false, error: /kan endres av andre enn root/ },
    (file) => fs.chmodSync(file, 0o666)],
  ['owned by the student', { name: 'Del 1', ...NONE }, { start: false, error: /eies ikke av root/ },
    (file) => fs.chownSync(file, 65534, 65534)],
  ["reached through the student's symlink", { name: 'Del 1', ...NONE }, { start: false, error: /snarvei/ },
    (file) => {
      fs.renameSync(file, file + '.real');
      fs.symlinkSync(file + '.real', file);
      fs.lchownSync(file, 65534, 65534);
    }],
];

// Page errors reach the program's output (TAVLIO_CONSOLE_TO_STDOUT).
const pageErrors = (app) => app.output().split('\n').filter((line) => /CONSOLE JS ERROR/.test(line));

describe('exam profiles', () => {
  for (const [name, profile, expected, changeFile] of PROFILES) {
    test(name, async () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-profile-'));
      const file = path.join(dir, 'profile.json');
      if (profile === 'a folder') fs.mkdirSync(file);
      else if (typeof profile === 'string') fs.writeFileSync(file, profile);
      else if (profile) fs.writeFileSync(file, JSON.stringify(profile));
      changeFile?.(file);
      const app = await startApp({ env: { TAVLIO_TEST_EXAM_PROFILE: file, TAVLIO_CONSOLE_TO_STDOUT: '1' } });
      try {
        await waitForCheckToEnd(app);
        if (expected.error) {
          await waitFor(() => shown(app, '#exam-profile-error'), 'the profile error');
          assert.match(await text(app, 'exam-profile-error'), /skriveøkten kan ikke starte/);
          assert.match(await text(app, 'exam-profile-error'), expected.error);
        } else {
          assert.equal(await shown(app, '#exam-profile-error'), false);
        }
        assert.equal(await shown(app, '#exam-profile-name'), !!expected.name);
        if (expected.name) assert.equal(await text(app, 'exam-profile-name'), expected.name);

        await (await app.browser.$('#student-name')).setValue('Kari Nordmann');
        await click(app, '#start-session-btn').catch(() => {});
        if (!expected.start) {
          // Nothing to wait for when the start is refused: give it time to (wrongly) happen.
          await new Promise((r) => setTimeout(r, 500));
          assert.equal(await isHidden(app, 'writing-screen'), true, 'the session does not start');
          return;
        }
        await waitFor(async () => !(await isHidden(app, 'writing-screen')), 'the writing screen');
        assert.deepEqual(await aidsShown(app), expected.aids);
        // The shortcuts of aids a profile took away do nothing, and nothing throws.
        await click(app, '#editor');
        await app.browser.keys(['Escape']);
        await app.browser.keys(['Alt', 'o']);
        await app.browser.keys(['Escape']);
        await new Promise((r) => setTimeout(r, 300));
        assert.deepEqual(pageErrors(app), []);
        await waitFor(() => readPayload(app)?.diffLog, 'a saved log');
        const logged = readPayload(app).diffLog.filter((e) => e.event === 'EXAM_PROFILE');
        if (profile) {
          assert.equal(logged.length, 1);
          assert.equal(logged[0].name, profile.name);
          assert.match(logged[0].digest, /^[0-9a-f]{64}$/);
        } else {
          assert.deepEqual(logged, []);
        }
      } finally {
        await stopApp(app);
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
  }
});
