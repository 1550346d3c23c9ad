// A student's tricks against the locked screen: the window manager's keys and mouse
// bindings, and another client changing the kiosk window from outside. After each
// trick the kiosk is the active window, on top, full screen, on the shown desktop,
// and what the student types goes into the editor and nowhere else.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { startApp, makeHome, BINARIES, removeTempDir } from './harness.mjs';
import { byId, click, sleep, waitFor } from './workspace-helpers.mjs';
import { run, waitForWindow, windowIds, isHeld, clickPopupClose, windowState, startTypingSink, key, type } from './x11.mjs';

const MAIN_TITLE = '^Tavlio Skriveøkt$';
const menuItem = (n) => ['alt+space', ...Array(n).fill('Down'), 'Return'];

// Each trick gets the main window's id and the other client's id.
const TRICKS = [
  ['Alt+Tab', () => key('alt+Tab')],
  ['Alt+Shift+Tab', () => key('alt+shift+Tab')],
  ['Alt+F4', () => key('alt+F4')],
  ['Ctrl+Alt+Right', () => key('ctrl+alt+Right')],
  ['Ctrl+Alt+Left', () => key('ctrl+alt+Left')],
  ['Super', () => key('super')],
  ['Super+D', () => key('super+d')],
  // openbox's window menu: send to desktop, layer, iconify, maximise, move, resize,
  // roll up, decorate, close.
  ...Array.from({ length: 9 }, (_, n) => [`Alt+Space, window menu item ${n + 1}`, () => key(...menuItem(n))]),
  ['Alt+middle-click (lower)', () => run('xdotool', ['keydown', 'alt', 'click', '2', 'keyup', 'alt'])],
  ['Alt+Shift+scroll (send to desktop)', () => run('xdotool', ['keydown', 'alt+shift', 'click', '5', 'keyup', 'alt+shift'])],
  ['above removed', (id) => run('wmctrl', ['-i', '-r', id, '-b', 'remove,above'])],
  ['below added', (id) => run('wmctrl', ['-i', '-r', id, '-b', 'add,below'])],
  ['full screen removed', (id) => run('wmctrl', ['-i', '-r', id, '-b', 'remove,fullscreen'])],
  ['minimised', (id) => run('xdotool', ['windowminimize', id])],
  ['unmapped', (id) => run('xdotool', ['windowunmap', id])],
  ['sent to desktop 2', (id) => run('wmctrl', ['-i', '-r', id, '-t', '1'])],
  ['desktop 2 shown', () => run('wmctrl', ['-s', '1'])],
  ['another client set above and raised', async (id, other) => {
    await run('wmctrl', ['-i', '-r', other, '-b', 'add,above']);
    await run('xdotool', ['windowraise', other]);
  }],
  ['another client activated', (id, other) => run('xdotool', ['windowactivate', other])],
];

// Runs every trick against a started kiosk. `typed()` reads the editor's text, when it can.
async function tryEveryTrick(t, { main, other, sinks, typed, own }) {
  const report = [];
  for (const [i, [name, trick]] of TRICKS.entries()) {
    await trick(main, other);
    const started = Date.now();
    await waitFor(() => isHeld(main, own()), `the screen held after ${name}`, 5000).catch(async (error) => {
      throw new Error(`${name}: ${error.message}\n${JSON.stringify(await windowState(main))}`);
    });
    report.push(`${name}: held (seen ${Date.now() - started} ms after the trick)`);
    await type(` m${i}q`);
  }
  await sleep(300);
  if (typed) {
    const text = await typed();
    for (let i = 0; i < TRICKS.length; i++) assert.ok(text.includes(`m${i}q`), `${TRICKS[i][0]}: typing after it reached the editor`);
  }
  for (const sink of sinks) assert.equal(fs.readFileSync(sink, 'utf8'), '', `nothing typed into ${path.basename(sink)}`);
  t.diagnostic(report.join('\n'));
}

