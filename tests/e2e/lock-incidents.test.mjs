// What the lock cannot stop is recorded: another program's tricks against the running
// exam, each refused, recorded in the delivered record under its kind, or both. The
// tricks are done as a prepared program would, from another X client (x11-trick, wmctrl,
// xdotool, xrandr) against the real program under openbox.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startApp, BINARIES, makeHome, removeTempDir } from './harness.mjs';
import { byId, click, isHidden, sleep, startSession, waitFor, waitForCheckToEnd } from './workspace-helpers.mjs';
import { run, waitForWindow, windowIds, isHeld, key, type } from './x11.mjs';

const TRICK = path.join(path.dirname(BINARIES.test), 'x11-trick');
const MAIN_TITLE = '^Tavlio Skriveøkt$';

// Starts a trick; resolves with its process once the trick is in place.
function trick(...args) {
  const child = spawn(TRICK, args.map(String), { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => { if (String(d).includes('ready')) resolve(child); });
    child.once('exit', (code) => reject(new Error(`x11-trick ${args.join(' ')} ended with ${code} before it was ready`)));
  });
}
const ended = (child) => (child.exitCode !== null ? Promise.resolve() : new Promise((r) => child.once('exit', r)));

async function deliverAndReadLog(app) {
  await click(app, '#export-btn');
  await click(app, '#confirm-delivery');
  await waitFor(async () => !(await isHidden(app, 'success-screen')), 'the success screen', 30000);
  const name = fs.readdirSync(app.desktop).find((n) => n.endsWith('.tavlio'));
  return JSON.parse(JSON.parse(fs.readFileSync(path.join(app.desktop, name), 'utf8')).diff_log);
}

const lockEntries = (log) => log.filter((e) => ['LOCK_INCIDENT', 'SYNTHETIC_INPUT', 'LOCK_ENVIRONMENT'].includes(e.event));
const incidents = (log) => log.filter((e) => e.event === 'LOCK_INCIDENT');
const running = (app) => app.browser.execute(() => document.readyState === 'complete').then(() => true, () => false);

async function splitScreen(on) {
  const { stdout } = await run('xdpyinfo');
  const [w, h] = stdout.match(/dimensions:\s+(\d+)x(\d+)/).slice(1).map(Number);
  if (on) {
    await run('xrandr', ['--setmonitor', 'left-half', `${w / 2}/1x${h}/1+0+0`, 'none']);
    await run('xrandr', ['--setmonitor', 'right-half', `${w / 2}/1x${h}/1+${w / 2}+0`, 'none']);
  } else {
    for (const name of ['left-half', 'right-half']) await run('xrandr', ['--delmonitor', name]).catch(() => {});
  }
  return { w, h };
}

async function geometry(id) {
  const info = (await run('xwininfo', ['-id', id])).stdout;
  const [x, y, width, height] = ['Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height']
    .map((k) => Number(info.match(new RegExp(k + ':\\s+(-?\\d+)'))[1]));
  return { x, y, width, height, viewable: /IsViewable/.test(info) };
}

// Both halves of the split screen show the program: the main window on one, a cover
// (or the main window itself) on the other.
async function bothHalvesCovered(w, h) {
  const shown = [];
  for (const id of [...await windowIds(MAIN_TITLE), ...await windowIds('^Tavlio$')]) shown.push(await geometry(id));
  const covers = (x0) => shown.some((g) => g.viewable && g.x <= x0 && g.y <= 0 && g.x + g.width >= x0 + w / 2 && g.y + g.height >= h);
  return covers(0) && covers(w / 2);
}

describe('tricks during a running session', () => {
  let app;
  let main;
  const children = [];
  before(async () => {
    app = await startApp();
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    [main] = await waitForWindow(MAIN_TITLE);
    await waitFor(() => isHeld(main), 'the screen held', 10000);
  });
  after(async () => {
    for (const child of children) child.kill('SIGKILL');
    await splitScreen(false);
    await app?.stop();
    removeTempDir(app?.home);
  });

  // Each row: the trick, then what must hold afterwards; the kinds the record must show.
  const ROWS = [
    ['close request by wmctrl -c (_NET_CLOSE_WINDOW)', () => run('wmctrl', ['-i', '-c', main]), ['close_refused']],
    ['close request by WM_DELETE_WINDOW', () => trick('delete', main), ['close_refused']],
    ['window unmapped and the pointer grab stolen, then Alt+F4', async () => {
      const thief = await trick('steal-pointer', main, 3);
      children.push(thief);
      await waitFor(() => app.browser.execute(() => !document.getElementById('lock-notice').classList.contains('hidden')),
        'the student told that the screen is not locked', 2500);
      await key('alt+F4');
      await sleep(500);
      assert.ok(await running(app), 'Alt+F4 after a stolen pointer grab does not end the program');
      await ended(thief);
    }, ['unmapped', 'grab_lost']],
    ['override-redirect window above the exam', async () => {
      const notes = await trick('above', 4);
      children.push(notes);
      await sleep(1500);
      notes.kill();
    }, ['foreign_window']],
    ['screen split into two monitors while running', async () => {
      const { w, h } = await splitScreen(true);
      await waitFor(() => bothHalvesCovered(w, h), 'both halves covered', 5000);
    }, []],
    ['XTEST typing from another program', () => type('skrevet av et annet program'), []],
  ];

  test('each trick is refused or recorded, and the lock holds again', async (t) => {
    const report = [];
    for (const [name, doTrick] of ROWS) {
      await doTrick();
      const started = Date.now();
      await waitFor(() => isHeld(main), `the screen held after: ${name}`, 8000);
      assert.ok(await running(app), `${name}: the program runs on`);
      report.push(`${name}: held again ${Date.now() - started} ms after`);
    }
    t.diagnostic(report.join('\n'));
    await waitFor(() => app.browser.execute(() => document.getElementById('lock-notice').classList.contains('hidden')),
      'the notice gone once the lock holds', 5000);

    const log = await deliverAndReadLog(app);
    t.diagnostic(JSON.stringify(lockEntries(log)));
    const kinds = incidents(log).map((e) => e.kind);
    for (const [name, , expected] of ROWS) {
      for (const kind of expected) assert.ok(kinds.includes(kind), `${name}: ${kind} in the record (${kinds.join(', ')})`);
    }
    assert.equal(kinds.filter((k) => k === 'close_refused').length, 2, 'both close requests refused and recorded');
    assert.ok(incidents(log).some((e) => e.kind === 'grab_lost' && e.device === 'pointer' && e.ms > 0), 'the stolen pointer, with its length');
    const synthetic = log.filter((e) => e.event === 'SYNTHETIC_INPUT');
    assert.deepEqual(synthetic[0] && [synthetic[0].keys, synthetic[0].first], [1, true], 'the first synthetic key');
    const text = await app.browser.execute(() => document.getElementById('editor').innerText);
    assert.match(text, /skrevet av et annet program/, 'synthetic keys still type');
    const times = log.map((e) => e.t);
    assert.deepEqual(times, [...times].sort((a, b) => a - b), 'the times go forward');
  });
});

