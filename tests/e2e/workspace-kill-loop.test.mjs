// The real program killed again and again while the student writes: at random
// moments, as a change is appended to the journal, and as the journal is folded
// into a new recovery file. Every restart offers the session and restores it,
// with at most the last input missing; nothing is left that fails to load.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { spawnSync } from 'node:child_process';
import { startApp, makeHome } from './harness.mjs';
import {
  click, typeKeys, startSession, waitFor, waitForCheckToEnd, navigate, readPayload, shownOfType,
  stopApp, killApp, sleep, isHidden, journalFile,
} from './workspace-helpers.mjs';

const editorHtml = (app) => app.browser.execute(() => document.getElementById('editor').innerHTML);

// Inputs at about ten a second, each through the editor's own editing command
// (so a long one costs no more time than a key), the markup after each one kept.
async function write(app, pieces, seen) {
  for (const piece of pieces) {
    const html = await app.browser.execute((text) => {
      const editor = document.getElementById('editor');
      editor.focus();
      const range = document.createRange();
      range.selectNodeContents(editor);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      document.execCommand('insertText', false, text);
      return editor.innerHTML;
    }, piece);
    seen.push(html);
    await sleep(100);
  }
}

// Kills the program as soon as `matches` sees a change of a file name in the
// data folder; answers whether it fired.
function killOnFileEvent(app, matches) {
  const pid = app.pid();
  let fired = false;
  const watcher = fs.watch(app.dataDir, (event, name) => {
    if (fired || !name || !matches(event, String(name))) return;
    fired = true;
    try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ }
  });
  return { fired: () => fired, close: () => watcher.close() };
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// After a restart the first save is whole and the next starts a journal: past
// that, every save is a change.
async function savingChanges(app, seen) {
  await write(app, ['o', 'k'], seen);
  await waitFor(() => fs.existsSync(journalFile(app)) && readPayload(app)?.htmlContent === seen.at(-1),
    'saves as changes');
}

// Long inputs, so the journal reaches its fold size within a few of them.
const longPiece = (i) => ` Avsnitt ${i}: ` + 'blåbær og «sitater» og "hermetegn" & <vinkler> '.repeat(60);

const KILL_POINTS = [
  {
    label: 'a random moment while typing',
    async kill(app, seen) {
      await write(app, ['K', 'a', 'r', 'i', ' '], seen);
      await sleep(Math.floor(Math.random() * 100));
      await killApp(app);
    },
  },
  {
    label: 'as a change is appended to the journal',
    async kill(app, seen) {
      await savingChanges(app, seen);
      const trap = killOnFileEvent(app, (event, name) => name === 'recovery.journal');
      const pid = app.pid();
      // The kill may come before WebDriver's answer: the text is then the last one
      // with "!" after its final "k".
      await write(app, ['!'], seen).catch(() => seen.push(seen.at(-1) + '!'));
      await waitFor(() => !alive(pid), 'the kill');
      trap.close();
      assert.ok(trap.fired());
      await killApp(app);
    },
  },
  {
    label: 'as the journal is folded into a new recovery file',
    async kill(app, seen) {
      // A temporary file in the data folder while only changes are saved: the fold.
      await savingChanges(app, seen);
      const trap = killOnFileEvent(app, (event, name) => name.startsWith('.tavlio-'));
      const pid = app.pid();
      // Each long input waits for its save before the next: saves run one at a time, so
      // on a machine too busy to keep up, inputs queued behind the fold would be lost
      // with it, and the test would measure the machine instead of the fold.
      for (let i = 0; i < 40 && alive(pid); i++) {
        const answered = await write(app, [longPiece(i)], seen).then(() => true, () => false);
        if (!answered) {
          // The kill came before WebDriver's answer: the input may have reached the page
          // and the journal, or not. On disk is then the last text known, or that text with
          // this input (the last known text's closing &nbsp; may have become a space).
          await waitFor(() => !alive(pid), 'the kill');
          const onDisk = readPayload(app)?.htmlContent;
          if (onDisk && onDisk !== seen.at(-1) && onDisk.startsWith(seen.at(-1).replace(/&nbsp;$/, '')) &&
              onDisk.includes(`Avsnitt ${i}:`)) seen.push(onDisk);
          break;
        }
        await waitFor(() => !alive(pid) || readPayload(app)?.htmlContent === seen.at(-1), 'the long input saved');
      }
      trap.close();
      assert.ok(trap.fired(), 'a fold within 40 long inputs');
      await killApp(app);
    },
  },
];

