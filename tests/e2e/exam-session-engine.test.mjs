// The program under the exam login session's window manager: openbox with the
// packaged configuration (no key or mouse bindings, no menus, no frames). A popup
// still closes with its own button, the lock still holds, and read-aloud still speaks.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp } from './harness.mjs';
import { click, startSession, switchReadAloudOn, typeKeys, waitFor, waitForCheckToEnd } from './workspace-helpers.mjs';
import { run, waitForWindow, windowIds, isHeld, clickPopupClose, key } from './x11.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const LOCKED_CONFIG = path.join(ROOT, 'data/exam-session/openbox-rc.xml');

// Replaces the display's window manager; the next one replaces it in turn.
async function windowManager(args) {
  const before = (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).catch(() => ({ stdout: '' }))).stdout;
  const wm = spawn('openbox', ['--replace', ...args], { stdio: 'ignore', detached: true });
  wm.unref();
  await waitFor(async () => {
    const now = (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).catch(() => ({ stdout: '' }))).stdout;
    return now && now !== before;
  }, 'the window manager', 10000);
}

describe('under the exam session\'s locked window manager', () => {
  let app;
  before(async () => {
    await windowManager(['--config-file', LOCKED_CONFIG]);
    app = await startApp();
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
  });
  after(async () => {
    await app?.stop();
    await windowManager([]);  // the default configuration for the suites that follow
  });

  test('a popup opens above the program and closes with its own button', async () => {
    const server = http.createServer((req, res) => { res.setHeader('content-type', 'text/html'); res.end('<title>Ordbok</title>ord'); });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    try {
      const [main] = await waitForWindow('^Tavlio Skriveøkt$');
      await app.invoke('open_popup', { url: `http://127.0.0.1:${server.address().port}/`, label: 'Ordbok' });
      const [popup] = await waitForWindow('^Ordbok$');
      await key('alt+F4');
      await new Promise((r) => setTimeout(r, 500));
      assert.equal((await windowIds('^Ordbok$')).length, 1, 'Alt+F4 closes nothing');
      await clickPopupClose(popup);
      await waitFor(async () => (await windowIds('^Ordbok$')).length === 0, 'the popup closed by its own button');
      await waitFor(() => isHeld(main), 'the program held again', 5000);
    } finally {
      server.close();
    }
  });

  test('read-aloud speaks a marked sentence', async () => {
    const b = app.browser;
    await switchReadAloudOn(app);
    await click(app, '#editor');
    await typeKeys(app, 'Jeg liker å lese.');
    await b.execute(() => {
      window.__marked = [];
      new MutationObserver(() => {
        for (const h of document.querySelectorAll('#editor .tts-highlight')) window.__marked.push(h.textContent);
      }).observe(document.getElementById('editor'), { childList: true, subtree: true, characterData: true });
      const range = document.createRange();
      range.selectNodeContents(document.getElementById('editor'));
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await click(app, '#tts-play-btn');
    await waitFor(() => b.execute(() => window.__marked.includes('lese')), 'the words marked as they are spoken', 30000);
  });
});
