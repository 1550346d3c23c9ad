// tavlio-check on what the real program delivers: a sealed record checks OK,
// one changed character does not, and restores and tamper entries show.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp, makeHome } from './harness.mjs';
import {
  click, isHidden, typeKeys, startSession, waitFor, waitForCheckToEnd, navigate, readPayload, recoveryFile,
  shownOfType, stopApp, killApp, writeUntilSaved,
} from './workspace-helpers.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const CHECK = process.env.TAVLIO_CHECK_BINARY || path.join(ROOT, 'build-test/tavlio-check');

function check(...args) {
  const run = spawnSync(CHECK, args, { encoding: 'utf8' });
  return { status: run.status, out: run.stdout, err: run.stderr };
}
function checkJson(dir) {
  const run = check('--json', dir);
  return { status: run.status, records: run.out.split('\n').filter(Boolean).map((l) => JSON.parse(l)) };
}

async function deliver(app) {
  await click(app, '#export-btn');
  await click(app, '#confirm-delivery');
  await waitFor(async () => !(await isHidden(app, 'success-screen')), 'the success screen');
}

function recordIn(dir) {
  return path.join(dir, fs.readdirSync(dir).find((n) => n.endsWith('.tavlio')));
}

// A copy of the delivery (record and document) with one change made to the record.
function changedCopy(desktop, change) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-check-'));
  for (const name of fs.readdirSync(desktop)) fs.copyFileSync(path.join(desktop, name), path.join(dir, name));
  const file = recordIn(dir);
  const record = JSON.parse(fs.readFileSync(file, 'utf8'));
  change(record);
  fs.writeFileSync(file, JSON.stringify(record));
  return dir;
}

test('a delivered session checks OK, and one changed character gives ENDRET', async () => {
  const app = await startApp();
  const copies = [];
  try {
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    await click(app, '#editor');
    await typeKeys(app, 'Hei på deg');
    await deliver(app);

    const ok = check(app.desktop);
    assert.equal(ok.status, 0, ok.out + ok.err);
    const row = ok.out.split('\n').find((l) => l.startsWith('Kari Nordmann'));
    assert.match(row, /\bOK\b/);
    assert.match(row, /\b3\b/, 'three words');
    assert.match(ok.out, /1 innlevering kontrollert: 1 i orden/);

    const cases = {
      content: (r) => { r.content = r.content.replace('deg', 'dEg'); },
      diff_log: (r) => { r.diff_log = r.diff_log.replace('"v":"H"', '"v":"h"'); },
    };
    for (const [member, change] of Object.entries(cases)) {
      const dir = changedCopy(app.desktop, change);
      copies.push(dir);
      const changed = check(dir);
      assert.equal(changed.status, 1, member + ': ' + changed.out);
      assert.match(changed.out.split('\n').find((l) => l.startsWith('Kari Nordmann')), /ENDRET/, member);
    }
  } finally {
    await stopApp(app);
    for (const dir of copies) fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a session restored after kill -9 shows one restore; a refused recovery file shows its tamper entry', async () => {
  const homes = [makeHome(), makeHome()];
  let app;
  try {
    // Restored.
    app = await startApp({ home: homes[0] });
    await waitForCheckToEnd(app);
    await startSession(app, 'Nora Berg');
    await click(app, '#editor');
    await typeKeys(app, 'Eg skriv');
    const html = await app.browser.execute(() => document.getElementById('editor').innerHTML);
    await waitFor(() => readPayload(app)?.htmlContent === html, 'the last input on disk');
    await killApp(app);
    app = await startApp({ home: homes[0], navigate: false });
    app.answerDialogs([{ ask: true }]);
    await navigate(app);
    await waitFor(async () => !(await isHidden(app, 'writing-screen')), 'the restored session');
    await click(app, '#editor');
    await typeKeys(app, '!');
    await deliver(app);
    let result = checkJson(app.desktop);
    assert.equal(result.status, 0, JSON.stringify(result.records));
    assert.equal(result.records[0].restores, 1);
    assert.equal(result.records[0].consistent, true);
    assert.deepEqual(result.records[0].problems, []);
    await stopApp(app);

    // Refused as tampered.
    app = await startApp({ home: homes[1] });
    await waitForCheckToEnd(app);
    await writeUntilSaved(app, 'Ida Lie', 'Hemmelig');
    const file = recoveryFile(app);
    await killApp(app);
    // The typed text may sit in the journal beside the file: change the file's signature.
    const saved = fs.readFileSync(file, 'utf8');
    const [, signature] = saved.match(/"signature":"([0-9a-f]{64})"/);
    const other = (signature[0] === 'a' ? 'b' : 'a') + signature.slice(1);
    fs.writeFileSync(file, saved.replace(signature, other));
    app = await startApp({ home: homes[1], navigate: false });
    app.answerDialogs([{ message: true }]);
    await navigate(app);
    await waitFor(() => shownOfType(app, 'message').length > 0, 'the security message');
    await startSession(app, 'Ida Lie');
    await click(app, '#editor');
    await typeKeys(app, 'Ny');
    await deliver(app);
    result = checkJson(app.desktop);
    assert.equal(result.status, 0, JSON.stringify(result.records));
    assert.equal(result.records[0].tamper_entries, 1);
    assert.ok(result.records[0].moments.some((m) => m.kind === 'tamper'));
    const table = check(app.desktop);
    assert.match(table.out, /Gjenopprettingsfilen var endret utenfor programmet/);
  } finally {
    // A failed step must not leave the program and its driver running.
    if (app) await stopApp(app).catch(() => {});
    for (const home of homes) fs.rmSync(home, { recursive: true, force: true });
  }
});
