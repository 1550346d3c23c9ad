// Crash recovery on the real program: SIGKILL mid-session, restore, discard,
// and a recovery file changed outside the program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startApp, makeHome } from './harness.mjs';
import { SET_ASIDE_MESSAGE } from '../../ui/recovery.js';
import {
  stageFiles, click, textOf, isHidden, typeKeys, addFiles, startSession, prepRows,
  waitFor, waitForCheckToEnd, navigate, readPayload, recoveryFile, journalFile, shownOfType,
  stopApp, killApp, writeUntilSaved,
} from './workspace-helpers.mjs';

// The files kept aside in the data folder (not their reason notes): name → content.
function keptFiles(app) {
  const kept = {};
  for (const name of fs.readdirSync(app.dataDir)) {
    if (name.startsWith('recovery.unusable-') && !name.endsWith('.txt')) kept[name] = fs.readFileSync(path.join(app.dataDir, name), 'utf8');
  }
  return kept;
}

// A session with a name, two resources, nynorsk and some text, killed once
// its last input is on disk.
async function crashedSession(home) {
  const app = await startApp({ home });
  const b = app.browser;
  await waitForCheckToEnd(app);
  const files = stageFiles(app, [['oppgave-en.pdf'], ['ti-sider.pdf']]);
  await addFiles(app, files);
  await waitFor(async () => (await prepRows(app)).length === 2, 'two files');
  await startSession(app, 'Nora Berg');
  await (await b.$('#language-select')).selectByAttribute('value', 'nn');
  await click(app, '#editor');
  await typeKeys(app, 'Eg skriv no');
  const html = await b.execute(() => document.getElementById('editor').innerHTML);
  await waitFor(() => readPayload(app)?.htmlContent === html, 'the last input on disk');
  const payload = readPayload(app);
  await killApp(app);
  return { html, payload };
}

