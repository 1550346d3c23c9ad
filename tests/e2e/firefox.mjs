// Headless Firefox (Debian's firefox-esr) driven over WebDriver BiDi, which
// Firefox speaks itself: no separate driver to fetch. Enough to open a page and
// run scripts in it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import WebSocket from 'ws';
import { freePort, portIsOpen, waitFor } from './harness.mjs';

export const FIREFOX = '/usr/bin/firefox-esr';

// { navigate(url), evaluate(expression), stop() }
export async function startFirefox() {
  const port = await freePort();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-firefox-'));
  const firefox = spawn(FIREFOX, ['--headless', '--no-remote', '--profile', profile, `--remote-debugging-port=${port}`, 'about:blank'], {
    stdio: 'ignore',
    env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' },
  });
  const stop = async () => {
    firefox.kill('SIGKILL');
    await new Promise((resolve) => (firefox.exitCode !== null ? resolve() : firefox.once('exit', resolve)));
    fs.rmSync(profile, { recursive: true, force: true });
  };
  try {
    await waitFor(() => portIsOpen(port), 'Firefox remote agent', 60000);
    const socket = new WebSocket(`ws://127.0.0.1:${port}/session`);
    await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
    let next = 0;
    const waiting = new Map();
    socket.on('message', (raw) => {
      const message = JSON.parse(raw);
      const w = waiting.get(message.id);
      if (!w) return;
      waiting.delete(message.id);
      if (message.type === 'error') w.reject(new Error(message.error + ': ' + message.message));
      else w.resolve(message.result);
    });
    const send = (method, params) => new Promise((resolve, reject) => {
      const id = ++next;
      waiting.set(id, { resolve, reject });
      socket.send(JSON.stringify({ id, method, params }));
    });
    await send('session.new', { capabilities: {} });
    const tree = await send('browsingContext.getTree', {});
    const context = tree.contexts[0].context;
    return {
      navigate: (url) => send('browsingContext.navigate', { context, url, wait: 'complete' }),
      // The value of `expression` (a JSON-serialisable one), awaited.
      async evaluate(expression) {
        const r = await send('script.evaluate', {
          expression: `(async () => JSON.stringify(await (${expression})))()`, target: { context }, awaitPromise: true,
        });
        if (r.type !== 'success') throw new Error('script failed: ' + JSON.stringify(r.exceptionDetails));
        return r.result.value === undefined ? undefined : JSON.parse(r.result.value);
      },
      async stop() {
        try { await send('session.end', {}); } catch { /* closing anyway */ }
        socket.close();
        await stop();
      },
    };
  } catch (error) {
    await stop();
    throw error;
  }
}
