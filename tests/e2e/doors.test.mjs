// Doors out of the locked page, each tried on the real program: a new window, full
// screen, the system's browser under an exam profile, and the
// environment variables a release build clears before GTK starts.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp, makeHome, BINARIES, removeTempDir } from './harness.mjs';
import { sleep, waitFor, waitForCheckToEnd, startSession, stopApp } from './workspace-helpers.mjs';
import { run, waitForWindow } from './x11.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PROFILES = path.join(ROOT, 'data/profiles');

// The visible windows a program has on the display.
async function windowsOf(pid) {
  try {
    return (await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)])).stdout.split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

// A loopback site that counts what is asked of it.
async function countingSite() {
  const asked = [];
  const server = http.createServer((req, res) => { asked.push(req.url); res.end('<title>Ute</title>ute'); });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}/`, asked, close: () => server.close() };
}

// Clicks a button of the page (a real click: the page sees a user's gesture) that
// runs `code` and records what it gave in window.__doorResult.
async function clickButtonRunning(app, code) {
  await app.browser.execute((c) => {
    window.__doorResult = undefined;
    const button = document.createElement('button');
    button.id = 'door-button';
    button.textContent = 'dør';
    button.style.cssText = 'position:fixed;left:10px;top:10px;z-index:2147483647;width:80px;height:40px';
    button.setAttribute('onclick', `window.__doorResult = String((() => { ${c} })())`);
    document.body.append(button);
  }, code);
  await (await app.browser.$('#door-button')).click();
  await sleep(1500);
  return app.browser.execute(() => {
    document.getElementById('door-button').remove();
    return window.__doorResult;
  });
}

describe('the page under WebDriver', () => {
  let app;
  before(async () => {
    app = await startApp();
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
  });
  after(async () => { await stopApp(app); });

  test('window.open gives no window and asks the site nothing', async () => {
    const site = await countingSite();
    try {
      const before = await windowsOf(app.pid());
      const opened = await clickButtonRunning(app, `return window.open(${JSON.stringify(site.url)}, '_blank')`);
      assert.equal(opened, 'null');
      assert.deepEqual(await windowsOf(app.pid()), before);
      assert.deepEqual(site.asked, []);
    } finally {
      site.close();
    }
  });

  test('a full-screen request from the page is refused and the page stays as it was', async () => {
    const width = await app.browser.execute(() => document.getElementById('editor').getBoundingClientRect().width);
    await clickButtonRunning(app, `document.getElementById('editor').requestFullscreen().then(
      () => { window.__fullscreen = 'entered'; }, () => { window.__fullscreen = 'refused'; }); return 'asked'`);
    const state = await app.browser.execute(() => ({
      element: document.fullscreenElement?.id ?? null,
      width: document.getElementById('editor').getBoundingClientRect().width,
    }));
    assert.deepEqual(state, { element: null, width });
  });
});

// A stand-in for the system's browser: a desktop entry that handles http and https
// and writes each address it is given to a file.
function installFakeBrowser(home) {
  const opened = path.join(home, 'opened.txt');
  fs.writeFileSync(opened, '');
  const script = path.join(home, 'fake-browser');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  const apps = path.join(home, '.local/share/applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(path.join(apps, 'fake-browser.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Fake browser', `Exec=${script} %u`,
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;', '',
  ].join('\n'));
  fs.mkdirSync(path.join(home, '.config'), { recursive: true });
  fs.writeFileSync(path.join(home, '.config/mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\nx-scheme-handler/https=fake-browser.desktop\n');
  return () => fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean);
}

// Clicks a link meant for a new window: the page hands such links to the system's browser.
async function clickNewWindowLink(app, url) {
  await app.browser.execute((u) => {
    const link = document.createElement('a');
    link.id = 'door-link';
    link.href = u;
    link.target = '_blank';
    link.textContent = 'lenke';
    link.style.cssText = 'position:fixed;left:10px;top:10px;z-index:2147483647;display:block;width:80px;height:40px';
    document.body.append(link);
  }, url);
  await (await app.browser.$('#door-link')).click();
  await app.browser.execute(() => document.getElementById('door-link').remove());
}

test('the system browser opens only what the exam profile allows', async () => {
  const cases = [
    // [profile, address, opened]
    [null, 'https://example.org/side', true],
    ['uten-hjelpemidler.json', 'https://www.ordnett.no/', false],
    ['uten-hjelpemidler.json', 'https://example.org/side', false],
    ['alle-hjelpemidler.json', 'https://www.ordnett.no/ord?q=hus', true],
    ['alle-hjelpemidler.json', 'https://www.ordnett.no.example.org/', false],
    ['alle-hjelpemidler.json', 'https://example.org/side', false],
  ];
  for (const profile of new Set(cases.map(([p]) => p))) {
    const rows = cases.filter(([p]) => p === profile);
    const home = makeHome();
    const opened = installFakeBrowser(home);
    const env = profile ? { TAVLIO_TEST_EXAM_PROFILE: path.join(PROFILES, profile) } : {};
    const app = await startApp({ home, env });
    try {
      await waitForCheckToEnd(app);
      await startSession(app, 'Kari Nordmann');
      for (const [, url] of rows) await clickNewWindowLink(app, url);
      await sleep(1500);
      const expected = rows.filter(([, , open]) => open).map(([, url]) => url);
      assert.deepEqual(opened(), expected, profile ?? 'no profile');
    } finally {
      await stopApp(app);
      removeTempDir(home);
    }
  }
});

// The release build's main process and its web process, started with every variable
// that would open a door: none of them reaches GTK or the web process.
describe('the release build', { skip: !fs.existsSync(BINARIES.release) }, () => {
  const CLEARED = {
    GTK_DEBUG: 'interactive',
    GTK_MODULES: 'tavlio-probe-module',
    GTK3_MODULES: 'tavlio-probe-module3',
    GTK_PATH: '/tmp/tavlio-probe-path',
    GTK_DATA_PREFIX: '/tmp/tavlio-probe-prefix',
    WEBKIT_INSPECTOR_SERVER: '127.0.0.1:9',
    WEBKIT_INSPECTOR_HTTP_SERVER: '127.0.0.1:9',
    GTK_IM_MODULE: 'tavlio-probe-im',
  };

  const childrenOf = (pid) => fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p)).filter((p) => {
    try { return fs.readFileSync(`/proc/${p}/stat`, 'utf8').replace(/^.*\) /, '').split(' ')[1] === String(pid); } catch { return false; }
  });
  const environment = (pid) => Object.fromEntries(fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean)
    .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));

  test('clears the variables that open doors before GTK and the web process see them', async () => {
    const home = makeHome();
    let stderr = '';
    const program = spawn(BINARIES.release, [], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share'), ...CLEARED },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    program.stderr.on('data', (d) => { stderr += d; });
    try {
      const [main] = await waitForWindow('^Tavlio Skriveøkt$', 15000);
      const isWebProcess = (p) => { try { return /WebKitWebProces/.test(fs.readFileSync(`/proc/${p}/comm`, 'utf8')); } catch { return false; } };
      const web = await waitFor(() => childrenOf(program.pid).find(isWebProcess), 'the web process');
      const seen = environment(web);
      for (const name of Object.keys(CLEARED).filter((n) => n !== 'GTK_IM_MODULE')) assert.equal(seen[name], undefined, name);
      assert.equal(seen.GTK_IM_MODULE, 'gtk-im-context-simple');
      // GTK never tried to load the modules named.
      assert.doesNotMatch(stderr, /tavlio-probe/);
      // No inspector: the program shows its main window alone.
      await sleep(1500);
      assert.deepEqual(await windowsOf(program.pid), [main]);
    } finally {
      program.kill('SIGKILL');
      if (program.exitCode === null && program.signalCode === null) await new Promise((r) => program.once('exit', r));
      removeTempDir(home);
    }
  });
});