test('a crashed session is restored, and a discard can be taken back', async () => {
  const home = makeHome();
  try {
    const { html, payload } = await crashedSession(home);
    assert.equal(payload.name, 'Nora Berg');
    assert.equal(payload.language, 'nn');
    assert.deepEqual(payload.pdfNames, ['oppgave-en.pdf', 'ti-sider.pdf']);
    assert.equal(payload.timestamp.length, 24);

    // "Start på nytt", then "Gå tilbake": the question comes again; then restore.
    let app = await startApp({ home, navigate: false });
    app.answerDialogs([{ ask: false }, { ask: false }, { ask: true }]);
    await navigate(app);
    const b = app.browser;
    await waitFor(async () => !(await isHidden(app, 'writing-screen')), 'the restored session');
    const asks = shownOfType(app, 'ask');
    assert.deepEqual(asks.map((d) => d.okLabel), ['Gjenopprett', 'Ja, start på nytt', 'Gjenopprett']);
    assert.equal(asks[0].title, 'Gjenoppretting');
    assert.match(asks[0].message, /^En uavbrutt skriveøkt fra kl\. .+ ble funnet\.\nVil du gjenopprette arbeidet ditt\?$/);
    assert.equal(asks[1].cancelLabel, 'Gå tilbake');

    assert.equal(await b.execute(() => document.getElementById('editor').innerHTML), html);
    assert.equal(await textOf(app, '#header-name-display'), 'Nora Berg');
    assert.equal(await b.execute(() => document.getElementById('student-name').value), 'Nora Berg');
    assert.equal(await b.execute(() => document.getElementById('language-select').value), 'nn');
    assert.equal(await b.execute(() => document.getElementById('toggle-spellcheck').disabled), false);
    assert.equal(await textOf(app, '#word-count'), 'Ord: 3', 'the restored text is counted at once');
    assert.deepEqual(await b.execute(() => [...document.querySelectorAll('.oppgave-pdf-row')]
      .map((r) => [r.textContent, !!r.querySelector('.extra-badge')])),
    [['PDFoppgave-en.pdf', false], ['PDFti-sider.pdf', false]]);
    assert.deepEqual(await prepRows(app), [['oppgave-en.pdf', 'Gjenopprettet'], ['ti-sider.pdf', 'Gjenopprettet']]);
    assert.match(app.output(), /\[Recovery\] Session restored/);

    // A restored PDF opens from the session's store.
    await b.execute(() => document.querySelectorAll('.oppgave-pdf-row')[1].click());
    await waitFor(async () => (await b.execute(() => document.querySelectorAll('.pdf-page-container .textLayer span').length)) > 0
      && (await textOf(app, '#pdf-page-info')) === '1 / 10', 'the restored PDF drawn', 60000);
    await click(app, '.pdf-mode-bar[data-placement="inline"] .pdf-close-btn');

    // The next save carries the old log, the restored entry and the new input.
    await click(app, '#editor');
    await typeKeys(app, '!');
    const html2 = await b.execute(() => document.getElementById('editor').innerHTML);
    await waitFor(() => readPayload(app)?.htmlContent === html2, 'the new input on disk');
    const log = readPayload(app).diffLog;
    const restoredAt = log.findIndex((e) => e.event === 'SESSION_RESTORED');
    assert.equal(log[restoredAt].restoredFrom, payload.timestamp);
    assert.deepEqual(log.slice(0, restoredAt), payload.diffLog);
    // After the restored entry: the display at the session's start, and the new input.
    assert.deepEqual(log.slice(restoredAt + 1).map((e) => e.event ?? e.type).sort(), ['LOCK_ENVIRONMENT', 'insertText']);
    await killApp(app);

    // "Start på nytt", "Ja, start på nytt": everything is cleared.
    app = await startApp({ home, navigate: false });
    app.answerDialogs([{ ask: false }, { ask: true }]);
    await navigate(app);
    await waitFor(() => /Session cleared by user/.test(app.output()), 'the discard');
    assert.equal(fs.existsSync(recoveryFile(app)), false);
    assert.deepEqual(fs.readdirSync(app.dataDir).filter((n) => n === 'resources' &&
      fs.readdirSync(`${app.dataDir}/resources`).length > 0), []);
    assert.equal(await isHidden(app, 'prep-screen'), false);
    assert.equal(await app.browser.execute(() => document.getElementById('student-name').value), '');
    assert.equal(await app.browser.execute(() => document.getElementById('editor').innerHTML), '');
    assert.equal(await textOf(app, '#prep-file-counter'), '0 / 10 filer');
    await stopApp(app);
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});

// What a student might change by hand: the text in the recovery file (from
// the first save, on the preparation screen) or in a change of the journal.
const TAMPERS = [
  {
    label: 'the recovery file changed by one character',
    change: (app) => {
      const text = fs.readFileSync(recoveryFile(app), 'utf8');
      assert.ok(text.includes('Anonym'));
      fs.writeFileSync(recoveryFile(app), text.replace('Anonym', 'Anonyn'));
    },
  },
  {
    label: 'a journal record changed by one character',
    change: (app) => {
      const text = fs.readFileSync(journalFile(app), 'utf8');
      assert.ok(text.includes(',"H"]'), 'the typed H in a change');
      fs.writeFileSync(journalFile(app), text.replace(',"H"]', ',"J"]'));
    },
  },
  {
    label: 'a journal record removed',
    change: (app) => {
      const lines = fs.readFileSync(journalFile(app), 'utf8').split('\n');
      assert.ok(lines.length > 4);
      lines.splice(2, 1);
      fs.writeFileSync(journalFile(app), lines.join('\n'));
    },
  },
];

for (const tamper of TAMPERS) {
  test(`${tamper.label} is refused and logged`, async () => {
    const home = makeHome();
    try {
      let app = await startApp({ home });
      await waitForCheckToEnd(app);
      await waitFor(() => readPayload(app) !== null, 'the first save');
      await writeUntilSaved(app, 'Ida Lie', 'Hemmelig');
      const file = recoveryFile(app);
      await killApp(app);
      tamper.change(app);
      const tampered = { json: fs.readFileSync(file, 'utf8'), journal: fs.existsSync(journalFile(app)) ? fs.readFileSync(journalFile(app), 'utf8') : null };

      app = await startApp({ home, navigate: false });
      app.answerDialogs([{ message: true }]);
      await navigate(app);
      await waitFor(() => shownOfType(app, 'message').length > 0, 'the security message');
      const shown = shownOfType(app, 'message')[0];
      assert.equal(shown.title, 'Sikkerhetsbrudd');
      assert.equal(shown.kind, 'error');
      assert.equal(shown.message, 'Advarsel: Gjenopprettingsfilen ser ut til å ha blitt endret utenfor programmet ' +
        'og kan ikke lastes inn av sikkerhetshensyn.\n\nEn hendelse er logget.');
      assert.equal(shownOfType(app, 'ask').length, 0, 'no restore question');
      assert.match(app.output(), /Tamper detection: Recovery file signature mismatch!/);
      await waitFor(() => !fs.existsSync(file), 'the recovery file moved away');
      // Kept aside, byte for byte, with the reason beside it; the student told to tell the teacher.
      // The journal is moved after the file, so it may come a moment later.
      const keptNow = () => Object.values(keptFiles(app));
      assert.ok(keptNow().includes(tampered.json), 'the refused recovery file kept');
      if (tampered.journal !== null) await waitFor(() => keptNow().includes(tampered.journal), 'its journal kept');
      const kept = keptFiles(app);
      await waitFor(() => shownOfType(app, 'message').length > 1, 'the set-aside message');
      assert.equal(shownOfType(app, 'message')[1].message, SET_ASIDE_MESSAGE);

      await startSession(app, 'Ida Lie');
      await click(app, '#editor');
      await typeKeys(app, 'Ny');
      await click(app, '#export-btn');
      await click(app, '#confirm-delivery');
      await waitFor(async () => !(await isHidden(app, 'success-screen')), 'the success screen');
      const record = fs.readdirSync(app.desktop).find((n) => n.endsWith('.tavlio'));
      const log = JSON.parse(JSON.parse(fs.readFileSync(`${app.desktop}/${record}`, 'utf8')).diff_log);
      assert.equal(log[0].type, 'init');
      assert.deepEqual(Object.keys(log[1]), ['t', 'event']);
      assert.equal(log[1].event, 'RECOVERY_TAMPER_DETECTED');
      assert.ok(!log.some((e) => e.v === 'Hemmelig'), 'nothing of the refused file');
      assert.ok(log.some((e) => e.event === 'RECOVERY_SET_ASIDE' && /signature/.test(e.reason)), 'the record shows what was set aside');
      assert.equal(fs.existsSync(file), false);
      assert.deepEqual(keptFiles(app), kept, 'still kept after the delivery');
      await stopApp(app);
    } finally {
      fs.rmSync(home, { recursive: true, force: true });
    }
  });
}

// Damage that leaves part of the work: what can be used is restored, the rest kept
// aside, the student told, and the record shows it.
const PARTIAL = [
  {
    label: 'a journal line that is not JSON',
    change: (app) => {
      const lines = fs.readFileSync(journalFile(app), 'utf8').split('\n');
      lines[lines.length - 3] = 'ikke JSON';
      fs.writeFileSync(journalFile(app), lines.join('\n'));
    },
    reason: /is not a journal record/,
  },
  {
    label: 'the last records rolled back',
    change: (app) => {
      const lines = fs.readFileSync(journalFile(app), 'utf8').split('\n');
      lines.splice(lines.length - 3, 2);
      fs.writeFileSync(journalFile(app), lines.join('\n'));
    },
    reason: /rolled back/,
  },
];

for (const damage of PARTIAL) {
  test(`${damage.label}: the rest is restored, the damaged journal kept, the student told`, async () => {
    const home = makeHome();
    try {
      let app = await startApp({ home });
      await waitForCheckToEnd(app);
      await waitFor(() => readPayload(app) !== null, 'the first save');
      await writeUntilSaved(app, 'Ida Lie', 'Hemmelig tekst');
      await killApp(app);
      damage.change(app);
      const journal = fs.readFileSync(journalFile(app), 'utf8');

      app = await startApp({ home, navigate: false });
      app.answerDialogs([{ message: true }, { ask: true }]);
      await navigate(app);
      await waitFor(async () => !(await isHidden(app, 'writing-screen')), 'the restored session');
      const messages = shownOfType(app, 'message');
      assert.equal(messages.length, 1);
      assert.equal(messages[0].message, SET_ASIDE_MESSAGE);
      assert.equal(shownOfType(app, 'ask').length, 1, 'then the restore question');
      const restored = await app.browser.execute(() => document.getElementById('editor').textContent);
      assert.ok(restored.length > 0 && 'Hemmelig tekst'.startsWith(restored), `part of the text back: ${restored}`);

      await click(app, '#editor');
      await typeKeys(app, '!');
      await waitFor(() => readPayload(app)?.diffLog.some((e) => e.event === 'RECOVERY_SET_ASIDE'), 'the entry saved');
      const entry = readPayload(app).diffLog.find((e) => e.event === 'RECOVERY_SET_ASIDE');
      assert.match(entry.reason, damage.reason);
      assert.ok(Object.values(keptFiles(app)).includes(journal), 'the damaged journal kept byte for byte');
      await stopApp(app);
    } finally {
      fs.rmSync(home, { recursive: true, force: true });
    }
  });
}
