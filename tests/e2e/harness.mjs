// Starts the real program under WebKitWebDriver, on a fresh temporary HOME with its
// own XDG directories and Desktop, and drives it with webdriverio.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { remote } from 'webdriverio';
import { APP_ORIGIN } from '../ui/helpers/page.js';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const BINARIES = {
  test: process.env.TAVLIO_TEST_BINARY || path.join(ROOT, 'build-test/tavlio'),
  // The release program (no automation), built beside the test program in build-test.
  release: process.env.TAVLIO_RELEASE_BINARY || path.join(ROOT, 'build-test/tavlio-release'),
};
export { APP_ORIGIN };
export const APP_URL = APP_ORIGIN + '/index.html';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls check() until it gives a truthy value, which it returns; fails
// naming `what` after timeoutMs.
export async function waitFor(check, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(100);
  }
}

// Whether something listens on the local port.
export function portIsOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}

// Removes a temporary folder a program used. The program's web and network processes
// can still write to it for a moment after it is killed, so removal is retried for a
// while; a folder that still cannot be removed is reported, not failed on: leftovers
// in the temporary folder are not what a test checks.
export function removeTempDir(dir) {
  try {
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (err) {
    console.error(`could not remove ${dir}: ${err.message}`);
  }
}

export function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-e2e-'));
  fs.mkdirSync(path.join(home, 'Desktop'));
  return home;
}

/**
 * options: { home, env, build: 'test' | 'release', navigate: true }
 * A given home is kept on stop(); a fresh one is removed.
 */
export async function startApp(options = {}) {
  const ownHome = !options.home;
  const home = options.home ?? makeHome();
  const state = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-state-'));
  const dialogDir = path.join(state, 'dialogs');
  fs.mkdirSync(dialogDir);
  fs.writeFileSync(path.join(dialogDir, 'answers.json'), '[]');
  const port = await freePort();
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    TAVLIO_TEST_DIALOG_DIR: dialogDir,
    TAVLIO_E2E_STATE: state,
    TAVLIO_E2E_BINARY: BINARIES[options.build ?? 'test'],
    // Test builds: the tests serve popup pages from this loopback host over http.
    TAVLIO_TEST_POPUP_HOSTS: '127.0.0.1',
    ...options.env,
  };
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  driver.stdout.on('data', (d) => { stdout += d; });
  driver.stderr.on('data', (d) => { stderr += d; });
  const driverExited = new Promise((resolve) => driver.once('exit', resolve));
  // A test that fails before stop() must not keep its file's process alive for ever:
  // the driver (and the program under it) then end with the display.
  driver.unref();
  driver.stdout.unref();
  driver.stderr.unref();
  // Nor outlive the file: a driver whose test failed before stop() is ended as node exits.
  const endDriver = () => driver.kill('SIGKILL');
  process.once('exit', endDriver);
  driver.once('exit', () => process.removeListener('exit', endDriver));

  let browser;
  try {
    await waitFor(() => portIsOpen(port), 'WebKitWebDriver', 10000);
    browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'error',
      connectionRetryCount: 0,
      capabilities: {
        'webkitgtk:browserOptions': { binary: path.join(ROOT, 'tests/e2e/launch-app'), args: ['--automation'] },
      },
    });
    if (options.navigate !== false) {
      await browser.url(APP_URL);
      await waitFor(() => browser.execute(() => document.readyState === 'complete'), 'the document', 10000);
    }
  } catch (error) {
    driver.kill('SIGKILL');
    throw new Error(`${error.message}\n--- driver stderr ---\n${stderr}`);
  }

  const readState = (name) => {
    try { return fs.readFileSync(path.join(state, name), 'utf8').trim(); } catch { return null; }
  };

  const app = {
    browser,
    home,
    desktop: path.join(home, 'Desktop'),
    dataDir: path.join(home, '.local/share/com.tavlio.ostrel'),
    output: () => stdout,
    stderr: () => stderr,
    pid: () => Number(readState('pid')),
    exitStatus: () => { const s = readState('exit-status'); return s === null ? null : Number(s); },
    async waitForExit(timeoutMs = 10000) {
      return waitFor(() => app.exitStatus() !== null, 'the program to exit', timeoutMs).then(() => app.exitStatus());
    },
    async invoke(cmd, args) {
      // An answer object with an "error" member would read as a WebDriver failure,
      // so the page sends the error text under another name.
      const answer = await browser.execute(async (c, a) => {
        try {
          const value = await window.shell.invoke(c, a ?? undefined);
          return { ok: true, value: value === undefined ? null : value };
        } catch (failure) {
          return { ok: false, failure };
        }
      }, cmd, args ?? null);
      return answer.ok ? answer : { ok: false, error: answer.failure };
    },
    answerDialogs(answers) {
      const file = path.join(dialogDir, 'answers.json');
      const queued = JSON.parse(fs.readFileSync(file, 'utf8'));
      fs.writeFileSync(file + '.tmp', JSON.stringify([...queued, ...answers]));
      fs.renameSync(file + '.tmp', file);
    },
    shownDialogs() {
      const file = path.join(dialogDir, 'shown.jsonl');
      if (!fs.existsSync(file)) return [];
      return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
    },
    async kill() {
      const pid = app.pid();
      if (pid) { try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ } }
      await app.stop();
    },
    async stop() {
      try { await browser.deleteSession(); } catch { /* the program may be gone */ }
      const pid = app.pid();
      if (pid) { try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ } }
      driver.kill('SIGTERM');
      await Promise.race([driverExited, sleep(3000)]);
      driver.kill('SIGKILL');
      // The launcher writes the exit status as the program ends: let it finish first.
      if (pid) await waitFor(() => app.exitStatus() !== null, 'the launcher', 3000).catch(() => {});
      removeTempDir(state);
      if (ownHome) removeTempDir(home);
    },
  };
  return app;
}