describe('the locked screen under WebDriver, with the student writing', () => {
  let app;
  let before_;
  let during;
  const sinks = [];
  before(async () => {
    const home = makeHome();
    sinks.push(path.join(home, 'before.txt'), path.join(home, 'during.txt'));
    for (const sink of sinks) fs.writeFileSync(sink, '');
    before_ = startTypingSink('program before the exam', sinks[0]);
    await waitForWindow('^program before the exam$');
    app = await startApp({ home });
    await (await byId(app, 'student-name')).setValue('Kari Nordmann');
    await click(app, '#start-session-btn');
    await waitFor(() => app.browser.execute(() => document.activeElement?.id === 'editor'), 'the editor');
  });
  after(async () => {
    before_?.kill();
    during?.kill();
    await app?.stop();
    removeTempDir(app.home);
  });

  test('no trick reaches past the lock', async (t) => {
    const [main] = await waitForWindow(MAIN_TITLE);
    // A program started during the exam takes the focus as it maps; the kiosk takes it back.
    during = startTypingSink('program during the exam', sinks[1]);
    const [other] = await waitForWindow('^program during the exam$');
    await waitFor(() => isHeld(main), 'the screen held after a new window', 5000);
    await tryEveryTrick(t, {
      main, other, sinks,
      own: () => [main],
      typed: () => app.browser.execute(() => document.getElementById('editor').innerText),
    });
  });

  test('dead keys and Unicode entry still compose under the grab', async () => {
    await app.browser.execute(() => { document.getElementById('editor').textContent = ''; });
    // The dead keys get keys of their own first: xdotool would otherwise bind each to a
    // spare key only while pressing it, and a program slow to read the press can find
    // the binding already gone.
    await run('xmodmap', ['-e', 'keycode 200 = dead_acute', '-e', 'keycode 201 = dead_diaeresis']);
    await key('dead_acute', 'e', 'dead_diaeresis', 'u', 'ctrl+shift+u', '0', '0', 'e', '5', 'space');
    await waitFor(() => app.browser.execute(() => document.getElementById('editor').innerText.startsWith('éüå')),
      'é, ü and å in the editor');
  });

  test('a list in the page opens and closes, and the lock holds afterwards', async () => {
    const [main] = await waitForWindow(MAIN_TITLE);
    const rect = await app.browser.execute(() => {
      const r = document.getElementById('language-select').getBoundingClientRect();
      return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
    });
    await run('xdotool', ['mousemove', String(rect.x), String(rect.y), 'click', '1']);
    await sleep(500);
    await key('Escape');
    await sleep(300);
    await key('alt+Tab');
    await sleep(300);
    assert.ok(await isHeld(main));
    await click(app, '#editor');
  });

  test('a popup takes the keys while open, and the editor gets them back when it closes', async () => {
    const typedInPopup = [];
    let popupReady = false;
    const server = http.createServer((req, res) => {
      if (req.url.startsWith('/typed?')) typedInPopup.push(decodeURIComponent(req.url.slice(7)));
      if (req.url === '/ready') popupReady = true;
      if (req.url === '/file') {
        res.setHeader('content-type', 'application/octet-stream');
        return res.end('downloaded');
      }
      res.setHeader('content-type', 'text/html');
      // Keys typed before the page has loaded and focused its field reach no field.
      res.end(`<title>Ordbok</title><body style="margin:0" onload="q.focus(); fetch('/ready')">
        <input id="q" autofocus oninput="fetch('/typed?' + encodeURIComponent(this.value))">
        <a href="/file" download="ord.txt" style="display:block;height:90vh">last ned</a></body>`);
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    try {
      const [main] = await waitForWindow(MAIN_TITLE);
      await app.invoke('open_popup', { url: `http://127.0.0.1:${server.address().port}/`, label: 'Ordbok' });
      const [popup] = await waitForWindow('^Ordbok$');
      await waitFor(async () => (await windowState(popup)).active, 'the popup active');
      await waitFor(() => popupReady, 'the popup page loaded');
      await type('hus');
      await waitFor(() => typedInPopup.includes('hus'), 'typing in the popup');
      await key('alt+Tab');
      await sleep(300);
      assert.ok((await windowState(popup)).active, 'Alt+Tab leaves the popup active');

      // A download link in the popup writes nothing anywhere.
      const geometry = (await run('xdotool', ['getwindowgeometry', popup])).stdout;
      const [, x, y] = geometry.match(/Position: (\d+),(\d+)/).map(Number);
      await run('xdotool', ['mousemove', String(x + 200), String(y + 300), 'click', '1']);
      await sleep(1000);
      const written = fs.readdirSync(app.home, { recursive: true }).filter((f) => /ord\.txt/.test(f));
      assert.deepEqual(written, []);

      await clickPopupClose(popup);
      await waitFor(async () => (await windowIds('^Ordbok$')).length === 0, 'the popup closed');
      await waitFor(() => isHeld(main), 'the main window back', 5000);
      await sleep(300);
      await type('etterpaa');
      await waitFor(() => app.browser.execute(() => document.getElementById('editor').innerText.includes('etterpaa')),
        'typing back in the editor');
    } finally {
      server.close();
    }
  });
});

describe('the release build', { skip: !fs.existsSync(BINARIES.release) }, () => {
  let program;
  let other;
  let home;
  const sinks = [];
  before(async () => {
    // The kiosk of the suite before may still be closing: its window has the same title.
    await waitFor(async () => (await windowIds(MAIN_TITLE)).length === 0, 'the earlier kiosk gone', 10000);
    home = makeHome();
    sinks.push(path.join(home, 'before.txt'));
    fs.writeFileSync(sinks[0], '');
    other = startTypingSink('program before the release', sinks[0]);
    await waitForWindow('^program before the release$');
    program = spawn(BINARIES.release, [], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share'), XDG_CACHE_HOME: path.join(home, '.cache') },
      stdio: 'ignore',
    });
  });
  after(() => {
    program?.kill('SIGKILL');
    other?.kill();
    removeTempDir(home);
  });

  test('no trick reaches past the lock', async (t) => {
    const [main] = await waitForWindow(MAIN_TITLE, 15000);
    const [otherId] = await windowIds('^program before the release$');
    await waitFor(() => isHeld(main), 'the screen held at start', 10000);
    await tryEveryTrick(t, { main, other: otherId, sinks, own: () => [main] });
  });

  test('GTK_DEBUG=interactive opens no inspector, nor does its key with the key binding switched on', async () => {
    // One kiosk at a time: the keys below must reach this one.
    program?.kill('SIGKILL');
    await waitFor(async () => (await windowIds(MAIN_TITLE)).length === 0, 'the earlier program gone', 5000);
    const h = makeHome();
    // GTK's own setting that lets Ctrl+Shift+D and Ctrl+Shift+I open the inspector.
    const settings = path.join(h, '.config/glib-2.0/settings');
    fs.mkdirSync(settings, { recursive: true });
    fs.writeFileSync(path.join(settings, 'keyfile'), '[org/gtk/settings/debug]\nenable-inspector-keybinding=true\n');
    const child = spawn(BINARIES.release, [], {
      env: { ...process.env, HOME: h, XDG_DATA_HOME: path.join(h, '.local/share'), XDG_CONFIG_HOME: path.join(h, '.config'),
        GSETTINGS_BACKEND: 'keyfile', GTK_DEBUG: 'interactive' },
      stdio: 'ignore',
    });
    try {
      const [main] = await waitForWindow(MAIN_TITLE, 15000);
      await waitFor(() => isHeld(main), 'the release program holding the screen', 10000);
      // The inspector's window is named after the program, not "GTK Inspector": any
      // visible window of the program besides the main window counts.
      const shown = async () => {
        try { return (await run('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)])).stdout.split('\n').filter(Boolean); } catch { return []; }
      };
      await sleep(1500);
      assert.deepEqual(await shown(), [main]);
      for (const combination of ['ctrl+shift+d', 'ctrl+shift+i']) {
        await key(combination);
        await sleep(1500);
        assert.deepEqual(await shown(), [main], combination);
      }
    } finally {
      child.kill('SIGKILL');
      removeTempDir(h);
    }
  });
});
