// The window shell as the page and the desktop see it: bridge, assets, lockdown,
// popups, exit, and what a release build keeps closed.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import http from 'node:http';
import { startApp, makeHome, BINARIES, removeTempDir } from './harness.mjs';
import { windowIds, waitForWindow } from './x11.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('the program under WebDriver', () => {
  let app;
  before(async () => { app = await startApp(); });
  after(async () => { await app?.stop(); });

  test('log_to_terminal writes the UI tag and the message exactly as received', async () => {
    assert.deepEqual(await app.invoke('log_to_terminal', { msg: '' }), { ok: true, value: null });
    assert.deepEqual(await app.invoke('log_to_terminal', { msg: 'første linje\nandre linje  ' }), { ok: true, value: null });
    const out = app.output();
    assert.ok(out.includes('[ui] \n'), JSON.stringify(out));
    assert.ok(out.includes('[ui] første linje\nandre linje  \n'), JSON.stringify(out));
  });

  test('unknown commands and bad arguments are refused before anything runs', async () => {
    const cases = [
      ['rm_rf', {}, 'Command rm_rf not found'],
      ['log_to_terminal', {}, 'invalid args `msg` for command `log_to_terminal`: command log_to_terminal missing required key msg'],
      ['save_resource', { name: 'x.pdf', bytes: [1, 2, 256] }, 'invalid args `bytes` for command `save_resource`: invalid value: integer `256`, expected u8'],
      ['save_resource', { name: 'x.pdf', bytes: 'abc' }, 'invalid args `bytes` for command `save_resource`: invalid type: string, expected a sequence of bytes'],
      ['export_session', { name: 'Ola', content: '', textContent: '' }, 'invalid args `diffLog` for command `export_session`: command export_session missing required key diffLog'],
      ['open_popup', { url: 'ordnett.no', label: 'Ordnett' }, 'Invalid URL: ordnett.no'],
    ];
    for (const [cmd, args, error] of cases) {
      assert.deepEqual(await app.invoke(cmd, args), { ok: false, error }, cmd);
    }
    assert.equal(fs.existsSync(path.join(app.dataDir, 'resources', 'x.pdf')), false);
    assert.equal(fs.readdirSync(app.desktop).length, 0);
  });

  test('bytes travel both ways unchanged', async () => {
    const sent = Array.from({ length: 70000 }, (_, i) => (i * 7) % 256);
    assert.deepEqual(await app.invoke('save_resource', { name: 'bytes.pdf', bytes: sent }), { ok: true, value: null });
    const back = await app.invoke('load_resource', { name: 'bytes.pdf' });
    assert.equal(back.ok, true);
    assert.deepEqual(back.value, sent);
  });

  test('the document and its files are served from the program', async () => {
    const fetched = await app.browser.execute(async () => {
      const get = async (p) => {
        const r = await fetch(p);
        return { status: r.status, type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy'), text: await r.text() };
      };
      return { root: await get('/'), index: await get('/index.html'), missing: await get('/no/such/file'),
        vocab: await get('/mirvel/data/nb.json'), pdfjs: await get('/assets/pdfjs/pdf.min.mjs') };
    });
    assert.equal(fetched.root.text, fetched.index.text);
    assert.equal(fetched.missing.text, fetched.index.text);
    assert.match(fetched.index.text, /<div id="prep-screen"/);
    assert.match(fetched.index.type, /^text\/html/);
    assert.match(fetched.index.csp, /default-src 'self'/);
    assert.match(fetched.index.csp, /media-src 'self' blob:/);
    assert.doesNotMatch(fetched.index.text, /@TAVLIO_/);
    assert.match(fetched.pdfjs.type, /javascript/);
    // Served decompressed: the whole JSON text, not a Brotli stream.
    assert.equal(JSON.parse(fetched.vocab.text)._metadata.language, 'nb');
    assert.ok(fetched.vocab.text.length > 1_000_000);
  });

  test('a script in a frame of the page never reaches the host; a frame of another origin never loads', async () => {
    let requests = 0;
    const server = http.createServer((req, res) => { requests += 1; res.end('<script>parent.postMessage("loaded","*")</script>'); });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    try {
      const result = await app.browser.execute(async (outside) => {
        const heard = [];
        const listen = (event) => heard.push({ data: event.data, fromFrame: event.source !== window });
        window.addEventListener('message', listen);
        // A frame of our own origin whose script runs: it first says so, then asks the
        // bridge for a command, through the page and through its own window.
        const frame = document.createElement('iframe');
        document.body.appendChild(frame);
        const script = frame.contentDocument.createElement('script');
        script.textContent = 'parent.postMessage("frame script ran", "*");' +
          'const ask = {__tavlioBridge:"request",id:999,service:"invoke",payload:{cmd:"log_to_terminal",args:{msg:"from-frame"}}};' +
          'parent.postMessage(ask, "*"); window.postMessage(ask, "*");';
        frame.contentDocument.body.appendChild(script);
        const other = document.createElement('iframe');
        other.src = outside;
        document.body.appendChild(other);
        await new Promise((r) => setTimeout(r, 1000));
        frame.remove();
        other.remove();
        window.removeEventListener('message', listen);
        return { heard, hasWebkit: typeof window.webkit };
      }, `http://127.0.0.1:${server.address().port}/`);
      assert.deepEqual(result.heard.filter((m) => typeof m.data === 'string'), [{ data: 'frame script ran', fromFrame: true }]);
      assert.equal(result.hasWebkit, 'undefined');
      assert.equal(requests, 0, 'the other origin was never asked');
      await new Promise((r) => setTimeout(r, 300));
      assert.ok(!app.output().includes('from-frame'));
    } finally {
      server.close();
    }
  });

  test('the main window is full screen, above, sticky, out of the task list and undecorated', async () => {
    const [id] = await waitForWindow('^Tavlio Skriveøkt$');
    const { stdout } = await run('xprop', ['-id', id]);
    for (const state of ['_NET_WM_STATE_FULLSCREEN', '_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR', '_NET_WM_STATE_SKIP_PAGER']) {
      assert.match(stdout, new RegExp(state), state);
    }
    // Sticky: on every desktop (openbox shows it as the desktop 0xFFFFFFFF).
    assert.match(stdout, /_NET_WM_DESKTOP\(CARDINAL\) = 4294967295/);
    // Undecorated: Motif hints with the decorations flag set and no decorations.
    assert.match(stdout, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/);
    const geometry = (await run('xdotool', ['getwindowgeometry', id])).stdout;
    assert.match(geometry, /Geometry: 1280x800/);
    const shot = path.join(app.home, 'screen.png');
    await run('import', ['-window', 'root', shot]);
    assert.ok(fs.statSync(shot).size > 10000);
  });
});