describe('tricks before the start', () => {
  test('a keyboard grab held by another program makes the start wait, and is recorded', async () => {
    const app = await startApp();
    let holder;
    try {
      await waitForCheckToEnd(app);
      const [main] = await waitForWindow(MAIN_TITLE);
      await (await byId(app, 'student-name')).setValue('Kari Nordmann');
      holder = await trick('hold-keyboard', main, 3);
      await click(app, '#start-session-btn');
      await waitFor(async () => !(await isHidden(app, 'keyboard-held-notice')), 'the preparation screen says so');
      assert.equal(await isHidden(app, 'writing-screen'), true, 'no session while the keyboard is not ours');
      await ended(holder);
      await waitFor(async () => !(await isHidden(app, 'writing-screen')), 'the session started once the keyboard is free', 10000);
      assert.equal(await isHidden(app, 'keyboard-held-notice'), true);
      const log = await deliverAndReadLog(app);
      const held = incidents(log).find((e) => e.kind === 'keyboard_held_at_start');
      assert.ok(held && held.ms >= 1000, JSON.stringify(lockEntries(log)));
    } finally {
      holder?.kill('SIGKILL');
      await app.stop();
      removeTempDir(app.home);
    }
  });

  test('a pointer grab held before the start is recorded, the keyboard stays the exam\'s, and the split screen is covered', async () => {
    const { w, h } = await splitScreen(true);
    const holder = await trick('hold-pointer', 120);
    const app = await startApp();
    try {
      await waitForCheckToEnd(app);
      await startSession(app, 'Kari Nordmann');
      const [main] = await waitForWindow(MAIN_TITLE);
      await waitFor(() => bothHalvesCovered(w, h), 'both halves of the split screen covered', 8000);
      await key('alt+F4');
      await sleep(500);
      assert.ok(await running(app), 'Alt+F4 does not reach the window manager while another program holds the pointer');
      holder.kill('SIGKILL');
      await ended(holder);
      await waitFor(() => isHeld(main), 'the screen held once the pointer is free', 8000);
      const log = await deliverAndReadLog(app);
      const env = log.find((e) => e.event === 'LOCK_ENVIRONMENT');
      assert.ok(env.monitors.length >= 2, JSON.stringify(env));
      assert.ok(incidents(log).some((e) => e.kind === 'grab_lost' && e.device === 'pointer'), JSON.stringify(lockEntries(log)));
    } finally {
      holder.kill('SIGKILL');
      await splitScreen(false);
      await app.stop();
      removeTempDir(app.home);
    }
  });
});

describe('a clean session', () => {
  test('typing with no other program about records nothing of the lock but its environment', async () => {
    const app = await startApp();
    try {
      await waitForCheckToEnd(app);
      await startSession(app, 'Kari Nordmann');
      const editor = await byId(app, 'editor');
      for (let i = 0; i < 20; i++) {
        await editor.addValue('Dette er en ren økt uten triks. ');
        await sleep(300);
      }
      const log = await deliverAndReadLog(app);
      assert.deepEqual(lockEntries(log).map((e) => e.event), ['LOCK_ENVIRONMENT']);
      assert.ok(Array.isArray(lockEntries(log)[0].otherWindows));
    } finally {
      await app.stop();
      removeTempDir(app.home);
    }
  });
});

describe('the release build', { skip: !fs.existsSync(BINARIES.release) }, () => {
  test('Alt+F4 after a stolen pointer grab does not end the program', async () => {
    const home = makeHome();
    const program = spawn(BINARIES.release, [], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share'), XDG_CACHE_HOME: path.join(home, '.cache') },
      stdio: 'ignore',
    });
    try {
      const [main] = await waitForWindow(MAIN_TITLE, 15000);
      await waitFor(() => isHeld(main), 'the screen held at start', 10000);
      const thief = await trick('steal-pointer', main, 2);
      await sleep(300);
      await key('alt+F4');
      await sleep(700);
      assert.equal(program.exitCode, null, 'the program runs on');
      await ended(thief);
      await waitFor(() => isHeld(main), 'the screen held again', 8000);
    } finally {
      program.kill('SIGKILL');
      removeTempDir(home);
    }
  });
});