test('killed at any moment, every restart restores the session', async () => {
  const home = makeHome();
  let app;
  try {
    app = await startApp({ home });
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Kill');
    await click(app, '#editor');
    await typeKeys(app, 'Start');
    const seen = [await editorHtml(app)];
    await waitFor(() => readPayload(app)?.htmlContent === seen.at(-1), 'the first text on disk');

    for (const point of [...KILL_POINTS, ...KILL_POINTS]) {
      const before = seen.length;
      await point.kill(app, seen);
      const onDisk = readPayload(app);
      assert.ok(onDisk, point.label + ': the files load');
      assert.ok([seen.at(-1), seen.at(-2)].includes(onDisk.htmlContent),
        point.label + ': at most the last input missing');
      assert.ok(seen.length > before);

      app = await startApp({ home, navigate: false });
      app.answerDialogs([{ ask: true }]);
      await navigate(app);
      await waitFor(async () => !(await isHidden(app, 'writing-screen')), point.label + ': the restored session');
      assert.equal(shownOfType(app, 'ask').length, 1, point.label);
      assert.equal(shownOfType(app, 'message').length, 0, point.label + ': no security message');
      const restored = await editorHtml(app);
      assert.equal(restored, onDisk.htmlContent, point.label);
      if (restored !== seen.at(-1)) seen.pop();  // the lost input is not part of the session
      assert.doesNotMatch(app.output(), /could not be used|Tamper/, point.label);
    }
    // Nothing set aside, no temporary file left after the last start.
    assert.deepEqual(fs.readdirSync(app.dataDir).filter((n) => n.startsWith('recovery.unusable') ||
      n.startsWith('.tavlio-')), []);
  } finally {
    // A failed step must not leave the program and its driver running.
    if (app) await stopApp(app).catch(() => {});
    fs.rmSync(home, { recursive: true, force: true });
  }
});

// The data folder is made immutable (root writes through plain permissions).
function setImmutable(dir, on) {
  return spawnSync('chattr', [on ? '+i' : '-i', dir]).status === 0;
}

test('while saves fail the student sees a calm notice, until one succeeds', async (t) => {
  const app = await startApp();
  try {
    await waitForCheckToEnd(app);
    await startSession(app, 'Ola Nordmann');
    await click(app, '#editor');
    await typeKeys(app, 'Tekst');
    await waitFor(() => readPayload(app)?.htmlContent === 'Tekst', 'the text on disk');
    assert.equal(await isHidden(app, 'save-failed-notice'), true);
    // A whole save after a fold or a refusal needs a new file in the folder: make every save fail.
    fs.rmSync(journalFile(app), { force: true });
    if (!setImmutable(app.dataDir, true)) {
      t.skip('chattr is not available here');
      return;
    }
    try {
      await typeKeys(app, ' mer');
      await waitFor(async () => !(await isHidden(app, 'save-failed-notice')), 'the notice');
      assert.equal(await app.browser.execute(() => document.getElementById('save-failed-notice').textContent),
        'Arbeidet ditt blir ikke lagret nå – si fra til læreren');
      assert.match(app.output(), /\[Recovery\] Failed to save: /);
      assert.equal(await app.browser.execute(() => document.getElementById('status').textContent), 'Klar',
        'the status line is not used');
    } finally {
      setImmutable(app.dataDir, false);
    }
    // The next save (at the latest the 5-second one) succeeds, with everything typed.
    await waitFor(async () => await isHidden(app, 'save-failed-notice'), 'the notice gone');
    await waitFor(() => readPayload(app)?.htmlContent === 'Tekst mer', 'everything on disk');
  } finally {
    await stopApp(app);
  }
});

test('a recovery file cut short is kept aside, and the new session saves', async () => {
  const home = makeHome();
  try {
    let app = await startApp({ home });
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Kort');
    await click(app, '#editor');
    await typeKeys(app, 'Tekst');
    await waitFor(() => readPayload(app)?.htmlContent === 'Tekst', 'the text on disk');
    await killApp(app);
    const file = `${app.dataDir}/recovery.json`;
    const cut = fs.readFileSync(file).subarray(0, 40);
    fs.writeFileSync(file, cut);

    app = await startApp({ home });
    await waitFor(() => /Recovery file could not be used \(.+\); kept as recovery\.unusable-/.test(app.output()),
      'the log line');
    assert.equal(shownOfType(app, 'ask').length, 0, 'nothing to restore');
    const kept = fs.readdirSync(app.dataDir).filter((n) => /^recovery\.unusable-.+\.json$/.test(n));
    assert.equal(kept.length, 1);
    assert.deepEqual(fs.readFileSync(`${app.dataDir}/${kept[0]}`), cut);
    await startSession(app, 'Kari Kort');
    await click(app, '#editor');
    await typeKeys(app, 'Ny');
    await waitFor(() => readPayload(app)?.htmlContent === 'Ny', 'the new session on disk');
    await stopApp(app);
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});