describe('popups and exit', () => {
  test('a popup opens once per label, above the main window, without a way to the host; exit_app ends with 0', async () => {
    const reports = [];
    const server = http.createServer((req, res) => {
      if (req.url.startsWith('/report')) reports.push(decodeURIComponent(req.url.slice(8)));
      res.setHeader('content-type', 'text/html');
      res.end('<title>Ordbok</title><script>fetch("/report?" + typeof window.shell + "/" + typeof window.webkit + "/" + innerWidth + "x" + innerHeight)</script>');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const url = `http://127.0.0.1:${server.address().port}/`;
    const app = await startApp();
    try {
      assert.deepEqual(await app.invoke('open_popup', { url, label: 'Ord.nett' }), { ok: true, value: null });
      const [popup] = await waitForWindow('^Ord.nett$');
      assert.deepEqual(await app.invoke('open_popup', { url, label: 'Ord.nett' }), { ok: true, value: null });
      await sleep(300);
      assert.equal((await windowIds('^Ord.nett$')).length, 1);
      const { stdout } = await run('xprop', ['-id', popup]);
      assert.match(stdout, /_NET_WM_STATE_ABOVE/);
      assert.match(stdout, /WM_WINDOW_ROLE\(STRING\) = "Ord_nett"/);
      // The page sees neither the shell nor WebKit's handlers, in an 800×600 view
      // (the window adds its own title bar with the close button).
      for (let i = 0; i < 100 && !reports.length; i++) await sleep(100);
      assert.deepEqual(reports, ['undefined/undefined/800x600']);

      const exitAnswer = app.invoke('exit_app').catch(() => null);
      assert.equal(await app.waitForExit(), 0);
      await exitAnswer;
    } finally {
      await app.stop();
      server.close();
    }
  });
});

describe('a release build', () => {
  test('ignores WEBKIT_INSPECTOR_HTTP_SERVER', { skip: !fs.existsSync(BINARIES.release) }, async () => {
    const port = await new Promise((resolve) => {
      const s = net.createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
    });
    const home = makeHome();
    const child = spawn(BINARIES.release, [], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share'), WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`, TAVLIO_REPORT_LOAD: '1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    try {
      await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no load-finished')), 15000);
        child.stderr.on('data', (d) => { if (String(d).includes('load-finished')) { clearTimeout(timer); resolve(); } });
      });
      const reachable = await new Promise((resolve) => {
        const req = http.get({ host: '127.0.0.1', port, path: '/' }, () => resolve(true));
        req.on('error', () => resolve(false));
      });
      assert.equal(reachable, false);
    } finally {
      child.kill('SIGKILL');
      if (child.exitCode === null && child.signalCode === null) await new Promise((resolve) => child.once('exit', resolve));
      removeTempDir(home);
    }
  });
});
