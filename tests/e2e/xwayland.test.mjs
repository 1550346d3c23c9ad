// Under XWayland (an X display served by a Wayland compositor) no grab stops the
// compositor's own shortcuts: the program says so in Norwegian and starts no session.
// A real compositor: weston, headless, with its X server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARIES, makeHome, removeTempDir } from './harness.mjs';
import { sleep, waitFor } from './workspace-helpers.mjs';
import { run } from './x11.mjs';

const hasWeston = (() => {
  try {
    execFileSync('sh', ['-c', 'command -v weston && command -v Xwayland'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();
const binary = fs.existsSync(BINARIES.release) ? BINARIES.release : BINARIES.test;

async function startWeston(runtime) {
  const log = path.join(runtime, 'weston.log');
  const weston = spawn('weston', ['--backend=headless-backend.so', '--xwayland', '--socket=tavlio-test', `--log=${log}`],
    { env: { ...process.env, XDG_RUNTIME_DIR: runtime }, stdio: 'ignore' });
  const display = await waitFor(() => {
    const text = fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
    return text.match(/xserver listening on display (:\d+)/)?.[1];
  }, 'weston\'s X server', 15000);
  return { weston, display };
}

test('under XWayland the program explains in Norwegian and ends before any session', { skip: !hasWeston }, async () => {
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-wayland-'));
  fs.chmodSync(runtime, 0o700);
  const home = makeHome();
  const { weston, display } = await startWeston(runtime);
  const x = { ...process.env, DISPLAY: display, XDG_RUNTIME_DIR: runtime };
  const program = spawn(binary, [], { env: { ...x, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share') }, stdio: 'ignore' });
  const ended = new Promise((resolve) => program.once('exit', resolve));
  const windows = async (name) => {
    try {
      return (await run('xdotool', ['search', '--onlyvisible', '--name', name], { env: x })).stdout.split('\n').filter(Boolean);
    } catch {
      return [];
    }
  };
  try {
    const [dialog] = await waitFor(async () => { const w = await windows('^Tavlio$'); return w.length ? w : null; }, 'the message', 20000);
    assert.deepEqual(await windows('^Tavlio Skriveøkt$'), [], 'no writing window');
    // The message stays until it is closed; then the program ends.
    await run('xdotool', ['windowclose', dialog], { env: x });
    const status = await Promise.race([ended, sleep(5000).then(() => 'still running')]);
    assert.equal(status, 3);
  } finally {
    program.kill('SIGKILL');
    weston.kill('SIGKILL');
    removeTempDir(home);
    fs.rmSync(runtime, { recursive: true, force: true });
  }
});
